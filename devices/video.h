// Video output: the host screen, palette and status line (video.cpp), the
// video soft switches and the choice of mode (video_switches.cpp), the text
// renderers and their glyph tables (video_text.cpp), lo-res and hi-res
// (video_lores.cpp), super hi-res (video_shr.cpp). It draws through the
// display seam (host/display.h); with no screen open it keeps its switches
// and draws nothing.
#pragma once
#include <cstdint>

// $C023 status bits: a video interrupt is pending, the one-second one, the
// scan-line one. The core's timing sets them, $C032 clears them.
enum : int {
    VID_VGC_PENDING = 0x80,
    VID_VGC_SECOND = 0x40,
    VID_VGC_SCANLINE = 0x20,
};
// The super hi-res scan-line control bytes, $E1/9D00, as an offset into slow
// RAM; an SCB with this bit asks for a scan-line interrupt.
constexpr uint32_t VID_SCB_OFFSET = 0x19D00;
constexpr uint8_t VID_SCB_INTERRUPT = 0x40;

// The switches (written by this module's handlers and vid_reset; PAGE2 also
// by the memory map's state register; read by the memory map and renderers).
extern int vid_text, vid_mixed, vid_page2, vid_hires, vid_80col, vid_altchar, vid_dhires;
extern int vid_shr, vid_linear, vid_mono;
// Written by the core's timing (the pending bits, the scan line) and here.
extern int vid_vgc_int;
extern int vid_scan_line;
// Colour indexes 0-15: $C034 border (through the clock), $C022 text colours.
extern int vid_border_color, vid_text_bg, vid_text_fg;
// Frames between redraws (the front-end's configuration and hot keys).
extern int vid_refresh_interval;
extern int vid_frame_count;
// The current mode 0-12 (-1 forces a full reselection) and its renderer.
extern int vid_mode;
extern void (*vid_renderer)();
// Colours of the front-end's file selector (file exchange).
extern uint8_t vid_status_color, vid_dialog_bg;

// The display inside the screen's rows: 560x384 for the Apple II modes,
// 640x400 for super hi-res, centred. pixels is null while there is none.
struct vid_area {
    uint8_t* pixels;  // the display's top-left pixel
    int pitch;        // bytes from one screen row to the next
    int x, y, width, height;
};
extern vid_area vid_display;

int vid_init();
void vid_reset();
void vid_shutdown();
void vid_frame();
void vid_draw_status(const char* text);

int vid_open_screen();
void vid_close_screen();
void vid_make_display(int width, int height);
void vid_set_palette();
void vid_update_text_colors();
void vid_update_border();
uint8_t vid_get_border_color();
void vid_set_border_color(uint8_t value);
void vid_select_mode();
// Makes the next redraw draw everything; the front-end calls it after its
// own texts or dialogs drew over the screen.
void vid_redraw_all();

// The glyph data file, under the data directory.
constexpr char VID_GLYPH_FILE[] = "VAZODE/VAZODE.DAT";
// Loads the glyph data file at path and builds the text tables from it: 0
// when its glyphs were taken; otherwise non-zero with the reason in
// host_display_error(), and the glyphs in use stay.
int vid_load_glyphs(const char* path);

// Text renderers (modes 0-3, and rows 20-23 of the mixed graphics modes).
void vid_build_glyph_tables();
void vid_render_text40_page1();
void vid_render_text40_page2();
void vid_render_text80_page1();
void vid_render_text80_page2();
// Graphics renderers: lo-res, double lo-res, hi-res, double hi-res (modes
// 4-11, page 1 and page 2, the mixed rows by the text renderers) and super
// hi-res (mode 12).
void vid_render_lores1();
void vid_render_lores2();
void vid_render_dlores1();
void vid_render_dlores2();
void vid_render_hires1();
void vid_render_hires2();
void vid_render_dhires1();
void vid_render_dhires2();
void vid_render_shr();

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
