// The quit signals: only the core's lock-free flag is set in the handler.
#include "host/quit_signals.h"

#include <csignal>

#include "core/core.h"

namespace {

void on_quit_signal(int) { core_request_quit(); }

}  // namespace

void host_install_quit_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}
