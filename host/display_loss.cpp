// The loss of the display. Xlib calls its I/O error handler on whichever
// thread met the broken connection, keeps the display locked for that
// thread, and ends the process when the handler returns, so the handler
// never returns. Allegro's input thread polls the connection while it holds
// the library's display lock, and keeps that lock for good once it is in
// the handler: a main thread that waits for the lock then never gets free.
#include "host/display_loss.h"

#include <X11/Xlib.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/core.h"
#include "host/host.h"

namespace {

pthread_t main_thread;

// Far longer than a frame: a main thread that has not begun the quit chain
// by then is waiting for the library's display lock.
constexpr int k_frame_wait_ms = 2000;
// Far longer than the steps that save take: a chain begun before the loss
// that has not ended by then is stuck in the library's shut-down, which
// comes after them.
constexpr int k_chain_wait_ms = 5000;

[[noreturn]] void wait_for_ever() {
    for (;;) ::pause();
}

// Whether `done` came to hold within `ms`.
bool wait_until(bool (*done)(), int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

int on_io_error(Display*) {
    static std::atomic<bool> met{false};
    // A second thread meeting the loss leaves it to the first.
    if (met.exchange(true)) wait_for_ever();
    const bool quitting = core_quit_begun();
    host_set_display_lost();
    std::printf("Display lost: the connection to the X server broke\n");
    const bool on_main = pthread_equal(pthread_self(), main_thread) != 0;
    if (quitting) {
        // A chain begun before the loss: its steps that save come before the
        // library's shut-down, the one step that reaches the display, which
        // met the loss here or may now wait for ever. The chain has its time.
        if (!on_main) std::this_thread::sleep_for(std::chrono::milliseconds(k_chain_wait_ms));
        host_exit();
    }
    if (on_main) core_quit();
    // Allegro's thread: the main thread runs the chain at its next frame
    // end, or this thread does once the main thread is seen to be stuck.
    core_request_quit();
    if (!wait_until(core_quit_begun, k_frame_wait_ms)) core_quit();
    wait_for_ever();
}

}  // namespace

void host_watch_display_loss() {
    main_thread = pthread_self();
    XSetIOErrorHandler(on_io_error);
}
