// The machine's time in half scan lines, the per-frame work and the speed
// regulation that sizes the slice from the processor speed the host reaches.
#include <cstdio>

#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "devices/adb.h"
#include "devices/clock.h"
#include "devices/iwm.h"
#include "devices/smartport.h"
#include "devices/sound.h"
#include "devices/video.h"
#include "host/host.h"

int core_half_line, core_vbl, core_frame_in_second;
uint32_t core_frame_count;
int core_vbl_int_enable, core_qsec_int_enable, core_second_int_enable, core_scanline_int_enable;
int core_prev_frame_ms;
int32_t core_frame_ms[60];
uint32_t core_frame_cycles[60];
int64_t core_ms_sum;
int64_t core_cycle_sum;
uint32_t core_prev_frame_cycles;
double core_target_mhz = 2.5;
int core_speed_fast = 1;
char core_status_text[256];

int (*core_clock)() = host_time_ms;
namespace {
core_step frame_steps[] = {vid_frame, mem_frame, adb_frame, clk_frame, iwm_flush_tracks, smpt_frame};
}  // namespace
constinit const std::span<core_step> core_frame_steps{frame_steps};

namespace {

constexpr int k_half_lines = 524;
constexpr int k_vbl_half_line = 400;
constexpr int k_frames_per_second = 60;

// The slice for the window's measurement: 32 cycles per measured MHz, so
// that a frame lasts about a sixtieth of a host second. A window without
// elapsed time, or a measurement that is no finite number, gives the
// minimum; a host too fast for the counters gives the maximum.
int slice_for(double mhz) {
    double slice = mhz * 32.0;
    if (!(slice >= CORE_SLICE_MIN)) return CORE_SLICE_MIN;
    if (slice >= CORE_SLICE_MAX) return CORE_SLICE_MAX;
    return static_cast<int>(slice);
}

void measure_speed(uint32_t frame_cycles) {
    int now = core_clock();
    // Modulo 2^32, so a clock that wraps past INT_MAX still steps forward.
    int32_t step = static_cast<int32_t>(static_cast<uint32_t>(now) -
                                        static_cast<uint32_t>(core_prev_frame_ms));
    core_prev_frame_ms = now;
    // A clock that steps back tells nothing about this frame's length: the
    // frame counts no time (its magnitude would swamp the window for a whole
    // second), and the slice falls to the minimum for the coming frame.
    const bool stepped_back = step < 0;
    const int32_t frame_ms = stepped_back ? 0 : step;

    // This frame replaces the one a second ago in the window.
    const int slot = core_frame_in_second;
    core_ms_sum += int64_t(frame_ms) - core_frame_ms[slot];
    core_frame_ms[slot] = frame_ms;
    core_cycle_sum += int64_t(frame_cycles) - int64_t(core_frame_cycles[slot]);
    core_frame_cycles[slot] = frame_cycles;

    const double mhz =
        core_ms_sum > 0 ? double(core_cycle_sum) / double(core_ms_sum) * 0.001 : 0.0;
    const int slice = stepped_back ? CORE_SLICE_MIN : slice_for(mhz);
    cpu_set_slice(slice);

    if (slot == 0) {
        std::snprintf(core_status_text, sizeof core_status_text, "%2.1f - %2.1f - %3d ",
                      core_target_mhz, mhz, slice);
        vid_draw_status(core_status_text);
    }
}

}  // namespace

void core_timing_start() {
    core_prev_frame_ms = core_clock();
    for (int i = 0; i < k_frames_per_second; i++) {
        core_frame_ms[i] = 0;
        core_frame_cycles[i] = 0;
    }
    core_ms_sum = 0;
    core_cycle_sum = 0;
    core_frame_count = 0;
    core_frame_in_second = 0;
    core_half_line = 0;
    vid_scan_line = 0;
    core_prev_frame_cycles = 0;
    core_vbl = 0;
    core_vbl_int_enable = 0;
    core_qsec_int_enable = 0;
    core_second_int_enable = 0;
    core_scanline_int_enable = 0;
    core_speed_fast = 1;
    core_target_mhz = 2.5;
    core_status_text[0] = '\0';
}

void core_half_line_tick() {
    snd_tick();  // makes its sample only while sound is on
    const int h = ++core_half_line;
    if (h == k_vbl_half_line) {
        core_vbl = 0x80;
        vid_scan_line = 200;
    } else if (__builtin_expect(h == k_half_lines, 0)) {
        core_half_line = 0;
        vid_scan_line = 0;
        core_vbl = 0;
        core_frame_update();
    } else {
        vid_scan_line = h >> 1;
    }
    if (core_scanline_int_enable) {
        const int line = vid_scan_line;
        if (line <= 199 && (mem_slow_ram[VID_SCB_OFFSET + line] & VID_SCB_INTERRUPT) &&
            !(vid_vgc_int & VID_VGC_SCANLINE)) {
            vid_vgc_int |= VID_VGC_PENDING | VID_VGC_SCANLINE;
            cpu_raise_irq(CPU_IRQ_SCANLINE);
        }
    }
}

void core_frame_update() {
    if (core_quit_pending()) core_quit();

    core_frame_count++;
    const uint32_t frame_cycles = cpu_cycles - core_prev_frame_cycles;
    core_prev_frame_cycles = cpu_cycles;

    if (core_vbl_int_enable && !(mem_intflag & MEM_INTFLAG_VBL)) {
        mem_intflag |= MEM_INTFLAG_VBL;
        cpu_raise_irq(CPU_IRQ_VBL);
    }

    for (auto step : core_frame_steps) step();

    const int f = core_frame_in_second;
    if ((f == 0 || f == 15 || f == 30 || f == 45) && core_qsec_int_enable &&
        !(mem_intflag & MEM_INTFLAG_QSEC)) {
        mem_intflag |= MEM_INTFLAG_QSEC;
        cpu_raise_irq(CPU_IRQ_QSEC);
    }
    if (core_second_int_enable && f == 0 && !(vid_vgc_int & VID_VGC_SECOND)) {
        vid_vgc_int |= VID_VGC_PENDING | VID_VGC_SECOND;
        cpu_raise_irq(CPU_IRQ_SECOND);
    }

    measure_speed(frame_cycles);

    core_frame_in_second = f + 1 == k_frames_per_second ? 0 : f + 1;
}

int core_rd_vbl(int, int) { return core_vbl; }
