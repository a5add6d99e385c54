// Host keyboard: the handler of the host events taken from the queue, the
// translation of host keys into Apple characters, the modifier byte, the
// hot keys, and typing on the emulated keyboard.
#pragma once

// The handler given to evq_dispatch: 1 when the event's type was handled,
// 0 for other types (the pause event included).
int host_handle_event(int type, int data, int flags);
// One character-key press; code is the event's data (scan code << 8 | c).
void host_translate_key(int code);
// Makes the emulated machine type c: a type-character event, then a pause,
// so that typed characters enter the key queue one every two frames.
void host_type_char(char c);
// host_type_char for each character of s, then for a carriage return.
void host_type_line(const char* s);

// What the hot keys run; tests swap entries to record them.
struct host_hotkey_actions {
    void (*joystick)();                // F5
    void (*show_refresh_interval)(int);  // F9 with the status line on
    void (*send_file)();               // F10
    void (*receive_file)();            // Shift+F10
    void (*redraw_all)();              // F11 turning the status line off
    void (*screenshot)();              // F12
    void (*quit)();                    // Control+End
    void (*reset)();                   // Control+Home, Alt+Home
};
extern host_hotkey_actions host_hotkeys;
