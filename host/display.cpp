// The display seam over Allegro. The machine draws into an 8-bit memory
// bitmap of the screen's size; each present blits only the rows it names to
// `screen` in one call: under X11 every drawing call on `screen` goes to the
// window at once, and every palette call converts the whole window again.
// Once the display is lost, the calls that would reach the X server
// (present, palette, text, the library's shut-down at close) do nothing: the
// library's thread that met the loss holds its lock for good.
#include "host/display.h"

#include <allegro.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host.h"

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

// The data file as the library reads it (compression undone), at most
// k_max_stream bytes; empty when the library cannot open it as one.
constexpr size_t k_max_stream = size_t(16) << 20;

std::vector<uint8_t> read_stream(const char* path) {
    std::vector<uint8_t> d;
    PACKFILE* f = pack_fopen(path, F_READ_PACKED);
    if (!f) return d;
    uint8_t block[4096];
    for (;;) {
        const long n = pack_fread(block, sizeof block, f);
        if (n <= 0) break;
        d.insert(d.end(), block, block + n);
        if (d.size() > k_max_stream) break;
    }
    pack_fclose(f);
    return d;
}

// Big-endian reading of the stream with a bound; `ok` falls at the end.
struct stream {
    const std::vector<uint8_t>& d;
    size_t at = 0;
    bool ok = true;
    uint32_t u32() {
        if (d.size() - at < 4) return ok = false, 0;
        const uint32_t v = uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
        at += 4;
        return v;
    }
    uint16_t u16() {
        if (d.size() - at < 2) return ok = false, 0;
        const uint16_t v = uint16_t(d[at] << 8 | d[at + 1]);
        at += 2;
        return v;
    }
    bool skip(uint32_t n) {
        if (d.size() - at < n) return ok = false;
        at += n;
        return true;
    }
};

// Whether an 8-bit run stream is sound (the reason is set when not): per
// row, runs of n > 0 pixels (n bytes follow) or of -n transparent pixels,
// ended by 0; nothing after the last row.
bool check_runs(int object, const uint8_t* p, const uint8_t* end, int w, int h) {
    for (int row = 0; row < h; row++) {
        int covered = 0;
        for (;;) {
            if (p >= end) {
                set_error("object %d: run stream ends in row %d", object, row);
                return false;
            }
            const int n = int8_t(*p++);
            if (n == 0) break;
            if (n < 0) {
                set_error("object %d: transparent run in row %d", object, row);
                return false;
            }
            if (n > end - p || covered + n > w) {
                set_error("object %d: row %d runs past its %d pixels", object, row, w);
                return false;
            }
            covered += n;
            p += n;
        }
        if (covered != w) {
            set_error("object %d: row %d covers %d of its %d pixels", object, row, covered, w);
            return false;
        }
    }
    if (p != end) {
        set_error("object %d: %d bytes after the last row", object, int(end - p));
        return false;
    }
    return true;
}

