// The Apple II graphics renderers: lo-res and double lo-res block by block,
// hi-res and double hi-res line by line, from banks $E0 (main) and $E1
// (auxiliary), each with the text rows of the mixed screen. Colours are the
// host entries 0-15 of the Apple palette.
#include <cstring>

#include "core/mem.h"
#include "devices/video.h"
#include "devices/video_internal.h"

namespace {

constexpr uint16_t hires_row(int y, int page) {
    return uint16_t(0x2000 * page + (y % 8) * 0x400 + ((y / 8) % 8) * 0x80 + (y / 64) * 0x28);
}

constexpr int k_bank_e1 = 256;       // dirty-word index of bank $E1's page 0
constexpr uint32_t k_aux = 0x10000;  // bank $E1 in slow RAM
constexpr int k_width = 560;
constexpr int k_block_h = 8;  // one lo-res block: half a text row of 16 display rows
constexpr uint8_t k_white = 15;

// Hi-res: the seven pixels of a byte, bit 0 first, as colour indexes in the
// first seven bytes (the eighth is 0). Row 0 and 1: the byte starts on an
// even or odd pixel, where a lit pixel is violet/blue or green/orange by
// bit 7; row 2: monochrome.
struct hires_table {
    uint64_t pixels[3][256];
};

constexpr hires_table make_hires_table() {
    hires_table t{};
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < 7; k++) {
            if (!((b >> k) & 1)) continue;
            const bool high = b & 0x80;
            const uint64_t even = high ? 6 : 3, odd = high ? 9 : 12;
            t.pixels[0][b] |= ((k & 1) ? odd : even) << (8 * k);
            t.pixels[1][b] |= ((k & 1) ? even : odd) << (8 * k);
            t.pixels[2][b] |= uint64_t(k_white) << (8 * k);
        }
    return t;
}
constexpr hires_table k_hires = make_hires_table();
static_assert(k_hires.pixels[0][0x01] == 3 && k_hires.pixels[1][0x81] == 9 && k_hires.pixels[0][0x02] == 12 << 8);

// A byte of 8 equal pixels, for block rows.
constexpr uint64_t k_ones = 0x0101010101010101ull;

inline void fill_block(uint8_t* dst, int pitch, int width, uint64_t pattern) {
    for (int y = 0; y < k_block_h; y++, dst += pitch) {
        if (width == 14) {
            std::memcpy(dst, &pattern, 8);
            std::memcpy(dst + 6, &pattern, 8);
        } else {
            std::memcpy(dst, &pattern, 4);
            std::memcpy(dst + 3, &pattern, 4);
        }
    }
}

// A lo-res byte as its two blocks: the low nibble above, the high below.
inline void draw_block_pair(uint8_t* cell, int pitch, int width, uint8_t b) {
    fill_block(cell, pitch, width, k_ones * (b & 15));
    fill_block(cell + k_block_h * pitch, pitch, width, k_ones * (b >> 4));
}

// The finished 560 pixels of scan line y into its two display rows.
inline void put_line(int line, const uint8_t* pixels) {
    uint8_t* row = vid_display.pixels + 2 * line * vid_display.pitch;
    std::memcpy(row, pixels, k_width);
    std::memcpy(row + vid_display.pitch, pixels, k_width);
    vid_note_rows(2 * line, 2 * line + 1);
}

// Whether any of the five 8-byte groups of a 40-byte line is marked.
inline bool line_marked(uint32_t word, int addr) {
    const int g = (addr & 0xFF) >> 3;
    return (word >> g) & 0x1F;
}

void clear_marks(int first_page, int pages, int bank) {
    for (int p = 0; p < pages; p++) mem_video_dirty[bank * k_bank_e1 + first_page + p] = 0;
}

void render_lores(const uint16_t* rows, void (*text40)(), void (*text80)(), int text_page) {
    const int last = vid_mixed ? 20 : 24;
    for (int r = 0; r < last; r++) vid_draw_lores_row(r, rows[r]);
    if (vid_mixed) (vid_80col ? text80 : text40)();
    clear_marks(text_page, 4, 0);
}

