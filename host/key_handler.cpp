// The keyboard handler. The X11 port of the library calls it on its input
// thread while holding the library's display lock: it touches only its own
// tables and the event queue, and never calls the library.
//
// Events carry the PC keyboard's set-1 scan code of the key at its US
// position (the library names keys by the X layout's symbols). The library
// keeps no key-down state and no Alt+keypad codes for us, so this does.
#include "host/key_handler.h"

#include <allegro.h>

#include "host/event_queue.h"
#include "host/input.h"

namespace {

constexpr int k_release = 0x80;

enum class kind : uint8_t { none, character, modifier, navigation };

struct key_info {
    uint8_t scan;
    kind k;
    char plain, shifted;  // the US character, for the event's low byte
};

constexpr key_info character(int scan, char plain, char shifted) {
    return {uint8_t(scan), kind::character, plain, shifted};
}

// Indexed by the library's key code; codes without an entry post nothing.
struct key_table {
    key_info key[KEY_MAX] = {};
    constexpr key_table() {
        const char* letters = "abcdefghijklmnopqrstuvwxyz";
        const uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        for (int i = 0; i < 26; i++)
            key[KEY_A + i] = character(letter_scan[i], letters[i], char(letters[i] - 0x20));
        const char* digit_shift = ")!@#$%^&*(";
        for (int i = 0; i < 10; i++)
            key[KEY_0 + i] = character(i == 0 ? 0x0B : 0x01 + i, char('0' + i), digit_shift[i]);
        const uint8_t pad_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        for (int i = 0; i < 10; i++) key[KEY_0_PAD + i] = character(pad_scan[i], char('0' + i), char('0' + i));
        for (int i = 0; i < 10; i++) key[KEY_F1 + i] = character(0x3B + i, 0, 0);
        key[KEY_F11] = character(0x57, 0, 0);
        key[KEY_F12] = character(0x58, 0, 0);
        key[KEY_ESC] = character(0x01, 27, 27);
        key[KEY_TILDE] = character(0x29, '`', '~');
        key[KEY_MINUS] = character(0x0C, '-', '_');
        key[KEY_EQUALS] = character(0x0D, '=', '+');
        key[KEY_BACKSPACE] = character(0x0E, 8, 8);
        key[KEY_TAB] = character(0x0F, 9, 9);
        key[KEY_OPENBRACE] = character(0x1A, '[', '{');
        key[KEY_CLOSEBRACE] = character(0x1B, ']', '}');
        key[KEY_ENTER] = character(0x1C, 13, 13);
        key[KEY_COLON] = character(0x27, ';', ':');
        key[KEY_QUOTE] = character(0x28, '\'', '"');
        key[KEY_BACKSLASH] = character(0x2B, '\\', '|');
        key[KEY_BACKSLASH2] = character(0x56, '\\', '|');
        key[KEY_COMMA] = character(0x33, ',', '<');
        key[KEY_STOP] = character(0x34, '.', '>');
        key[KEY_SLASH] = character(0x35, '/', '?');
        key[KEY_SPACE] = character(0x39, ' ', ' ');
        key[KEY_SLASH_PAD] = character(0x7A, '/', '/');
        key[KEY_ASTERISK] = character(0x37, '*', '*');
        key[KEY_MINUS_PAD] = character(0x4A, '-', '-');
        key[KEY_PLUS_PAD] = character(0x4E, '+', '+');
        key[KEY_DEL_PAD] = character(0x53, '.', '.');
        key[KEY_ENTER_PAD] = character(0x1C, 13, 13);
        key[KEY_PRTSCR] = character(0x54, 0, 0);

        const int nav[10][2] = {{KEY_INSERT, 0x52}, {KEY_DEL, 0x53},   {KEY_HOME, 0x47},
                                {KEY_END, 0x4F},    {KEY_PGUP, 0x49},  {KEY_PGDN, 0x51},
                                {KEY_LEFT, 0x4B},   {KEY_RIGHT, 0x4D}, {KEY_UP, 0x48},
                                {KEY_DOWN, 0x50}};
        for (const auto& n : nav) key[n[0]] = {uint8_t(n[1]), kind::navigation, 0, 0};

        const int mods[12][2] = {{KEY_LSHIFT, 0x2A}, {KEY_RSHIFT, 0x36},  {KEY_LCONTROL, 0x1D},
                                 {KEY_RCONTROL, 0x78}, {KEY_ALT, 0x38},   {KEY_ALTGR, 0x79},
                                 {KEY_LWIN, 0x5B},   {KEY_RWIN, 0x5C},    {KEY_MENU, 0x5D},
                                 {KEY_SCRLOCK, 0x46}, {KEY_NUMLOCK, 0x45}, {KEY_CAPSLOCK, 0x3A}};
        for (const auto& m : mods) key[m[0]] = {uint8_t(m[1]), kind::modifier, 0, 0};
    }
};
constexpr key_table k_keys;

constexpr int k_numpad_first = 0x47, k_numpad_last = 0x53;
constexpr char k_numpad_chars[] = "789-456+1230.";
constexpr int k_scan_numpad = 100;

bool key_down[KEY_MAX];
bool alt_code_on;
int alt_code;

void post(int data, int flags) {
    const host_event e = {HOST_EVENT_KEY, data, flags};
    evq_post_isr(&e);
}

// The library's character for the key: none with Alt, the control code of
// a letter with control, else the US plain or shifted character (caps lock
// shifts letters; with shift as well they stay plain).
int character_of(const key_info& k, int s) {
    if (s & HOST_SHIFT_ALT) return 0;
    const bool letter = k.plain >= 'a' && k.plain <= 'z';
    if (s & HOST_SHIFT_CONTROL) return letter ? k.plain & 0x1F : k.plain;
    bool shifted = s & HOST_SHIFT_SHIFT;
    if (letter && (s & HOST_SHIFT_CAPSLOCK)) shifted = !shifted;
    return static_cast<unsigned char>(shifted ? k.shifted : k.plain);
}

void on_lowlevel_key(int code) { host_key_event(code, key_shifts); }

int on_unicode_key(int key, int* scancode) {
    // While the emulator takes the keys, none may wait in the library's
    // buffer for a later reader (the file selector, the dialogs).
    if (evq_is_posting()) {
        *scancode = 0;
        return 0;
    }
    return key;
}

}  // namespace