// Checks the whole file before the library loads it: the library's loader
// trusts the layout and crashes or frees twice on a file cut short or
// malformed. Every object's properties and chunk must be there, uncompressed
// on their own (the file as a whole may be); object 0 is plain data, so
// that no typed loader of the library sees it; objects 1-448 are RLE
// sprites of depth 8 of their block's size with sound run streams.
bool check_file(const std::vector<uint8_t>& d) {
    stream s{d};
    if (s.u32() != uint32_t(DAT_MAGIC)) {
        set_error("not an Allegro data file, or damaged");
        return false;
    }
    const uint32_t count = s.u32();
    if (!s.ok || count == 0 || count > 65536) {
        set_error("not an Allegro data file, or damaged");
        return false;
    }
    struct chunk { uint32_t type; size_t at, size; };
    std::vector<chunk> chunks;
    for (uint32_t n = 0; n < count; n++) {
        uint32_t type = s.u32();
        while (s.ok && type == uint32_t(DAT_PROPERTY)) {
            s.u32();
            s.skip(s.u32());
            type = s.u32();
        }
        const uint32_t packed = s.u32(), size = s.u32();
        if (!s.ok) {
            set_error("data file cut short in object %u", n);
            return false;
        }
        if (packed != size) {
            set_error("object %u is compressed on its own", n);
            return false;
        }
        chunks.push_back({type, s.at, size});
        if (!s.skip(size)) {
            set_error("data file cut short in object %u", n);
            return false;
        }
    }
    if (count != HOST_GLYPHS + 1) {
        set_error("%u objects, expected %d", count, HOST_GLYPHS + 1);
        return false;
    }
    if (chunks[0].type != uint32_t(DAT_DATA)) {
        set_error("object 0 is not plain data");
        return false;
    }
    for (int n = 1; n <= HOST_GLYPHS; n++) {
        const chunk& c = chunks[size_t(n)];
        if (c.type != uint32_t(DAT_RLE_SPRITE)) {
            set_error("object %d is not an RLE sprite", n);
            return false;
        }
        stream r{d, c.at};
        const int bits = int16_t(r.u16());
        const int w = r.u16(), h = r.u16();
        const uint32_t runs = r.u32();
        if (!r.ok || c.size < 10 || runs != c.size - 10) {
            set_error("object %d: sprite data of the wrong length", n);
            return false;
        }
        if (bits != 8) {
            set_error("object %d has depth %d, not 8", n, bits < 0 ? -bits : bits);
            return false;
        }
        if (w != host_glyph_width(n) || h != HOST_GLYPH_H) {
            set_error("object %d is %dx%d, not %dx%d", n, w, h, host_glyph_width(n), HOST_GLYPH_H);
            return false;
        }
        const uint8_t* p = d.data() + c.at + 10;
        if (!check_runs(n, p, p + runs, w, h)) return false;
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
    if (!host_display_lost()) allegro_exit();
}

uint8_t* host_display_pixels() { return canvas ? canvas->line[0] : nullptr; }
// A memory bitmap is one block, its rows one after the other.
int host_display_pitch() { return canvas && canvas->h > 1 ? int(canvas->line[1] - canvas->line[0]) : 0; }
int host_display_width() { return canvas ? canvas->w : 0; }
int host_display_height() { return canvas ? canvas->h : 0; }

void host_display_present(int first_row, int last_row) {
    if (!canvas || host_display_lost()) return;
    if (first_row < 0) first_row = 0;
    if (last_row >= canvas->h) last_row = canvas->h - 1;
    if (last_row < first_row) return;
    blit(canvas, screen, 0, first_row, 0, first_row, canvas->w, last_row - first_row + 1);
}

void host_display_set_palette(int first, int count, const host_rgb* colors) {
    if (first < 0 || count <= 0 || first + count > PAL_SIZE || host_display_lost()) return;
    for (int i = 0; i < count; i++) {
        palette[first + i].r = colors[i].r & 63;
        palette[first + i].g = colors[i].g & 63;
        palette[first + i].b = colors[i].b & 63;
    }
    set_palette_range(palette, first, first + count - 1, 0);
}

void host_display_text(int x, int y, const char* text, int color, int kind) {
    if (!canvas || host_display_lost()) return;
    if (kind == HOST_TEXT_PASSING) {
        textout_ex(screen, font, text, x, y, color, 0);
        return;
    }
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
    if (!check_file(read_stream(path))) return 1;
    // Kept as stored: the depth was checked on the file itself.
    const int conversion = get_color_conversion();
    set_color_conversion(COLORCONV_NONE);
    DATAFILE* d = load_datafile(path);
    set_color_conversion(conversion);
    // The file read twice must be the file checked.
    bool same = d != nullptr;
    for (int n = 0; same && n <= HOST_GLYPHS; n++) same = d[n].type != DAT_END;
    same = same && d[HOST_GLYPHS + 1].type == DAT_END;
    for (int n = 1; same && n <= HOST_GLYPHS; n++) {
        const RLE_SPRITE* s = static_cast<const RLE_SPRITE*>(d[n].dat);
        same = d[n].type == DAT_RLE_SPRITE && s->color_depth == 8 && s->w == host_glyph_width(n) &&
               s->h == HOST_GLYPH_H;
    }
    if (!same) {
        if (d) unload_datafile(d);
        set_error("not an Allegro data file, or damaged");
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