void render_dlores(const uint16_t* rows, void (*text80)(), int text_page) {
    const int last = vid_mixed ? 20 : 24;
    for (int r = 0; r < last; r++) vid_draw_dlores_row(r, rows[r]);
    if (vid_mixed) text80();
    clear_marks(text_page, 4, 1);
    clear_marks(text_page, 4, 0);
}

void render_hires(const uint16_t* lines, void (*text40)(), void (*text80)(), int first_page) {
    const int last = vid_mixed ? 160 : 192;
    for (int y = 0; y < last; y++) vid_draw_hires_line(y, lines[y]);
    if (vid_mixed) (vid_80col ? text80 : text40)();
    clear_marks(first_page, 32, 0);
}

void render_dhires(const uint16_t* lines, void (*text80)(), int first_page) {
    const int last = vid_mixed ? 160 : 192;
    for (int y = 0; y < last; y++) vid_draw_dhires_line(y, lines[y]);
    if (vid_mixed) text80();
    clear_marks(first_page, 32, 1);
    clear_marks(first_page, 32, 0);
}

}  // namespace

#define QOR_LINES8(p, y)                                                                                \
    hires_row(y, p), hires_row(y + 1, p), hires_row(y + 2, p), hires_row(y + 3, p), hires_row(y + 4, p), \
        hires_row(y + 5, p), hires_row(y + 6, p), hires_row(y + 7, p)
#define QOR_LINES64(p, y)                                                                                     \
    QOR_LINES8(p, y), QOR_LINES8(p, y + 8), QOR_LINES8(p, y + 16), QOR_LINES8(p, y + 24), QOR_LINES8(p, y + 32), \
        QOR_LINES8(p, y + 40), QOR_LINES8(p, y + 48), QOR_LINES8(p, y + 56)
const uint16_t vid_hires_rows1[192] = {QOR_LINES64(1, 0), QOR_LINES64(1, 64), QOR_LINES64(1, 128)};
const uint16_t vid_hires_rows2[192] = {QOR_LINES64(2, 0), QOR_LINES64(2, 64), QOR_LINES64(2, 128)};
#undef QOR_LINES64
#undef QOR_LINES8
static_assert(hires_row(1, 1) == 0x2400 && hires_row(8, 1) == 0x2080 && hires_row(64, 1) == 0x2028 &&
              hires_row(191, 2) == 0x5FD0);

