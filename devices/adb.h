// ADB controller, keyboard, mouse, buttons and paddles: the GLU's command
// and status registers and the input registers the host front-end fills.
#pragma once
#include <cstdint>

// Controller (written here by the command protocol)
extern int adb_cmd, adb_cmd_in_count, adb_cmd_out_count;  // -1 while idle
extern int adb_cmd_in_pos, adb_cmd_out_pos;
extern uint8_t adb_cmd_buf[16];
extern uint8_t adb_data;    // the byte a $C026 read returns
extern uint8_t adb_status;  // $C027; the front-end's mouse writer sets bits 7 and 1
extern uint8_t adb_modes;
extern uint8_t adb_config[3];
extern uint8_t adb_error;
extern uint8_t adb_micro_ram[96];
// The desk-manager request, 0 for none: the front-end's hot key stores $20,
// the next $C026 read hands it over.
extern uint8_t adb_special_key;

// $C027 bits
enum : uint8_t {
    ADB_STATUS_MOUSE_PENDING = 0x80,
    ADB_STATUS_MOUSE_INT = 0x40,
    ADB_STATUS_DATA = 0x20,
    ADB_STATUS_RESET = 0x10,
    ADB_STATUS_MOUSE_Y_NEXT = 0x02,
};

// The known commands, each {command, data bytes, answer bytes}, ended by a
// command of -1.
struct adb_command {
    int cmd, in_count, out_count;
};
extern const adb_command adb_command_table[];

// Keyboard. The ring holds 7-bit codes; the front-end appends through
// adb_queue_key, $C000 takes them.
enum { ADB_KEY_QUEUE_SIZE = 128 };
extern uint8_t adb_key_queue[ADB_KEY_QUEUE_SIZE];
extern int adb_key_queue_wr;  // front-end
extern int adb_key_queue_rd;  // $C000
// Codes refused because 127 were waiting (a 128th would make the ring look
// empty); only ever counted up.
extern unsigned adb_key_queue_dropped;
extern uint8_t adb_kbd_latch;
// $C025, of ADB_MOD_* bits: kept by the front-end (and its joystick poll).
extern uint8_t adb_modifiers;
enum : uint8_t {
    ADB_MOD_OPEN_APPLE = 0x80,  // also joystick button 1
    ADB_MOD_OPTION = 0x40,      // also joystick button 2
    ADB_MOD_KEYPAD = 0x10,      // cleared by $C000 as it takes a key; nothing sets it
    ADB_MOD_CAPS_LOCK = 0x04,
    ADB_MOD_CONTROL = 0x02,
    ADB_MOD_SHIFT = 0x01,
};

// Mouse report (front-end's mouse writer) and anchors (the video module's
// display set-up).
extern int adb_mouse_dx, adb_mouse_dy;
extern uint8_t adb_mouse_left, adb_mouse_right;
extern int adb_mouse_anchor_x, adb_mouse_anchor_y;

// Paddles: values 0-256 from the front-end's joystick poll; deadlines in
// cpu_cycles set by $C070.
extern int adb_paddle0, adb_paddle1;
extern uint32_t adb_paddle0_deadline, adb_paddle1_deadline;

extern int adb_mega2_mouse_enable;
extern int adb_mega2_move_int_enable;
extern int adb_mega2_switch_int_enable;

int adb_init();
void adb_reset();
void adb_shutdown();
void adb_frame();

// The front-end's writers.
// Appends c AND $7F to the key queue; 0 when 127 codes already wait (the
// code is dropped and counted), else 1.
int adb_queue_key(int c);
// Posts a mouse report of motion (dx, dy) unless one is pending: status
// bit 7 set, X byte next, and the mouse interrupt raised while enabled.
// Returns 1 when posted.
int adb_post_mouse_report(int dx, int dy);
// The desk-manager request: $20 waits for $C026 and the IRQ is raised.
void adb_request_desk_manager();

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
