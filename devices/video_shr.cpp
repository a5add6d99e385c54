// The super hi-res renderer: 200 lines of 160 bytes in bank $E1, each line
// in 320 or 640 mode with one of sixteen palettes, all sixteen palettes in
// the 256 host entries, so that a colour word written shows at once without
// drawing a pixel.
#include <bit>
#include <cstring>

#include "core/mem.h"
#include "devices/video.h"
#include "devices/video_internal.h"

namespace {

constexpr int k_bank_e1 = 256;  // dirty-word index of bank $E1's page 0
// Offsets into bank $E1: the pixel bytes, the scan-line control bytes, the
// colour words.
constexpr uint32_t k_pixels = 0x2000, k_scbs = 0x9D00, k_colors = 0x9E00;
constexpr int k_lines = 200, k_line_bytes = 160;
constexpr uint8_t k_scb_640 = 0x80, k_scb_fill = 0x20, k_scb_palette = 0x0F;

// The host colours as last set from the colour words.
host_rgb staging[256];

// The four pixels of a byte in display order (leftmost first), as the word
// that a copy of those bytes makes, for palette 0; palette p adds 16p to
// each byte, which never carries.
struct shr_tables {
    uint32_t mode640[256];
    uint32_t mode320[256];
};

constexpr uint32_t quad(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    // The word whose bytes in memory are a, b, c, d on this host.
    if constexpr (std::endian::native == std::endian::little)
        return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
    else
        return uint32_t(d) | uint32_t(c) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// 640 mode: pixel k (bits 7-6 first) takes colours 8-11, 12-15, 0-3, 4-7 of
// its palette, as the hardware does.
constexpr uint8_t color640(int b, int k) { return uint8_t(4 * ((k + 2) & 3) + ((b >> (6 - 2 * k)) & 3)); }

constexpr shr_tables make_tables() {
    shr_tables t{};
    for (int b = 0; b < 256; b++) {
        t.mode640[b] = quad(color640(b, 0), color640(b, 1), color640(b, 2), color640(b, 3));
        t.mode320[b] = quad(uint8_t(b >> 4), uint8_t(b >> 4), uint8_t(b & 15), uint8_t(b & 15));
    }
    return t;
}
constexpr shr_tables k_tables = make_tables();
static_assert(k_tables.mode640[0x1B] == quad(8, 13, 2, 7));

constexpr uint32_t k_palette_step = 0x10101010;

// A 4-bit component widened to 6 bits so that 15 is full intensity.
constexpr uint8_t widen(int c) { return uint8_t((c << 2) | (c >> 2)); }
static_assert(widen(15) == 63 && widen(0) == 0 && widen(8) == 34);

inline void put4(uint8_t* row0, uint8_t* row1, uint32_t colors) {
    std::memcpy(row0, &colors, 4);
    std::memcpy(row1, &colors, 4);
}

// A fill line, drawn whole: a pixel value 0 repeats the value before it.
void draw_fill_line(const uint8_t* bytes, uint8_t* row0, uint8_t* row1, uint8_t palette, int& v) {
    const uint8_t base = uint8_t(16 * palette);
    for (int x = 0; x < k_line_bytes; x++) {
        int left = bytes[x] >> 4, right = bytes[x] & 15;
        if (!left) left = v;
        if (!right) right = left;
        v = right;
        const uint8_t l = uint8_t(base + left), r = uint8_t(base + right);
        put4(row0 + 4 * x, row1 + 4 * x, quad(l, l, r, r));
    }
}

}  // namespace

// Only the colour words whose groups are marked changed; the entries between
// the lowest and the highest of them go in one palette call, as every call
// converts the whole window again on X11.
void vid_load_shr_palette() {
    uint32_t* words = mem_video_dirty + k_bank_e1 + (k_colors >> 8);
    const uint64_t marks = uint64_t(words[0]) | uint64_t(words[1]) << 32;
    words[0] = words[1] = 0;
    if (!marks) return;
    // Each 8-byte group holds four colour words.
    const int lo = 4 * std::countr_zero(marks), hi = 4 * (63 - std::countl_zero(marks)) + 3;
    const uint8_t* ram = mem_slow_ram + 0x10000 + k_colors;
    for (int c = lo; c <= hi; c++) {
        const uint8_t gb = ram[2 * c], r = ram[2 * c + 1];
        staging[c] = host_rgb{widen(r & 15), widen(gb >> 4), widen(gb & 15)};
    }
    if (vid_screen_open) host_display_set_palette(lo, hi - lo + 1, staging + lo);
}

// The fill value carries from line to line as a full redraw leaves it: a
// 320-mode line ends with its last pixel however few of its bytes were
// drawn, a 640-mode line leaves it.
void vid_render_shr() {
    vid_load_shr_palette();
    const uint32_t* dirty = mem_video_dirty + k_bank_e1;
    const uint8_t* ram = mem_slow_ram + 0x10000;
    const uint32_t scb_marks = dirty[k_scbs >> 8];
    const int pitch = vid_display.pitch;
    int v = 0;
    for (int y = 0; y < k_lines; y++) {
        const uint8_t scb = ram[k_scbs + y];
        const uint8_t palette = scb & k_scb_palette;
        const bool mode640 = scb & k_scb_640;
        const uint32_t line = k_pixels + uint32_t(k_line_bytes * y);
        const uint8_t* bytes = ram + line;
        uint8_t* row0 = vid_display.pixels + 2 * y * pitch;
        uint8_t* row1 = row0 + pitch;
        if (!mode640 && (scb & k_scb_fill)) {
            draw_fill_line(bytes, row0, row1, palette, v);
            vid_note_rows(2 * y, 2 * y + 1);
            continue;
        }
        const bool whole = (scb_marks & mem_dirty_mask[y]) || (scb & k_scb_fill);
        const uint32_t* table = mode640 ? k_tables.mode640 : k_tables.mode320;
        const uint32_t add = k_palette_step * palette;
        bool drawn = false;
        // A line starts on a group, so it is 20 whole groups.
        for (int g = 0; g < k_line_bytes / 8; g++) {
            const uint32_t a = line + uint32_t(8 * g);
            if (!whole && !(dirty[a >> 8] & mem_dirty_mask[a & 0xFF])) continue;
            for (int x = 8 * g; x < 8 * g + 8; x++) put4(row0 + 4 * x, row1 + 4 * x, table[bytes[x]] + add);
            drawn = true;
        }
        if (drawn) vid_note_rows(2 * y, 2 * y + 1);
        if (!mode640) v = bytes[k_line_bytes - 1] & 15;
    }
    for (int page = k_pixels >> 8; page <= int(k_scbs >> 8); page++) mem_video_dirty[k_bank_e1 + page] = 0;
}
