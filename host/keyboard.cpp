// The host events of one frame become modifier bits, Apple characters in
// the ADB key queue, or hot-key actions.
#include "host/keyboard.h"

#include <cstdio>

#include "core/core.h"
#include "core/cpu.h"
#include "devices/adb.h"
#include "devices/video.h"
#include "host/display.h"
#include "host/event_queue.h"
#include "host/input.h"
#include "host/keymap.h"
#include "host/xfer.h"

namespace {

// Must equal the constant of the same name in key_handler.cpp; it is also the last index of the
// keyboard map, whose size is 101.
constexpr int k_scan_numpad = 100;
constexpr int k_refresh_min = 1, k_refresh_max = 50;

// Host scan codes
enum : int {
    k_esc = 0x01, k_lcontrol = 0x1D, k_lshift = 0x2A, k_rshift = 0x36, k_alt = 0x38,
    k_caps = 0x3A, k_f1 = 0x3B, k_f5 = 0x3F, k_f9 = 0x43, k_f10 = 0x44, k_home = 0x47,
    k_up = 0x48, k_minus_pad = 0x4A, k_left = 0x4B, k_right = 0x4D, k_plus_pad = 0x4E,
    k_end = 0x4F, k_down = 0x50, k_backslash2 = 0x56, k_f11 = 0x57, k_f12 = 0x58,
    // These two must match the key handler's table, which gives the right-hand keys codes of their
    // own so that Alt and AltGr can set different modifiers.
    k_rcontrol = 0x78, k_altgr = 0x79,
};

void queue(int c) { adb_queue_key(c); }

// The map column follows adb_modifiers at this moment; 0xFF, for an empty entry or an index out of
// range, queues nothing.
void queue_mapped(int index) {
    const int c = host_keymap_lookup(index);
    if (c != 0xFF) queue(c);
}

// The new interval on the status row, where the speed text leaves room,
// till the next status line.
void show_refresh_interval(int interval) {
    char text[16];
    // The interval stays within 1 to 50, so the padded text is always two columns wide: 9 after 10
    // gives " 9".
    std::snprintf(text, sizeof text, "%2d", interval);
    host_display_text(152, host_display_height() - 8, text, vid_status_color, HOST_TEXT_PASSING);
}

void modifier_released(int scan, int flags) {
    switch (scan) {
        case k_alt: adb_modifiers &= uint8_t(~ADB_MOD_OPEN_APPLE); break;
        case k_altgr: adb_modifiers &= uint8_t(~ADB_MOD_OPTION); break;
        case k_caps:
            // Caps lock is a state, not a held key, so its release copies the lock flag the event
            // carries instead of clearing the bit.
            if (flags & HOST_SHIFT_CAPSLOCK)
                adb_modifiers |= ADB_MOD_CAPS_LOCK;
            else
                adb_modifiers &= uint8_t(~ADB_MOD_CAPS_LOCK);
            break;
        case k_lcontrol:
        case k_rcontrol: adb_modifiers &= uint8_t(~ADB_MOD_CONTROL); break;
        case k_lshift:
        case k_rshift: adb_modifiers &= uint8_t(~ADB_MOD_SHIFT); break;
        default: break;
    }
}

void modifier_pressed(int data, int flags) {
    switch (data & 0xFF) {
        case k_alt: adb_modifiers |= ADB_MOD_OPEN_APPLE; break;
        case k_altgr: adb_modifiers |= ADB_MOD_OPTION; break;
        case k_lcontrol:
        case k_rcontrol: adb_modifiers |= ADB_MOD_CONTROL; break;
        case k_lshift:
        case k_rshift: adb_modifiers |= ADB_MOD_SHIFT; break;
        case k_caps: break;  // the release brings the host's lock state
        // Num lock, scroll lock and the Windows keys also arrive as modifiers; they end here and
        // change no modifier bit.
        default: std::printf("Unknown keystroke : %X %X\n", data, flags); break;
    }
}

}  // namespace

// Filled by position, so the order must follow the struct; most entries share one signature, and
// the compiler would accept a swap.
host_hotkey_actions host_hotkeys = {
    host_joystick_hotkey, show_refresh_interval, xfer_send_file, xfer_receive_file,
    vid_redraw_all,       host_save_screenshot,  core_quit,      core_reset,
};

