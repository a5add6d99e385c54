// IWM floppy controller with its 3.5-inch and 5.25-inch drives: slot 5
// (3.5", drives 1 and 2) and slot 6 (5.25", drives 1 and 2).
#pragma once
#include <cstdint>

// The motor-detect bits of the speed register $C036: the memory module
// stores and returns them, iwm_reset clears them.
extern int iwm_motor_detect0, iwm_motor_detect1, iwm_motor_detect2, iwm_motor_detect3;

int iwm_init();
void iwm_reset();
void iwm_shutdown();
// Inserts the image at path: slot 5 takes 1600-block ProDOS-order images,
// slot 6 280-block ones. 0, -1 (bad slot or drive), -2 (wrong size or
// order, the reason set), or img_open's status. A disk in the drive leaves
// first.
int iwm_load_drive(int slot, int drive, const char* path);
// Writes the drive's changed tracks back, closes its image, empties it.
int iwm_eject_drive(int slot, int drive);
// Per frame: ends a motor stop that came due and, with the motor off or
// stopping, writes changed tracks back.
void iwm_flush_tracks();

int iwm_rd_disk_reg(int, int);
int iwm_wr_disk_reg(int, int);
int iwm_rd_c0e0(int, int);
int iwm_rd_c0e1(int, int);
int iwm_rd_c0e2(int, int);
int iwm_rd_c0e3(int, int);
int iwm_rd_c0e4(int, int);
int iwm_rd_c0e5(int, int);
int iwm_rd_c0e6(int, int);
int iwm_rd_c0e7(int, int);
int iwm_rd_c0e8(int, int);
int iwm_rd_c0e9(int, int);
int iwm_rd_c0ea(int, int);
int iwm_rd_c0eb(int, int);
int iwm_rd_c0ec(int, int);
int iwm_rd_c0ed(int, int);
int iwm_rd_c0ee(int, int);
int iwm_rd_c0ef(int, int);
int iwm_wr_c0e0(int, int);
int iwm_wr_c0e1(int, int);
int iwm_wr_c0e2(int, int);
int iwm_wr_c0e3(int, int);
int iwm_wr_c0e4(int, int);
int iwm_wr_c0e5(int, int);
int iwm_wr_c0e6(int, int);
int iwm_wr_c0e7(int, int);
int iwm_wr_c0e8(int, int);
int iwm_wr_c0e9(int, int);
int iwm_wr_c0ea(int, int);
int iwm_wr_c0eb(int, int);
int iwm_wr_c0ec(int, int);
int iwm_wr_c0ed(int, int);
int iwm_wr_c0ee(int, int);
int iwm_wr_c0ef(int, int);
