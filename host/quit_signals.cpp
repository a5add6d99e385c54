// The quit signals: only the core's lock-free flag is set in the handler.
#include "host/quit_signals.h"

#include <csignal>

#include "core/core.h"
#include "host/host.h"

namespace {

void on_quit_signal(int) { core_request_quit(); }

}  // namespace

void host_install_quit_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESETHAND: a second signal before the quit begins must not take
    // the default action and end the process with nothing saved.
    sa.sa_flags = SA_RESTART;
    for (int sig : host_quit_signals) {
        struct sigaction old = {};
        if (sig == SIGHUP && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}
