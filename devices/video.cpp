// Minimal module until its own device is built: it logs its headings
// and succeeds; its I/O handlers read 0 and ignore writes.
#include "devices/video.h"

#include <cstdio>

int vid_scan_line = 0;
int vid_vgc_int = 0;
int vid_page2 = 0;
int vid_hires = 0;
int vid_refresh_interval = 4;

int vid_init() {
    std::printf("\nInitializing emulator console\n");
    return 0;
}
void vid_reset() {}
void vid_shutdown() { std::printf("\nShutting down emulator console\n"); }
void vid_frame() {}
void vid_draw_status(const char*) {}

int vid_rw_80col_off(int, int) { return 0; }
int vid_rw_80col_on(int, int) { return 0; }
int vid_rw_altchar_off(int, int) { return 0; }
int vid_rw_altchar_on(int, int) { return 0; }
int vid_rd_text(int, int) { return 0; }
int vid_rd_mixed(int, int) { return 0; }
int vid_rd_page2(int, int) { return 0; }
int vid_rd_hires(int, int) { return 0; }
int vid_rd_altchar(int, int) { return 0; }
int vid_rd_80col(int, int) { return 0; }
int vid_rd_text_colors(int, int) { return 0; }
int vid_wr_text_colors(int, int) { return 0; }
int vid_rd_vgc_int(int, int) { return 0; }
int vid_wr_vgc_int(int, int) { return 0; }
int vid_rd_newvideo(int, int) { return 0; }
int vid_wr_newvideo(int, int) { return 0; }
int vid_rd_vert_count(int, int) { return 0; }
int vid_rd_horiz_count(int, int) { return 0; }
int vid_wr_clear_vgc_int(int, int) { return 0; }
int vid_rw_text_off(int, int) { return 0; }
int vid_rw_text_on(int, int) { return 0; }
int vid_rw_mixed_off(int, int) { return 0; }
int vid_rw_mixed_on(int, int) { return 0; }
int vid_rw_page2_off(int, int) { return 0; }
int vid_rw_page2_on(int, int) { return 0; }
int vid_rw_hires_off(int, int) { return 0; }
int vid_rw_hires_on(int, int) { return 0; }
int vid_rw_dhires_on(int, int) { return 0; }
int vid_rw_dhires_off(int, int) { return 0; }
