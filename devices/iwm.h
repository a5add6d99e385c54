// IWM floppy controller with its 3.5-inch and 5.25-inch drives.
#pragma once
#include <cstdint>

extern int iwm_motor_detect0, iwm_motor_detect1, iwm_motor_detect2, iwm_motor_detect3;

int iwm_init();
void iwm_reset();
void iwm_shutdown();
int iwm_load_drive(int slot, int drive, const char* path);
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
