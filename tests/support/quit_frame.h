// For the child of a death test that has just asked for the quit: the
// quit comes at the next frame end, so the child runs one frame's 524
// half-lines, and tells on stdout whether it got past them.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "core/core.h"

namespace qor_test {

// Writes "requested ", runs the frame (the orderly quit ends the process
// there), then writes "no quit " and exits with 6.
[[noreturn]] inline void run_frame_after_quit_request() {
    std::printf("requested ");
    for (int i = 0; i < 524; i++) core_half_line_tick();
    std::printf("no quit ");
    std::fflush(stdout);
    std::_Exit(6);
}

}  // namespace qor_test
