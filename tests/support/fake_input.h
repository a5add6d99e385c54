// The fake of the host input seam (host/input.h) that the headless tests
// and qor-bench link: it counts the ADB module's calls, answers the set-up
// with a result the test chooses, and runs a test's own frame step.
#pragma once
#include "host/input.h"

namespace qor_test {

struct fake_input_state {
    int init_calls = 0;
    int poll_calls = 0;
    int shutdown_calls = 0;
    int reset_calls = 0;
    int init_result = 0;             // what host_input_init returns
    void (*on_poll)() = nullptr;     // run by host_input_poll
    int joystick_hotkeys = 0;
    int screenshots = 0;
};
extern fake_input_state fake_input;

// Back to a fresh fake: no calls counted, set-up succeeds.
inline void fake_input_reset() { fake_input = fake_input_state(); }

}  // namespace qor_test
