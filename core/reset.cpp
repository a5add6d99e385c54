// The machine reset, the orderly quit (also when asked from outside the
// emulated machine) and the traps of the WDM opcode.
#include <unistd.h>

#include <atomic>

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

namespace {
core_step reset_steps[] = {mem_reset, vid_reset, snd_reset, adb_reset,
                           clk_reset, iwm_reset, smpt_reset};
// The clock's shut-down saves the battery RAM and the IWM's writes back the
// changed tracks: a quit never skips them.
core_step quit_steps[] = {smpt_shutdown, iwm_shutdown, clk_shutdown, adb_shutdown,
                          snd_shutdown,  vid_shutdown, mem_shutdown};
}  // namespace
constinit const std::span<core_step> core_reset_steps{reset_steps};
constinit const std::span<core_step> core_quit_steps{quit_steps};

namespace {

// Set by the host's signal handlers and by the graphics library's own
// thread (the window's close button): a lock-free atomic is safe for both.
std::atomic<int> quit_requested{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> quit_begun{0};

}  // namespace

void core_reset() {
    for (auto step : core_reset_steps) step();
    cpu_request_reset();
}

void core_quit() {
    // The host's thread that met the display's loss may call this while the
    // main thread runs the chain: the chain runs once, and the second caller
    // waits for the first to end the process.
    if (quit_begun.exchange(1))
        for (;;) ::pause();
    host_hold_quit_signals();
    for (auto step : core_quit_steps) step();
    host_exit();
}

bool core_quit_begun() { return quit_begun.load() != 0; }

void core_wdm_trap(int operand) {
    switch (operand & 0xFF) {
        case 0xC7: smpt_prodos_call(); break;
        case 0xC8: smpt_dispatch(); break;
        case 0xFD: cpu_set_trace(0); break;
        case 0xFE: cpu_set_trace(1); break;
        case 0xFF: core_quit();
        default: break;
    }
}

void core_request_quit() { quit_requested.store(1, std::memory_order_relaxed); }

bool core_quit_pending() { return quit_requested.load(std::memory_order_relaxed) != 0; }
