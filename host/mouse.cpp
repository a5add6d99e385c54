// The host mouse as ADB mouse reports. Motion comes from the library's
// mickeys and is summed while a report is pending, so the host pointer is
// never moved: putting it back on an anchor would warp the user's pointer.
#include <allegro.h>

#include "devices/adb.h"
#include "host/input_host.h"

int host_mouse_sum_x, host_mouse_sum_y;

namespace {

constexpr int k_sum_limit = 32767;
constexpr int k_left = 1, k_right = 2;

host_pointer_sample read_pointer() {
    if (!mouse_driver) return {0, 0, 0};
    int dx = 0, dy = 0;
    get_mouse_mickeys(&dx, &dy);
    return {dx, dy, mouse_b};
}

int bounded_sum(int sum, int delta) {
    const long long s = (long long)sum + delta;
    return s > k_sum_limit ? k_sum_limit : s < -k_sum_limit ? -k_sum_limit : int(s);
}

bool pending() { return adb_status & ADB_STATUS_MOUSE_PENDING; }

// A button change: the flag always, and a report without motion when none
// is pending.
void button(uint8_t& flag, uint8_t down) {
    flag = down;
    if (!pending()) adb_post_mouse_report(0, 0);
}

}  // namespace

host_pointer_sample (*host_pointer_read)() = read_pointer;

void host_mouse_forget() {
    host_pointer_read();
    host_mouse_sum_x = host_mouse_sum_y = 0;
}

void host_mouse_moved(int x, int y) {
    if (pending()) return;
    adb_post_mouse_report(x - adb_mouse_anchor_x, y - adb_mouse_anchor_y);
}

void host_mouse_left_down() { button(adb_mouse_left, 1); }
void host_mouse_left_up() { button(adb_mouse_left, 0); }
void host_mouse_right_down() { button(adb_mouse_right, 1); }
void host_mouse_right_up() { button(adb_mouse_right, 0); }

void host_mouse_step() {
    const host_pointer_sample s = host_pointer_read();
    host_mouse_sum_x = bounded_sum(host_mouse_sum_x, s.dx);
    host_mouse_sum_y = bounded_sum(host_mouse_sum_y, s.dy);
    // Reported as a position off the anchors, so dx is the motion since
    // the last report.
    if (!pending() && (host_mouse_sum_x || host_mouse_sum_y)) {
        host_mouse_moved(adb_mouse_anchor_x + host_mouse_sum_x, adb_mouse_anchor_y + host_mouse_sum_y);
        host_mouse_sum_x = host_mouse_sum_y = 0;
    }
    const bool left = s.buttons & k_left, right = s.buttons & k_right;
    if (left && !adb_mouse_left) host_mouse_left_down();
    if (!left && adb_mouse_left) host_mouse_left_up();
    if (right && !adb_mouse_right) host_mouse_right_down();
    if (!right && adb_mouse_right) host_mouse_right_up();
}
