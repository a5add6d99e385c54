// Minimal module until its own device is built: it logs its headings
// and succeeds; its I/O handlers read 0 and ignore writes.
#include "devices/clock.h"

#include <cstdio>

int clk_init() {
    std::printf("\nInitialzing clock and battery RAM\n");
    return 0;
}
void clk_reset() {}
void clk_shutdown() { std::printf("\nShutting down the clock and battery RAM\n"); }
void clk_frame() {}

int clk_rd_data(int, int) { return 0; }
int clk_wr_data(int, int) { return 0; }
int clk_rd_control(int, int) { return 0; }
int clk_wr_control(int, int) { return 0; }
