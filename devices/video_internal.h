// What the video module's files share: the glyph images and tables, the row
// addresses, the band of display rows a redraw changed, and the marking of
// the whole display.
#pragma once
#include <cstdint>

#include "host/display.h"

// The glyph images of the data file, object 1-448 (object 0 unused), each
// row padded to 16 bytes so that a row is copied in two 8-byte moves.
constexpr int VID_GLYPH_PITCH = 16;
extern uint8_t vid_glyph_pixels[HOST_GLYPHS + 1][HOST_GLYPH_H][VID_GLYPH_PITCH];

// Glyph object per screen byte: 40 columns with ALTCHAR 0 and 1, 80 columns.
extern int vid_glyphs40[2][256];
extern int vid_glyphs80[256];

// The address of each text row of page 1 and page 2.
extern const uint16_t vid_text_rows1[24];
extern const uint16_t vid_text_rows2[24];

// The display rows (0 = the display's first) that the redraw in progress
// changed; first > last when none. vid_frame presents them.
extern int vid_band_first, vid_band_last;
inline void vid_note_rows(int first, int last) {
    if (first < vid_band_first) vid_band_first = first;
    if (last > vid_band_last) vid_band_last = last;
}

// Draw the changed characters of one text row (0-23) at a row address of
// banks $E0/$E1, and note its display rows in the band.
void vid_draw_text40_row(int row, int addr);
void vid_draw_text80_row(int row, int addr);

// True while the host screen is open.
extern int vid_screen_open;

// Fills the screen around the display with the border colour again.
void vid_refill_border();

// All 512 dirty words of banks $E0 and $E1 set: the next redraw draws all.
void vid_mark_all();
// The renderer of each mode 0-12.
extern void (*const vid_renderers[13])();

// The graphics renderers (video_lores.cpp): the address of each hi-res scan
// line of page 1 and page 2, the double hi-res colour of a 4-bit pattern at
// each pixel phase, and one line or row drawn from banks $E0/$E1.
extern const uint16_t vid_hires_rows1[192];
extern const uint16_t vid_hires_rows2[192];
extern const uint8_t vid_dhires_colors[4][16];
void vid_draw_hires_line(int line, int addr);
void vid_draw_dhires_line(int line, int addr);
void vid_draw_lores_row(int row, int addr);
void vid_draw_dlores_row(int row, int addr);

// Super hi-res (video_shr.cpp): sets the host entries whose colour words
// changed, in one palette call.
void vid_load_shr_palette();
