// Minimal module until its own device is built: it logs its headings
// and succeeds; its I/O handlers read 0 and ignore writes.
#include "devices/adb.h"

#include <cstdio>

int adb_mega2_mouse_enable = 0;
int adb_mega2_move_int_enable = 0;
int adb_mega2_switch_int_enable = 0;
int adb_mouse_anchor_x = 320, adb_mouse_anchor_y = 200;

int adb_init() {
    std::printf("\nInitializing ADB subsystem\n");
    return 0;
}
void adb_reset() {}
void adb_shutdown() { std::printf("\nShutting down ADB subsystem\n"); }
void adb_frame() {}

int adb_rd_keyboard(int, int) { return 0; }
int adb_rw_kbd_strobe(int, int) { return 0; }
int adb_rd_mouse_data(int, int) { return 0; }
int adb_rd_modifiers(int, int) { return 0; }
int adb_rd_data(int, int) { return 0; }
int adb_wr_command(int, int) { return 0; }
int adb_rd_status(int, int) { return 0; }
int adb_wr_status(int, int) { return 0; }
int adb_rd_mega2_mouse_dx(int, int) { return 0; }
int adb_rd_mega2_mouse_dy(int, int) { return 0; }
int adb_rd_button0(int, int) { return 0; }
int adb_rd_button1(int, int) { return 0; }
int adb_rd_paddle0(int, int) { return 0; }
int adb_rd_paddle1(int, int) { return 0; }
int adb_rd_paddle2(int, int) { return 0; }
int adb_rd_paddle3(int, int) { return 0; }
int adb_rw_paddle_trigger(int, int) { return 0; }
