// Keyboard maps: the Apple character of each host key in its four states,
// read from "VAZODE/KEYBOARD/<name>.KEY" in the data directory.
#pragma once
#include <cstdint>
#include <cstdio>

// One host key: plain, shift, caps lock, control (0xFF: nothing in that
// state), and two bytes the file carries that nothing uses.
struct keymap_entry {
    uint8_t plain, shift, caps_lock, control, spare1, spare2;
};
enum { KEYMAP_SIZE = 101 };
// Indexes are host scan codes (100: the number pad's characters with num
// lock on); entries that no line names stay as they were.
extern keymap_entry keymap_table[KEYMAP_SIZE];

// Reads the map named by host_keymap_name, logging "    - Reading keyboard
// map : " and the outcome. 0 success, 1 failure; a failed load leaves the
// table as it was.
int keymap_load();
// The same on an open stream (after the heading).
int keymap_read(std::FILE* f);
// The Apple character of host key `index` under the current adb_modifiers
// (control, else shift, else caps lock, else plain); 0xFF for none.
int host_keymap_lookup(int index);
