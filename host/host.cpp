/*
 * Holds the host settings with their start values and gives the rest of the program data-file
 * paths, a millisecond clock and the exit call.
 */
#include "host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

uint8_t host_ram_mb = 2;
uint8_t host_screen_mode = 2;
uint8_t host_vesa_af = 0;
char host_rom_name[6] = "QOR01";
char host_keymap_name[11] = "USA";

char* host_data_path(const char* name) {
    static char buf[1024];
    if (name[0] == '.' || name[0] == '/') {
        std::snprintf(buf, sizeof buf, "%s", name);
        return buf;
    }
    const char* root = std::getenv("QOR_PATH");
    if (!root) {
        std::printf("\n\n%s environment variable not set !", "QOR_PATH");
        std::exit(1);
    }
    std::snprintf(buf, sizeof buf, "%s/%s", root, name);
    return buf;
}

int host_time_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept, so the value turns negative after 2^31 ms, about 24.8 days of
    // clock time.
    return int(uint32_t(ms));
}

void host_exit() { std::exit(0); }
