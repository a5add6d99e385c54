// The host joystick as the two paddles and game buttons, and the F5 hot key
// with its calibration screens. The calibration holds the machine while it
// waits for the joystick's buttons; Esc or a quit request ends any wait.
#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "devices/adb.h"
#include "devices/video.h"
#include "host/display.h"
#include "host/input.h"
#include "host/input_host.h"

namespace {

constexpr int k_paddle_max = 256;
constexpr int k_center = 128;
constexpr int k_button1 = 1, k_button2 = 2;
constexpr int k_rest_ms = 10;
constexpr uint8_t k_border_entry = 252;
constexpr int k_font_w = 8;

host_stick_sample read_stick() {
    if (num_joysticks < 1) return {0, 0, 0};
    poll_joystick();
    const JOYSTICK_INFO& j = joy[0];
    host_stick_sample s = {0, 0, 0};
    if (j.num_sticks > 0) {
        const JOYSTICK_STICK_INFO& stick = j.stick[0];
        if (stick.num_axis > 0) s.x = stick.axis[0].pos;
        if (stick.num_axis > 1) s.y = stick.axis[1].pos;
    }
    if (j.num_buttons > 0 && j.button[0].b) s.buttons |= k_button1;
    if (j.num_buttons > 1 && j.button[1].b) s.buttons |= k_button2;
    return s;
}

void clear_screen(uint8_t color) {
    uint8_t* pixels = host_display_pixels();
    if (!pixels) return;
    const int w = host_display_width(), h = host_display_height(), pitch = host_display_pitch();
    for (int row = 0; row < h; row++) std::memset(pixels + row * pitch, color, size_t(w));
    host_display_present(0, h - 1);
}

void text_centre(const char* text, int y) {
    const int x = host_display_width() / 2 - int(std::strlen(text)) * k_font_w / 2;
    host_display_text(x, y, text, vid_status_color);
}

void show(const char* top, const char* bottom) {
    clear_screen(0);
    if (!host_display_pixels()) return;
    const int h = host_display_height();
    text_centre(top, h / 2 - 8);
    text_centre(bottom, h / 2 + 8);
}

void rest_a_while() { rest(k_rest_ms); }

bool escape_held() { return key[KEY_ESC] != 0; }

// Allegro 4.4 calibrates a joystick in the steps its driver asks for; a
// driver that needs none has its range already.
void calibrate() {
    if (num_joysticks > 0 && (joy[0].flags & JOYFLAG_CALIBRATE)) calibrate_joystick(0);
}

void restore() {
    clear_screen(k_border_entry);
    vid_redraw_all();
}

int clamp_paddle(int pos) {
    const int v = pos + k_center;
    return v < 0 ? 0 : v > k_paddle_max ? k_paddle_max : v;
}

// Polls until a button is down (or both are up); false when Esc or a quit
// request ended the wait.
bool wait_buttons(bool down) {
    for (;;) {
        if (host_calibration.escape() || core_quit_pending()) return false;
        const bool any = host_stick_read().buttons & (k_button1 | k_button2);
        if (any == down) return true;
        host_calibration.rest();
    }
}

// The corner steps: shown, pressed, calibrated, released.
bool corner(const char* top, const char* bottom) {
    host_calibration.show(top, bottom);
    host_calibration.rest();
    if (!wait_buttons(true)) return false;
    host_calibration.calibrate();
    host_calibration.rest();
    return wait_buttons(false);
}

bool run_calibration() {
    host_calibration.show("Center the joystick", "and press a button");
    std::printf("This line is");
    host_calibration.rest();
    std::printf("printed in order ");
    if (!wait_buttons(true)) return false;
    std::printf("to fix the joystick problem......\n");
    // The driver installed afresh takes the stick's position as its centre.
    if (host_joystick_probe() < 1) return false;
    host_calibration.rest();
    if (!wait_buttons(false)) return false;
    return corner("Move the joystick to the top", "left corner and press a button") &&
           corner("Move the joystick to the bottom", "right corner and press a button");
}

}  // namespace

host_stick_sample (*host_stick_read)() = read_stick;
host_calibration_actions host_calibration = {show, rest_a_while, escape_held, calibrate, restore};

void host_joystick_step() {
    if (host_joystick_state != 2) return;
    const host_stick_sample s = host_stick_read();
    adb_paddle0 = clamp_paddle(s.x);
    adb_paddle1 = clamp_paddle(s.y);
    uint8_t m = uint8_t(adb_modifiers & ~(ADB_MOD_OPEN_APPLE | ADB_MOD_OPTION));
    if (s.buttons & k_button1) m |= ADB_MOD_OPEN_APPLE;
    if (s.buttons & k_button2) m |= ADB_MOD_OPTION;
    adb_modifiers = m;
}

// Cut short (Esc, a quit request, a joystick gone), the calibration leaves
// the joystick off; the frame's end runs a requested quit.
void host_joystick_hotkey() {
    switch (host_joystick_state) {
        case 2: host_joystick_state = 1; return;
        case 1: {
            const bool done = run_calibration();
            host_calibration.restore();
            if (done) host_joystick_state = 2;
            return;
        }
        default: return;
    }
}