// The 4-bit pattern rotated left by (phase + 1) mod 4 places.
const uint8_t vid_dhires_colors[4][16] = {
    {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15},
    {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
    {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
};

// The colour rules look at neighbours across byte boundaries, so a changed
// byte rebuilds its whole line. A run of lit pixels is white; a single gap
// between two lone pixels of one colour takes that colour.
void vid_draw_hires_line(int line, int addr) {
    if (!line_marked(mem_video_dirty[addr >> 8], addr)) return;
    const uint8_t* bytes = mem_slow_ram + addr;
    // Pixel x at px[x + 2], with two unlit pixels on either side.
    uint8_t px[2 + 280 + 8] = {};
    uint8_t out[k_width];
    if (vid_mono) {
        for (int i = 0; i < 40; i++) std::memcpy(px + 2 + 7 * i, &k_hires.pixels[2][bytes[i]], 8);
        for (int x = 0; x < 280; x++) out[2 * x] = out[2 * x + 1] = px[x + 2];
    } else {
        for (int i = 0; i < 40; i++) std::memcpy(px + 2 + 7 * i, &k_hires.pixels[i & 1][bytes[i]], 8);
        for (int x = 0; x < 280; x++) {
            const uint8_t ll = px[x], l = px[x + 1], c = px[x + 2], r = px[x + 3], rr = px[x + 4];
            uint8_t v;
            if (c)
                v = (l | r) ? k_white : c;
            else
                v = (l && l == r && !ll && !rr) ? l : 0;
            out[2 * x] = out[2 * x + 1] = v;
        }
    }
    put_line(line, out);
}

// Units of four bytes (aux, main, aux, main), seven pixels each; the last
// three pixels of a unit look into the first byte of the next.
void vid_draw_dhires_line(int line, int addr) {
    const int page = addr >> 8;
    if (!line_marked(mem_video_dirty[page] | mem_video_dirty[k_bank_e1 + page], addr)) return;
    const uint8_t* main = mem_slow_ram + addr;
    const uint8_t* aux = mem_slow_ram + k_aux + addr;
    uint8_t out[k_width];
    uint8_t* p = out;
    for (int u = 0; u < 20; u++) {
        const int i = 2 * u;
        uint64_t w = uint64_t(aux[i] & 0x7F) | uint64_t(main[i] & 0x7F) << 7 | uint64_t(aux[i + 1] & 0x7F) << 14 |
                     uint64_t(main[i + 1] & 0x7F) << 21;
        if (u < 19) w |= uint64_t(aux[i + 2]) << 28;
        if (vid_mono) {
            for (int j = 0; j < 28; j++) *p++ = uint8_t(((w >> j) & 1) * k_white);
        } else {
            for (int j = 0; j < 28; j++) *p++ = vid_dhires_colors[j & 3][(w >> j) & 15];
        }
    }
    put_line(line, out);
}

void vid_draw_lores_row(int row, int addr) {
    const uint32_t word = mem_video_dirty[addr >> 8];
    if (!word) return;
    const uint8_t* bytes = mem_slow_ram + addr;
    const int pitch = vid_display.pitch;
    uint8_t* cell = vid_display.pixels + row * 2 * k_block_h * pitch;
    bool drawn = false;
    for (int j = 0; j < 40; j++, cell += 14) {
        if (!(word & mem_dirty_mask[(addr + j) & 0xFF])) continue;
        draw_block_pair(cell, pitch, 14, bytes[j]);
        drawn = true;
    }
    if (drawn) vid_note_rows(row * 16, row * 16 + 15);
}

// The auxiliary byte is the left half of a column, the main byte the right.
void vid_draw_dlores_row(int row, int addr) {
    const uint32_t main_word = mem_video_dirty[addr >> 8];
    const uint32_t aux_word = mem_video_dirty[k_bank_e1 + (addr >> 8)];
    if (!(main_word | aux_word)) return;
    const uint8_t* main = mem_slow_ram + addr;
    const uint8_t* aux = mem_slow_ram + k_aux + addr;
    const int pitch = vid_display.pitch;
    uint8_t* cell = vid_display.pixels + row * 2 * k_block_h * pitch;
    bool drawn = false;
    for (int j = 0; j < 40; j++, cell += 14) {
        const uint32_t m = mem_dirty_mask[(addr + j) & 0xFF];
        if (main_word & m) {
            draw_block_pair(cell + 7, pitch, 7, main[j]);
            drawn = true;
        }
        if (aux_word & m) {
            draw_block_pair(cell, pitch, 7, aux[j]);
            drawn = true;
        }
    }
    if (drawn) vid_note_rows(row * 16, row * 16 + 15);
}

void vid_render_lores1() { render_lores(vid_text_rows1, vid_render_text40_page1, vid_render_text80_page1, 0x04); }
void vid_render_lores2() { render_lores(vid_text_rows2, vid_render_text40_page2, vid_render_text80_page2, 0x08); }
void vid_render_dlores1() { render_dlores(vid_text_rows1, vid_render_text80_page1, 0x04); }
void vid_render_dlores2() { render_dlores(vid_text_rows2, vid_render_text80_page2, 0x08); }
void vid_render_hires1() { render_hires(vid_hires_rows1, vid_render_text40_page1, vid_render_text80_page1, 0x20); }
void vid_render_hires2() { render_hires(vid_hires_rows2, vid_render_text40_page2, vid_render_text80_page2, 0x40); }
void vid_render_dhires1() { render_dhires(vid_hires_rows1, vid_render_text80_page1, 0x20); }
void vid_render_dhires2() { render_dhires(vid_hires_rows2, vid_render_text80_page2, 0x40); }