void host_install_keyboard_hooks() {
    three_finger_flag = 0;
    keyboard_ucallback = on_unicode_key;
    keyboard_lowlevel_callback = on_lowlevel_key;
}

void host_key_handler_clear() {
    for (bool& d : key_down) d = false;
    alt_code_on = false;
    alt_code = 0;
}

void host_key_event(int code, int s) {
    const bool release = code & k_release;
    const int key = code & ~k_release;
    if (key <= 0 || key >= KEY_MAX) return;
    const bool was_down = key_down[key];
    key_down[key] = !release;
    if (!evq_is_posting()) return;

    const key_info& k = k_keys.key[key];
    if (k.k == kind::none) return;
    const int scan = k.scan;
    if (alt_code_on) s |= HOST_SHIFT_ALT_SEQUENCE;

    switch (k.k) {
        case kind::navigation:
            if (!release) post(scan << 8 | (s & 0x3F), s | HOST_KEY_CHAR | HOST_KEY_REPEAT);
            return;
        case kind::modifier:
            if (!release) {
                if (!was_down) post(scan, s);
                return;
            }
            post(scan, s | HOST_KEY_RELEASE);
            if ((key == KEY_ALT || key == KEY_ALTGR) && alt_code_on) {
                post(alt_code & 0xFF, (s & ~(HOST_SHIFT_ALT | HOST_SHIFT_ALT_SEQUENCE)) | HOST_KEY_CHAR);
                alt_code_on = false;
            }
            return;
        default: break;
    }

    const bool pad_digit = key >= KEY_0_PAD && key <= KEY_9_PAD;
    if (release) {
        // The digits of an Alt+keypad code come and go unseen.
        if (!(pad_digit && alt_code_on)) post(scan, s | HOST_KEY_RELEASE | HOST_KEY_CHAR);
        return;
    }
    if ((s & HOST_SHIFT_ALT) && pad_digit) {
        if (!alt_code_on) {
            alt_code_on = true;
            alt_code = 0;
        }
        // Only the low byte is kept in the end: keep it to that as it grows.
        alt_code = (alt_code * 10 + (key - KEY_0_PAD)) & 0xFF;
        return;
    }
    const int repeat = was_down ? HOST_KEY_REPEAT : 0;
    if ((s & HOST_SHIFT_NUMLOCK) && scan >= k_numpad_first && scan <= k_numpad_last) {
        post(k_scan_numpad << 8 | k_numpad_chars[scan - k_numpad_first], s | HOST_KEY_CHAR | repeat);
        return;
    }
    post(scan << 8 | character_of(k, s), s | HOST_KEY_CHAR | repeat);
}
