// The machine's seam to the host's input, in plain types: the front-end's
// input start-up, per-frame poll and shut-down (run by the ADB module), the
// host event that the front-end's queue carries, the joystick's state and
// hot key, and the screenshot of the F12 hot key. host/input.cpp
// implements it over Allegro; the headless tests and qor-bench link a fake.
#pragma once
#include <cstdint>

// One host event: three signed 32-bit words.
struct host_event {
    int32_t type;
    int32_t data;
    int32_t flags;
};

enum : int32_t {
    HOST_EVENT_KEY = 1,
    HOST_EVENT_TYPE_CHAR = 29002,     // data: the character
    HOST_EVENT_SEND_CHUNK = 29003,    // data: bytes still to send, flags: this chunk's length
    HOST_EVENT_PAUSE = 29004,         // uses up its frame
    HOST_EVENT_RECEIVE_CHUNK = 29005,
};

// Flags of a key event: the library's shift-state word in the low 16 bits
// (HOST_SHIFT_*), and these.
enum : int32_t {
    HOST_KEY_RELEASE = 0x10000,
    HOST_KEY_REPEAT = 0x20000,
    HOST_KEY_CHAR = 0x40000,
};
enum : int32_t {
    HOST_SHIFT_SHIFT = 0x0001,
    HOST_SHIFT_CONTROL = 0x0002,
    HOST_SHIFT_ALT = 0x0004,
    HOST_SHIFT_NUMLOCK = 0x0200,
    HOST_SHIFT_CAPSLOCK = 0x0400,
    HOST_SHIFT_ALT_SEQUENCE = 0x0800,  // an Alt+keypad code is being typed
};

// The front-end's input set-up: event queue, keyboard map, mouse range,
// status line, joystick probe and the Caps Lock event that brings the
// caps-lock bit in. 0 on success, 1 on failure (its message is logged).
// Called by the ADB start-up and again by the ADB reset commands.
int host_input_init();
// Once per emulated frame: one host event, then the joystick and mouse.
void host_input_poll();
// Destroys the event queue.
void host_input_shutdown();
// The machine was reset: the front-end ends what it ran on the old machine
// (a file transfer).
void host_input_reset();

// 0 no joystick found, 1 present but not in use, 2 calibrated and polled.
extern uint8_t host_joystick_state;
// The F5 hot key.
void host_joystick_hotkey();

// The F12 hot key.
void host_save_screenshot();

// Status line shown (1) or not (0): set by the input set-up, toggled by
// F11; the video module draws the status text only while it is 1.
extern uint8_t host_status_line;
