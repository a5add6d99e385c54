// ADB controller, keyboard, mouse, buttons and paddles.
#pragma once
#include <cstdint>

extern int adb_mega2_mouse_enable;
extern int adb_mega2_move_int_enable;
extern int adb_mega2_switch_int_enable;
// Where the front-end re-centres the host pointer after each motion (set by
// the video module when it makes the display).
extern int adb_mouse_anchor_x, adb_mouse_anchor_y;

int adb_init();
void adb_reset();
void adb_shutdown();
void adb_frame();

int adb_rd_keyboard(int, int);
int adb_rw_kbd_strobe(int, int);
int adb_rd_mouse_data(int, int);
int adb_rd_modifiers(int, int);
int adb_rd_data(int, int);
int adb_wr_command(int, int);
int adb_rd_status(int, int);
int adb_wr_status(int, int);
int adb_rd_mega2_mouse_dx(int, int);
int adb_rd_mega2_mouse_dy(int, int);
int adb_rd_button0(int, int);
int adb_rd_button1(int, int);
int adb_rd_paddle0(int, int);
int adb_rd_paddle1(int, int);
int adb_rd_paddle2(int, int);
int adb_rd_paddle3(int, int);
int adb_rw_paddle_trigger(int, int);
