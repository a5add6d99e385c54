// The keyboard handler: the graphics library's low-level keyboard callback
// turns each key press and release into a host event while posting is on,
// and keeps those keys out of the library's own key buffer.
#pragma once

// Sets the library's callbacks; main calls it once, after install_keyboard.
// The library's own Control+Alt+End abort is switched off: Control+End is
// the orderly quit.
void host_install_keyboard_hooks();
// One callback: code is the library's key code, plus 0x80 for a release;
// shifts is the library's shift-state word at that moment (before the key
// changes it).
void host_key_event(int code, int shifts);
// Forgets which keys are down and any Alt+keypad code in progress.
void host_key_handler_clear();
