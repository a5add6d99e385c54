// The core: main with its start-up chain, timing, reset, quit and traps.
#pragma once
#include <cstdint>
#include <span>

// Options
extern const char* core_s5d1_path;
extern const char* core_s5d2_path;
extern const char* core_s6d1_path;
extern const char* core_s6d2_path;
extern const char* core_smpt_paths[14];

int core_main(int argc, char** argv);
[[noreturn]] void core_load_drives_and_run();
[[noreturn]] void core_usage(const char* program);
void core_set_trace(int on);

// Timing
extern int core_half_line;
extern int core_vbl;
// Frames since start, modulo 2^32 (over two years at 60 a second): two
// counts compare by their difference taken as int32_t, across the wrap.
extern uint32_t core_frame_count;
extern int core_frame_in_second;
extern int core_vbl_int_enable, core_qsec_int_enable;
extern int core_second_int_enable, core_scanline_int_enable;
extern int core_prev_frame_ms;
// The speed window: whole host milliseconds and processor cycles of the last
// 60 frames, summed in 64 bits so that no host speed can overflow the sums.
extern int32_t core_frame_ms[60];
extern uint32_t core_frame_cycles[60];
extern int64_t core_ms_sum;
extern int64_t core_cycle_sum;
extern uint32_t core_prev_frame_cycles;
extern double core_target_mhz;
extern int core_speed_fast;
extern char core_status_text[256];

// The slice's bounds. At the largest, a frame of 524 half-lines still spans
// well under 2^32 cycles, so the modulo-2^32 frame cycle count stays exact.
constexpr int CORE_SLICE_MIN = 15;
constexpr int CORE_SLICE_MAX = 1 << 22;
// The frame work's millisecond clock: host_time_ms unless a test puts its
// own clock here.
extern int (*core_clock)();
// A module's step in one of the core's ordered lists below; each list is
// as long as its definition makes it.
using core_step = void (*)();
// The per-frame operations of the device modules, called in this order;
// tests swap entries to record the order.
extern const std::span<core_step> core_frame_steps;

void core_timing_start();  // the timing state's start values
void core_half_line_tick();
void core_frame_update();
int core_rd_vbl(int, int);

// Reset, quit and traps
// The module resets and shut-downs in their order (the processor's reset
// request and host_exit follow); tests swap entries to record the order.
extern const std::span<core_step> core_reset_steps;
extern const std::span<core_step> core_quit_steps;
void core_reset();
// Runs once: a second call, from another thread, waits for the first to end
// the process.
[[noreturn]] void core_quit();
// Whether core_quit has been called.
bool core_quit_begun();
void core_wdm_trap(int operand);
// Quit from outside the emulated machine (the host's signal handlers, the
// window's close button): only a flag is set here, safe from a signal
// handler or another thread; the per-frame work runs core_quit.
void core_request_quit();
bool core_quit_pending();
