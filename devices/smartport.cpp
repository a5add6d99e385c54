// Minimal module until its own device is built: it logs its headings
// and succeeds; its I/O handlers read 0 and ignore writes.
#include "devices/smartport.h"

#include <cstdio>

uint8_t smpt_firmware_page[256];

int smpt_init() {
    std::printf("\nInitializing SmartPort emulation\n");
    return 0;
}
void smpt_reset() {}
void smpt_shutdown() { std::printf("\nShutting down SmartPort emulation\n"); }
void smpt_frame() {}
int smpt_mount(int, const char*) { return -1; }
void smpt_prodos_call() {}
void smpt_dispatch() {}
