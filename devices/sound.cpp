// Minimal module until its own device is built: it logs its headings
// and succeeds; its I/O handlers read 0 and ignore writes.
#include "devices/sound.h"

#include <cstdio>

int snd_enabled = 1;

int snd_init() {
    std::printf("\nInitializing sound system\n");
    if (!snd_enabled) std::printf("    - SOUND OUTPUT DISABLED.\n");
    return 0;
}
void snd_reset() {}
void snd_shutdown() { std::printf("\nShutting down sound system\n"); }
void snd_tick() {}

int snd_rw_speaker(int, int) { return 0; }
int snd_rd_control(int, int) { return 0; }
int snd_wr_control(int, int) { return 0; }
int snd_rd_data(int, int) { return 0; }
int snd_wr_data(int, int) { return 0; }
int snd_rd_addr_lo(int, int) { return 0; }
int snd_wr_addr_lo(int, int) { return 0; }
int snd_rd_addr_hi(int, int) { return 0; }
int snd_wr_addr_hi(int, int) { return 0; }
