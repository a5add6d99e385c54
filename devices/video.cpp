// Minimal module until its own device is built: it logs its headings
// and succeeds; its I/O handlers read 0 and ignore writes, except PAGE2 and
// HIRES, which the memory map needs.
#include "devices/video.h"

#include "core/mem.h"

#include <cstdio>

int vid_scan_line = 0;
int vid_vgc_int = 0;
int vid_page2 = 0;
int vid_hires = 0;
int vid_refresh_interval = 4;
uint8_t vid_status_color = 15;

int vid_init() {
    std::printf("\nInitializing emulator console\n");
    return 0;
}
void vid_reset() {}
void vid_shutdown() { std::printf("\nShutting down emulator console\n"); }
void vid_frame() {}
void vid_draw_status(const char*) {}
void vid_redraw_all() {}

int vid_rw_80col_off(int, int) { return 0; }
int vid_rw_80col_on(int, int) { return 0; }
int vid_rw_altchar_off(int, int) { return 0; }
int vid_rw_altchar_on(int, int) { return 0; }
int vid_rd_text(int, int) { return 0; }
int vid_rd_mixed(int, int) { return 0; }
int vid_rd_page2(int, int) { return vid_page2 ? 0x80 : 0; }
int vid_rd_hires(int, int) { return vid_hires ? 0x80 : 0; }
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
// With 80STORE on, PAGE2 picks main or aux for the display pages of bank
// $00, and HIRES decides whether hi-res page 1 is one of them.
int vid_rw_page2_off(int, int) {
    vid_page2 = 0;
    if (mem_80store) mem_map_display_pages();
    return 0;
}
int vid_rw_page2_on(int, int) {
    vid_page2 = 1;
    if (mem_80store) mem_map_display_pages();
    return 0;
}
int vid_rw_hires_off(int, int) {
    vid_hires = 0;
    if (mem_80store) mem_map_hires_pages();
    return 0;
}
int vid_rw_hires_on(int, int) {
    vid_hires = 1;
    if (mem_80store) mem_map_hires_pages();
    return 0;
}
int vid_rw_dhires_on(int, int) { return 0; }
int vid_rw_dhires_off(int, int) { return 0; }
