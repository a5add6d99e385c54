// The front-end's input over Allegro: its set-up and shut-down (run by the
// ADB module) and the per-frame poll.
#include "host/input.h"

#include <allegro.h>

#include <cstdio>

#include "host/event_queue.h"
#include "host/host.h"
#include "host/input_host.h"
#include "host/keyboard.h"
#include "host/keymap.h"
#include "host/xfer.h"

uint8_t host_joystick_state;

namespace {

constexpr int k_queue_slots = 128;
constexpr int k_caps_lock_scan = 0x3A;

// Allegro 4.4's autodetection reports success with no joystick at all, so
// the count decides.
int probe_joystick() {
    remove_joystick();
    if (install_joystick(JOY_TYPE_AUTODETECT) != 0) return -1;
    return num_joysticks;
}

}  // namespace

int (*host_joystick_probe)() = probe_joystick;

int host_input_init() {
    const bool had_queue = evq_capacity() != 0;
    std::printf("    - Creating Allegro message queue : ");
    if (evq_create(k_queue_slots) == 0) {
        std::printf("FAILED\n");
        return 1;
    }
    std::printf("Done\n");
    // The old queue's chunk event went with it.
    xfer_queue_recreated();
    if (keymap_load() != 0) {
        // At start-up no one would ever read the new queue. A running
        // machine keeps it: its keys still need one.
        if (!had_queue) evq_destroy();
        return 1;
    }
    if (mouse_driver) {
        set_mouse_range(0, 0, 640, 400);
        set_mouse_speed(1, 1);
        show_mouse(nullptr);
    }
    host_mouse_forget();
    host_status_line = 1;
    std::printf("    - Initializing joystick : ");
    if (host_joystick_probe() > 0) {
        std::printf("Done\n");
        host_joystick_state = 1;
    } else {
        std::printf("FAILED. Not available !\n");
        host_joystick_state = 0;
    }
    // The first frame's dispatch sets the caps-lock bit from the host's
    // lock state.
    const host_event caps = {HOST_EVENT_KEY, k_caps_lock_scan, key_shifts | HOST_KEY_RELEASE};
    evq_post(&caps);
    return 0;
}

void host_input_poll() {
    // After the display's loss the mouse read would wait for the library's
    // display lock, and the hot keys would draw on the lost window.
    if (host_display_lost()) return;
    evq_dispatch(host_handle_event);
    evq_report_drops();
    host_joystick_step();
    host_mouse_step();
}

void host_input_shutdown() {
    xfer_quit();
    std::printf("    - Destroying Allegro message queue\n");
    evq_destroy();
}

void host_input_reset() { xfer_machine_reset(); }
