// The host side of the input that tests reach: the hooks over the library
// that they replace, and the mouse and joystick steps of the per-frame poll.
#pragma once

// Installs the host's joystick driver afresh; returns the number of
// joysticks found, or -1 when the driver could not be installed.
extern int (*host_joystick_probe)();

// Mouse (host/mouse.cpp)

// The host pointer's motion since the last sample, in mickeys, and its
// buttons (bit 0 left, bit 1 right).
struct host_pointer_sample {
    int dx, dy;
    int buttons;
};
extern host_pointer_sample (*host_pointer_read)();
// Motion taken from the host and not yet reported, because a report was
// still pending; written by host_mouse_step and the input set-up, bounded
// to +-32767.
extern int host_mouse_sum_x, host_mouse_sum_y;
// Forgets the motion so far: the input set-up starts from here.
void host_mouse_forget();
// A new host pointer position: reported as its distance from the ADB
// anchors, unless a report is pending.
void host_mouse_moved(int x, int y);
void host_mouse_left_down();
void host_mouse_left_up();
void host_mouse_right_down();
void host_mouse_right_up();
// The poll's mouse steps: motion, then the left and the right button.
void host_mouse_step();

// Joystick (host/joystick.cpp)

// Joystick 0 after the driver's poll: stick 0's axes from -128 to 128 and
// buttons 1 and 2 in bits 0 and 1; all 0 with no joystick.
struct host_stick_sample {
    int x, y;
    int buttons;
};
extern host_stick_sample (*host_stick_read)();
// The poll's joystick step: paddles and buttons while the joystick is in
// use (state 2).
void host_joystick_step();

// What the calibration does on the host; tests swap entries to record it.
struct host_calibration_actions {
    void (*show)(const char* top, const char* bottom);  // clears the screen, two centred lines
    void (*rest)();                                      // 10 ms between two polls
    bool (*escape)();                                    // Esc held
    void (*calibrate)();  // the driver's calibration, when it asks for one
    void (*restore)();    // the screen filled with the border and redrawn
};
extern host_calibration_actions host_calibration;
