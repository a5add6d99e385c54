// The display seam without a window: rows in memory, recorded calls, and a
// glyph loader that reads the built data file itself (uncompressed Allegro
// data file: "slh." "ALL." count, then per object its properties, type,
// sizes and data) so that headless tests draw the real glyphs.
#include "tests/support/fake_display.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qor_test {

// The host_display_* functions below all work on this one object, and a test reads or changes the
// same one, so a value such as failing_opens takes effect at the next open. The function-local
// static is built on the first call, whichever side makes it.
fake_display_state& fake_display() {
    static fake_display_state state;
    return state;
}

// Assigning over the object keeps its address, so a reference taken earlier stays valid; a pointer
// into rows does not.
void fake_display_reset() { fake_display() = fake_display_state{}; }

}  // namespace qor_test

using qor_test::fake_display;

namespace {

char error_text[256];

// A big-endian cursor. A read past the end returns 0, stays in place and clears ok, which nothing
// sets again, so a caller can make several reads and test ok once.
struct reader {
    const std::vector<uint8_t>& d;
    size_t at = 0;
    bool ok = true;
    uint32_t u32() {
        if (at + 4 > d.size()) return ok = false, 0;
        uint32_t v = uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
        at += 4;
        return v;
    }
    uint16_t u16() {
        if (at + 2 > d.size()) return ok = false, 0;
        uint16_t v = uint16_t(d[at] << 8 | d[at + 1]);
        at += 2;
        return v;
    }
    // Comparing with the bytes that are left keeps a huge n from wrapping the sum; this relies on
    // at never passing d.size().
    void skip(size_t n) {
        if (n > d.size() - at) ok = false, at = d.size();
        else at += n;
    }
};

// The array length admits exactly four characters and the terminator: id("RLE ") is 0x524C4520.
constexpr uint32_t id(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

int fail(const char* why) {
    std::snprintf(error_text, sizeof error_text, "%s", why);
    return 1;
}

}  // namespace

int host_display_open(int width, int height, int any_driver) {
    auto& f = fake_display();
    // Recorded before the failure check, so failed opens count too: with failing_opens at 2, three
    // calls leave three entries and only the third opens.
    f.open_calls.push_back(any_driver);
    if (f.failing_opens > 0) {
        f.failing_opens--;
        std::snprintf(error_text, sizeof error_text, any_driver ? "fake: no driver for %dx%d" : "fake: no window of %dx%d",
                      width, height);
        return 1;
    }
    f.width = width;
    f.height = height;
    f.open = 1;
    f.rows.assign(size_t(width) * size_t(height), 0);
    return 0;
}

const char* host_display_error() { return error_text; }

void host_display_close() {
    auto& f = fake_display();
    f.open = 0;
    f.closes++;
    f.rows.clear();
}

// The open flag decides, since close leaves width and height as they were. The pointer holds until
// the next open, close or reset.
uint8_t* host_display_pixels() { return fake_display().open ? fake_display().rows.data() : nullptr; }
int host_display_pitch() { return fake_display().width; }
int host_display_width() { return fake_display().width; }
int host_display_height() { return fake_display().height; }

void host_display_present(int first_row, int last_row) { fake_display().presents.emplace_back(first_row, last_row); }

void host_display_set_palette(int first, int count, const host_rgb* colors) {
    auto& f = fake_display();
    f.palette_calls.push_back({first, std::vector<host_rgb>(colors, colors + count)});
    // The call is recorded whole, but the palette stops at 256: ten colours from 250 on store only
    // 250 to 255.
    for (int i = 0; i < count && first + i < 256; i++) f.palette[first + i] = colors[i];
}

void host_display_text(int x, int y, const char* text, int color, int kind) {
    fake_display().texts.push_back({x, y, color, text, kind});
}

int host_load_glyphs(const char* path, host_glyph_sink take) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open the file");
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    reader r{d};
    if (r.u32() != id("slh.") || r.u32() != id("ALL.")) return fail("not an uncompressed data file");
    const uint32_t count = r.u32();
    // Object 0 is skipped below, so object n is glyph n and the count is one more than the glyphs.
    if (!r.ok || count != HOST_GLYPHS + 1) return fail("wrong object count");
    std::vector<uint8_t> image(size_t(HOST_GLYPH_WIDE_W) * HOST_GLYPH_H);
    for (uint32_t n = 0; n < count; n++) {
        uint32_t type = r.u32();
        // The four bytes after the tag are dropped, then comes the length of the data to skip. At
        // the end of the input u32 gives 0, which ends the loop.
        while (r.ok && type == id("prop")) {
            r.u32();
            r.skip(r.u32());
            type = r.u32();
        }
        const uint32_t size = r.u32();
        r.u32();
        if (!r.ok) return fail("truncated");
        const size_t end = r.at + size;
        if (n == 0) {
            r.skip(size);
            continue;
        }
        if (type != id("RLE ")) return fail("not an RLE sprite");
        const int bits = int16_t(r.u16());
        const int w = r.u16(), h = r.u16();
        const uint32_t runs = r.u32();
        // The runs must end exactly where the object does, and inside the file; the loop below
        // indexes d directly and relies on it.
        if (!r.ok || bits != 8 || w != host_glyph_width(int(n)) || h != HOST_GLYPH_H || r.at + runs != end ||
            end > d.size())
            return fail("bad glyph header");
        for (int y = 0; y < h; y++) {
            int x = 0;
            for (;;) {
                if (r.at >= end) return fail("run stream ends early");
                const int run = int8_t(d[r.at++]);
                if (run == 0) break;
                // The first limit keeps the copy inside its row, the second inside the object.
                // Negative runs are refused, so each row consists of copied pixels only.
                if (run < 0 || x + run > w || size_t(run) > end - r.at) return fail("bad run");
                std::memcpy(&image[size_t(y * w + x)], &d[r.at], size_t(run));
                r.at += size_t(run);
                x += run;
            }
            // A full row also means that no pixel of the previous glyph is left in the shared
            // buffer.
            if (x != w) return fail("row not covered");
        }
        r.at = end;
        // The image points into the buffer that the next glyph overwrites. Glyphs are handed over
        // one by one, so a failure later in the file comes after earlier ones were taken.
        take(int(n), host_image{w, h, w, image.data()});
    }
    return 0;
}
