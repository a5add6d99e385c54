// Host settings and the host services that the core and the devices use:
// data-file names, the millisecond clock, the hold on the quit signals, the
// start-up log and the core's argument list. No host library here: the
// machine links this alone.
#include "host/host.h"
#include "host/input.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

uint8_t host_ram_mb = 2;
uint8_t host_screen_mode = 2;
uint8_t host_vesa_af = 0;
char host_rom_name[6] = "QOR01";
char host_keymap_name[11] = "USA";
uint8_t host_status_line = 0;

char* host_argv[HOST_ARG_SLOTS];
char host_arg_text[HOST_ARG_SLOTS][HOST_ARG_LEN + 1];

char* host_data_path(const char* name) {
    static char buf[1024];
    if (name[0] == '.' || name[0] == '/') {
        if (std::strlen(name) >= sizeof buf) {
            std::printf("\n\nData file name too long (%zu characters, at most %zu): \"%.60s...\" !",
                        std::strlen(name), sizeof buf - 1, name);
            std::exit(1);
        }
        std::memcpy(buf, name, std::strlen(name) + 1);
        return buf;
    }
    const char* root = std::getenv("QOR_PATH");
    if (!root) {
        std::printf("\n\n%s environment variable not set !", "QOR_PATH");
        std::exit(1);
    }
    // A cut name would open some other file, so a root that leaves no room
    // for the name ends the start instead.
    int len = std::snprintf(buf, sizeof buf, "%s/%s", root, name);
    if (len < 0 || size_t(len) >= sizeof buf) {
        std::printf("\n\n%s environment variable too long: \"%s\" under it needs %d characters, at most %zu !",
                    "QOR_PATH", name, len, sizeof buf - 1);
        std::exit(1);
    }
    return buf;
}

int host_time_ms() {
    // Counted from the first reading, so the value stays far from the int
    // limit (24 days) and differences of two readings never overflow sooner.
    static const uint64_t start = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    }();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return int(uint32_t(ms - start));
}

namespace {
std::atomic<bool> display_lost{false};
}  // namespace

void host_set_display_lost() { display_lost.store(true); }
bool host_display_lost() { return display_lost.load(std::memory_order_relaxed); }

void host_exit() {
    if (host_display_lost()) {
        std::fflush(stdout);
        std::_Exit(1);
    }
    std::exit(0);
}

const int host_quit_signals[3] = {SIGINT, SIGTERM, SIGHUP};

void host_hold_quit_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : host_quit_signals) sigaddset(&set, sig);
    // The library threads block every signal of their own, so the held ones
    // stay pending until the process ends.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int host_open_log(const char* name) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    std::fflush(stdout);
    if (::dup2(fd, STDOUT_FILENO) < 0) {
        ::close(fd);
        return -1;
    }
    ::close(fd);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::cout.setf(std::ios::unitbuf);
    return 0;
}

int host_build_args(int sound, int ram_mb, const char* const paths[HOST_DRIVE_ROWS]) {
    int argc = 0;
    auto add = [&argc](const char* text) {
        std::snprintf(host_arg_text[argc], sizeof host_arg_text[argc], "%s", text);
        argc++;
    };
    add("qor");
    if (!sound) add("-nosound");
    add("-ram");
    std::snprintf(host_arg_text[argc++], sizeof host_arg_text[0], "%d", ram_mb);
    for (int row = 0; row < HOST_DRIVE_ROWS; row++) {
        if (!paths[row] || !paths[row][0]) continue;
        // A cut path would name some other file.
        if (std::strlen(paths[row]) > HOST_ARG_LEN) {
            std::printf("    - Drive row %d: path of %zu characters refused (at most %d)\n", row,
                        std::strlen(paths[row]), int(HOST_ARG_LEN));
            continue;
        }
        if (row < 2)
            std::snprintf(host_arg_text[argc++], sizeof host_arg_text[0], "-s5d%d", row + 1);
        else if (row < 4)
            std::snprintf(host_arg_text[argc++], sizeof host_arg_text[0], "-s6d%d", row - 1);
        else
            std::snprintf(host_arg_text[argc++], sizeof host_arg_text[0], "-smpt%d", row - 4);
        add(paths[row]);
    }
    for (int i = 0; i < HOST_ARG_SLOTS; i++) host_argv[i] = host_arg_text[i];
    return argc;
}
