// Minimal module until its own device is built: it logs its headings
// and succeeds; its I/O handlers read 0 and ignore writes.
#include "devices/iwm.h"

#include <cstdio>

int iwm_motor_detect0 = 0, iwm_motor_detect1 = 0, iwm_motor_detect2 = 0, iwm_motor_detect3 = 0;

int iwm_init() {
    std::printf("\nInitializing IWM emulation\n");
    return 0;
}
void iwm_reset() {}
void iwm_shutdown() { std::printf("\nShutting down IWM emulation\n"); }
int iwm_load_drive(int, int, const char*) { return -1; }
void iwm_flush_tracks() {}

int iwm_rd_disk_reg(int, int) { return 0; }
int iwm_wr_disk_reg(int, int) { return 0; }
int iwm_rd_c0e0(int, int) { return 0; }
int iwm_rd_c0e1(int, int) { return 0; }
int iwm_rd_c0e2(int, int) { return 0; }
int iwm_rd_c0e3(int, int) { return 0; }
int iwm_rd_c0e4(int, int) { return 0; }
int iwm_rd_c0e5(int, int) { return 0; }
int iwm_rd_c0e6(int, int) { return 0; }
int iwm_rd_c0e7(int, int) { return 0; }
int iwm_rd_c0e8(int, int) { return 0; }
int iwm_rd_c0e9(int, int) { return 0; }
int iwm_rd_c0ea(int, int) { return 0; }
int iwm_rd_c0eb(int, int) { return 0; }
int iwm_rd_c0ec(int, int) { return 0; }
int iwm_rd_c0ed(int, int) { return 0; }
int iwm_rd_c0ee(int, int) { return 0; }
int iwm_rd_c0ef(int, int) { return 0; }
int iwm_wr_c0e0(int, int) { return 0; }
int iwm_wr_c0e1(int, int) { return 0; }
int iwm_wr_c0e2(int, int) { return 0; }
int iwm_wr_c0e3(int, int) { return 0; }
int iwm_wr_c0e4(int, int) { return 0; }
int iwm_wr_c0e5(int, int) { return 0; }
int iwm_wr_c0e6(int, int) { return 0; }
int iwm_wr_c0e7(int, int) { return 0; }
int iwm_wr_c0e8(int, int) { return 0; }
int iwm_wr_c0e9(int, int) { return 0; }
int iwm_wr_c0ea(int, int) { return 0; }
int iwm_wr_c0eb(int, int) { return 0; }
int iwm_wr_c0ec(int, int) { return 0; }
int iwm_wr_c0ed(int, int) { return 0; }
int iwm_wr_c0ee(int, int) { return 0; }
int iwm_wr_c0ef(int, int) { return 0; }
