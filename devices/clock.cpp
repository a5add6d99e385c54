// Minimal module until its own device is built: it logs its headings
// and succeeds; its I/O handlers read 0 and ignore writes, except the
// border colour in the low nibble of $C034.
#include "devices/clock.h"

#include "devices/video.h"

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
int clk_rd_control(int, int) { return vid_get_border_color() & 0x0F; }
int clk_wr_control(int value, int) {
    vid_set_border_color(uint8_t(value & 0x0F));
    return 0;
}
