// The display seam: the host's 256-colour screen as rows of 8-bit pixels,
// its palette, the status-row text and the glyph images of the data file.
// The video module draws through it; host/display.cpp implements it with
// Allegro, tests/support/fake_display.cpp with rows in memory.
#pragma once
#include <cstdint>

// A palette colour: red, green and blue of 6 bits each (0-63).
struct host_rgb {
    uint8_t r, g, b;
};

// A plain 8-bit image: row y starts at pixels + y * pitch.
struct host_image {
    int width, height, pitch;
    const uint8_t* pixels;
};

// Opens the screen at width x height, 256 colours: in a window, or with
// any_driver on whatever driver the library finds. Returns 0, or non-zero
// with the library's reason in host_display_error().
int host_display_open(int width, int height, int any_driver);
// The reason of the last failed open or glyph load.
const char* host_display_error();
// Frees the screen and the glyphs and shuts the graphics library down.
void host_display_close();

// The screen's pixels: row y of the screen starts at
// host_display_pixels() + y * host_display_pitch(). Null while no screen is
// open. Drawing here shows nothing until host_display_present.
uint8_t* host_display_pixels();
int host_display_pitch();
int host_display_width();
int host_display_height();
// Shows screen rows first to last (inclusive) as they now are.
void host_display_present(int first_row, int last_row);

// Sets palette entries first to first + count - 1 in one call.
void host_display_set_palette(int first, int count, const host_rgb* colors);

// Draws text with the library's 8-pixel font at (x, y) in colour `color` on
// colour 0, and shows the rows it covered. A HOST_TEXT_PASSING text goes on
// the window alone and the screen's rows keep their pixels, so the next
// present of its rows takes it away again.
enum { HOST_TEXT_KEPT, HOST_TEXT_PASSING };
void host_display_text(int x, int y, const char* text, int color, int kind = HOST_TEXT_KEPT);

// Loads the glyph data file at path and checks it: 449 objects, objects
// 1-448 RLE sprites of depth 8 whose size is their block's (14x16 for
// objects 1-96, 193-224 and 257-352, 7x16 for the others) and whose run
// stream covers each row exactly with no transparent run. On success hands
// each glyph, drawn as a plain image, to `take` (object number 1-448) and
// returns 0; otherwise returns non-zero with the reason in
// host_display_error(). The loaded file is kept until the next load or
// host_display_close.
using host_glyph_sink = void (*)(int object, const host_image& image);
int host_load_glyphs(const char* path, host_glyph_sink take);

enum {
    HOST_GLYPHS = 448,
    HOST_GLYPH_WIDE_W = 14,
    HOST_GLYPH_NARROW_W = 7,
    HOST_GLYPH_H = 16,
};
// The width a glyph object must have: wide for the 40-column blocks.
constexpr int host_glyph_width(int object) {
    return (object <= 96 || (object > 192 && object <= 224) || (object > 256 && object <= 352))
               ? HOST_GLYPH_WIDE_W
               : HOST_GLYPH_NARROW_W;
}
