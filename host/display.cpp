// The display seam over Allegro. The machine draws into an 8-bit memory
// bitmap of the screen's size; each present blits only the rows it names to
// `screen` in one call: under X11 every drawing call on `screen` goes to the
// window at once, and every palette call converts the whole window again.
#include "host/display.h"

#include <allegro.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

BITMAP* canvas;
PALETTE palette;
DATAFILE* glyph_file;
char error_text[512];

void set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void set_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error_text, sizeof error_text, format, args);
    va_end(args);
}

// Whether the glyph's run stream is sound; when not, the reason is set.
// An 8-bit stream is, per row, runs of n > 0 pixels (n bytes follow) or of
// -n transparent pixels, ended by 0.
bool check_runs(int object, const RLE_SPRITE* s) {
    const signed char* p = s->dat;
    const signed char* end = s->dat + s->size;
    for (int row = 0; row < s->h; row++) {
        int covered = 0;
        for (;;) {
            if (p >= end) {
                set_error("object %d: run stream ends in row %d", object, row);
                return false;
            }
            const int n = *p++;
            if (n == 0) break;
            if (n < 0) {
                set_error("object %d: transparent run in row %d", object, row);
                return false;
            }
            if (n > end - p || covered + n > s->w) {
                set_error("object %d: row %d runs past its %d pixels", object, row, s->w);
                return false;
            }
            covered += n;
            p += n;
        }
        if (covered != s->w) {
            set_error("object %d: row %d covers %d of its %d pixels", object, row, covered, s->w);
            return false;
        }
    }
    if (p != end) {
        set_error("object %d: %d bytes after the last row", object, int(end - p));
        return false;
    }
    return true;
}

bool check_glyphs(DATAFILE* d) {
    int count = 0;
    while (d[count].type != DAT_END) count++;
    if (count != HOST_GLYPHS + 1) {
        set_error("%d objects, expected %d", count, HOST_GLYPHS + 1);
        return false;
    }
    for (int n = 1; n <= HOST_GLYPHS; n++) {
        if (d[n].type != DAT_RLE_SPRITE) {
            set_error("object %d is not an RLE sprite", n);
            return false;
        }
        const RLE_SPRITE* s = static_cast<const RLE_SPRITE*>(d[n].dat);
        if (s->color_depth != 8) {
            set_error("object %d has depth %d, not 8", n, s->color_depth);
            return false;
        }
        const int w = host_glyph_width(n);
        if (s->w != w || s->h != HOST_GLYPH_H) {
            set_error("object %d is %dx%d, not %dx%d", n, s->w, s->h, w, HOST_GLYPH_H);
            return false;
        }
        if (!check_runs(n, s)) return false;
    }
    return true;
}

}  // namespace

int host_display_open(int width, int height, int any_driver) {
    set_color_depth(8);
    if (set_gfx_mode(any_driver ? GFX_AUTODETECT : GFX_AUTODETECT_WINDOWED, width, height, 0, 0) != 0) {
        std::snprintf(error_text, sizeof error_text, "%s", allegro_error);
        return 1;
    }
    if (canvas) destroy_bitmap(canvas);
    canvas = create_bitmap_ex(8, width, height);
    if (!canvas) {
        set_error("no memory for a %dx%d bitmap", width, height);
        return 1;
    }
    clear_to_color(canvas, 0);
    return 0;
}

const char* host_display_error() { return error_text; }

void host_display_close() {
    if (glyph_file) unload_datafile(glyph_file);
    glyph_file = nullptr;
    if (canvas) destroy_bitmap(canvas);
    canvas = nullptr;
    allegro_exit();
}

uint8_t* host_display_pixels() { return canvas ? canvas->line[0] : nullptr; }
// A memory bitmap is one block, its rows one after the other.
int host_display_pitch() { return canvas && canvas->h > 1 ? int(canvas->line[1] - canvas->line[0]) : 0; }
int host_display_width() { return canvas ? canvas->w : 0; }
int host_display_height() { return canvas ? canvas->h : 0; }

void host_display_present(int first_row, int last_row) {
    if (!canvas) return;
    if (first_row < 0) first_row = 0;
    if (last_row >= canvas->h) last_row = canvas->h - 1;
    if (last_row < first_row) return;
    blit(canvas, screen, 0, first_row, 0, first_row, canvas->w, last_row - first_row + 1);
}

void host_display_set_palette(int first, int count, const host_rgb* colors) {
    if (first < 0 || count <= 0 || first + count > PAL_SIZE) return;
    for (int i = 0; i < count; i++) {
        palette[first + i].r = colors[i].r & 63;
        palette[first + i].g = colors[i].g & 63;
        palette[first + i].b = colors[i].b & 63;
    }
    set_palette_range(palette, first, first + count - 1, 0);
}

void host_display_text(int x, int y, const char* text, int color) {
    if (!canvas) return;
    textout_ex(canvas, font, text, x, y, color, 0);
    host_display_present(y, y + text_height(font) - 1);
}

int host_load_glyphs(const char* path, host_glyph_sink take) {
    if (FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
    } else {
        set_error("%s", std::strerror(errno));
        return 1;
    }
    // Kept as stored: a glyph of another depth is refused, not converted.
    const int conversion = get_color_conversion();
    set_color_conversion(COLORCONV_NONE);
    DATAFILE* d = load_datafile(path);
    set_color_conversion(conversion);
    if (!d) {
        set_error("not an Allegro data file, or damaged");
        return 1;
    }
    if (!check_glyphs(d)) {
        unload_datafile(d);
        return 1;
    }
    BITMAP* image = create_bitmap_ex(8, HOST_GLYPH_WIDE_W, HOST_GLYPH_H);
    if (!image) {
        unload_datafile(d);
        set_error("no memory for the glyph images");
        return 1;
    }
    for (int n = 1; n <= HOST_GLYPHS; n++) {
        const RLE_SPRITE* s = static_cast<const RLE_SPRITE*>(d[n].dat);
        clear_to_color(image, 0);
        draw_rle_sprite(image, s, 0, 0);
        take(n, host_image{s->w, s->h, int(image->line[1] - image->line[0]), image->line[0]});
    }
    destroy_bitmap(image);
    if (glyph_file) unload_datafile(glyph_file);
    glyph_file = d;
    return 0;
}