int host_handle_event(int type, int data, int flags) {
    switch (type) {
        // Typed characters go straight to the queue, past the keyboard map and the modifiers.
        case HOST_EVENT_TYPE_CHAR: queue(data); return 1;
        case HOST_EVENT_KEY:
            // Release is tested first because a character key's release carries the character flag
            // too; tested later, letting go of a key would type it again.
            if (flags & HOST_KEY_RELEASE)
                modifier_released(data & 0xFF, flags);
            else if (flags & HOST_KEY_CHAR)
                host_translate_key(data);
            else
                modifier_pressed(data, flags);
            return 1;
        case HOST_EVENT_SEND_CHUNK: xfer_send_chunk(data, flags); return 1;
        case HOST_EVENT_RECEIVE_CHUNK: xfer_receive_chunk(); return 1;
        default: return 0;
    }
}

void host_translate_key(int code) {
    const int scan = (code >> 8) & 0xFF;
    // With num lock on, the low byte is already the character: keypad 7 arrives as 0x6437 and
    // queues 0x37.
    if (scan == k_scan_numpad) {
        const int c = code & 0xFF;
        if (c)
            queue(c);
        else
            queue_mapped(k_scan_numpad);
        return;
    }
    // Read from the emulated modifier byte, not the event's flags, so an active joystick's first
    // button counts as Open Apple here.
    const bool shift = adb_modifiers & ADB_MOD_SHIFT;
    const bool control = adb_modifiers & ADB_MOD_CONTROL;
    const bool open_apple = adb_modifiers & ADB_MOD_OPEN_APPLE;
    switch (scan) {
        case k_f5: host_hotkeys.joystick(); return;
        case k_f9:
            // Shift picks the direction, and the interval stops at either limit rather than
            // wrapping.
            if (!shift && vid_refresh_interval < k_refresh_max) vid_refresh_interval++;
            if (shift && vid_refresh_interval > k_refresh_min) vid_refresh_interval--;
            if (host_status_line) host_hotkeys.show_refresh_interval(vid_refresh_interval);
            return;
        case k_f10:
            if (shift)
                host_hotkeys.receive_file();
            else
                host_hotkeys.send_file();
            return;
        case k_f11:
            host_status_line = host_status_line ? 0 : 1;
            if (!host_status_line) host_hotkeys.redraw_all();
            return;
        case k_f12: host_hotkeys.screenshot(); return;
        case k_end:
            if (control) host_hotkeys.quit();
            return;
        case k_home:
            if (control || open_apple) host_hotkeys.reset();
            return;
        case k_esc:
        case k_f1:
            // F1 acts as a second Esc. While adb_special_key is set, the combination falls through
            // to the map like a plain press.
            if (control && open_apple && adb_special_key == 0) {
                adb_request_desk_manager();
                queue(0x1B);
            } else {
                queue_mapped(scan);
            }
            return;
        // Arrows bypass the map and ignore modifiers. Keypad 4 with num lock off shares scan code
        // 0x4B and so moves left too.
        case k_left: queue(0x08); return;
        case k_right: queue(0x15); return;
        case k_up: queue(0x0B); return;
        case k_down: queue(0x0A); return;
        case k_minus_pad: queue('-'); return;
        case k_plus_pad: queue('+'); return;
        default:
            // Codes above the space bar's 0x39 are dropped, apart from the extra backslash key; F2
            // (0x3C), for one, does nothing.
            if (scan <= 0x39 || scan == k_backslash2) queue_mapped(scan);
            return;
    }
}

void host_type_char(char c) {
    // The cast keeps characters from 0x80 up positive where char is signed.
    const host_event typed = {HOST_EVENT_TYPE_CHAR, static_cast<unsigned char>(c), 0};
    const host_event pause = {HOST_EVENT_PAUSE, 0, 0};
    evq_post(&typed);
    evq_post(&pause);
}

void host_type_line(const char* s) {
    for (; *s; s++) host_type_char(*s);
    host_type_char('\r');
}
