// The host input seam without a host: see fake_input.h.
#include "tests/support/fake_input.h"

// Each entry point counts its call in one shared record. Set-up also returns the test's chosen
// result, raising the status line only when that is zero, and a poll runs the test's step if set.
uint8_t host_joystick_state;

namespace qor_test {
fake_input_state fake_input;
}

using qor_test::fake_input;

int host_input_init() {
    fake_input.init_calls++;
    if (fake_input.init_result == 0) host_status_line = 1;
    return fake_input.init_result;
}

void host_input_poll() {
    fake_input.poll_calls++;
    if (fake_input.on_poll) fake_input.on_poll();
}

void host_input_shutdown() { fake_input.shutdown_calls++; }

void host_input_reset() { fake_input.reset_calls++; }

void host_joystick_hotkey() { fake_input.joystick_hotkeys++; }

void host_save_screenshot() { fake_input.screenshots++; }
