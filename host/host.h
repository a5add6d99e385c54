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
// Ends the process at the end of the quit chain: with status 0 through
// exit(), or, once the display is lost, with status 1 at once, without the
// exit handlers (the graphics library's would talk to the lost display).
[[noreturn]] void host_exit();

// The connection to the display broke. Set once, from whichever thread met
// it; from then on the display seam and the host's input poll do nothing.
void host_set_display_lost();
bool host_display_lost();

// The signals that ask for the orderly quit: SIGINT, SIGTERM, SIGHUP.
extern const int host_quit_signals[3];
// Holds them back for the rest of the process, from the start of the quit
// on: the quit that runs takes no second request, and the graphics library's
// shut-down puts back the default actions it found at its start, which would
// end the process half-way.
void host_hold_quit_signals();

// The start-up log: "bootlog.txt" (or another name) becomes the standard
// output, unbuffered for both the C stream and std::cout. Returns 0 when the
// log is open; when it cannot be opened the standard output stays as it was.
int host_open_log(const char* name);

// The core's argument list: 64 pointers, each at its own slot of 1023
// characters and the terminator (image paths on Linux are often long). A
// longer path is refused where it enters, never cut.
enum { HOST_ARG_SLOTS = 64, HOST_ARG_LEN = 1023, HOST_DRIVE_ROWS = 15 };
extern char* host_argv[HOST_ARG_SLOTS];
extern char host_arg_text[HOST_ARG_SLOTS][HOST_ARG_LEN + 1];
// Builds "qor" [-nosound] -ram N and an option and path for every drive row
// (0-1 slot 5, 2-3 slot 6, 4-14 SmartPort units 0-10) whose path is not
// empty; a null row counts as empty, a path longer than HOST_ARG_LEN is left
// out with a log line. Returns the argument count.
int host_build_args(int sound, int ram_mb, const char* const paths[HOST_DRIVE_ROWS]);
