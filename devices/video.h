// Video output: host screen, palette, status line, soft switches and renderers.
#pragma once
#include <cstdint>

extern int vid_scan_line;
extern int vid_vgc_int;
extern int vid_page2;
extern int vid_hires;
extern int vid_refresh_interval;  // the front-end's settings and its F9 hot key
// The colour of the status line's text.
extern uint8_t vid_status_color;

int vid_init();
void vid_reset();
void vid_shutdown();
void vid_frame();
void vid_draw_status(const char* text);
// The next redraw draws the whole display: the front-end calls it after its
// own texts or dialogs have drawn over the screen.
void vid_redraw_all();

int vid_rw_80col_off(int, int);
int vid_rw_80col_on(int, int);
int vid_rw_altchar_off(int, int);
int vid_rw_altchar_on(int, int);
int vid_rd_text(int, int);
int vid_rd_mixed(int, int);
int vid_rd_page2(int, int);
int vid_rd_hires(int, int);
int vid_rd_altchar(int, int);
int vid_rd_80col(int, int);
int vid_rd_text_colors(int, int);
int vid_wr_text_colors(int, int);
int vid_rd_vgc_int(int, int);
int vid_wr_vgc_int(int, int);
int vid_rd_newvideo(int, int);
int vid_wr_newvideo(int, int);
int vid_rd_vert_count(int, int);
int vid_rd_horiz_count(int, int);
int vid_wr_clear_vgc_int(int, int);
int vid_rw_text_off(int, int);
int vid_rw_text_on(int, int);
int vid_rw_mixed_off(int, int);
int vid_rw_mixed_on(int, int);
int vid_rw_page2_off(int, int);
int vid_rw_page2_on(int, int);
int vid_rw_hires_off(int, int);
int vid_rw_hires_on(int, int);
int vid_rw_dhires_on(int, int);
int vid_rw_dhires_off(int, int);
