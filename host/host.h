// Host front-end: settings written by main, and the host services that the
// core and the devices use.
#pragma once
#include <cstdint>

extern uint8_t host_ram_mb;
extern uint8_t host_screen_mode;
extern uint8_t host_vesa_af;
extern char host_rom_name[6];
extern char host_keymap_name[11];

// Resolves a data-file name against QOR_PATH; one static buffer, overwritten
// by every call.
char* host_data_path(const char* name);
int host_time_ms();
[[noreturn]] void host_exit();
