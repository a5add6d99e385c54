// The text renderers: 40- and 80-column text and the text rows of the mixed
// graphics screens, drawn from banks $E0 (main) and $E1 (auxiliary) one
// changed character at a time, each glyph copied from the data file's image.
#include <cstring>

#include "core/mem.h"
#include "devices/video.h"
#include "devices/video_internal.h"

int vid_glyphs40[2][256];
int vid_glyphs80[256];

namespace {

constexpr uint16_t text_row(int row, int page) {
    return uint16_t(0x400 * page + (row % 8) * 0x80 + (row / 8) * 0x28);
}

constexpr int k_cell_h = 16;
constexpr int k_cell_w = 14;
constexpr int k_bank_e1 = 256;      // dirty-word index of bank $E1's page 0
constexpr uint32_t k_aux = 0x10000;  // bank $E1 in slow RAM

// Objects of the data file's six blocks.
constexpr int k_inverse_wide = 1, k_inverse_narrow = 97, k_mouse_wide = 193, k_mouse_narrow = 225,
              k_normal_wide = 257, k_normal_narrow = 353;

// Fills table[first..first+count-1] with object, object + 1, ...
void fill(int* table, int first, int count, int object) {
    for (int i = 0; i < count; i++) table[first + i] = object + i;
}

// A glyph row is copied as two 8-byte moves that overlap (14 = 8 + 6, 7 = 4 + 3).
inline void draw_wide(uint8_t* dst, int pitch, int object) {
    const auto& g = vid_glyph_pixels[object];
    for (int y = 0; y < k_cell_h; y++, dst += pitch) {
        std::memcpy(dst, g[y], 8);
        std::memcpy(dst + 6, g[y] + 6, 8);
    }
}

inline void draw_narrow(uint8_t* dst, int pitch, int object) {
    const auto& g = vid_glyph_pixels[object];
    for (int y = 0; y < k_cell_h; y++, dst += pitch) {
        std::memcpy(dst, g[y], 4);
        std::memcpy(dst + 3, g[y] + 3, 4);
    }
}

// Rows 0-23 in a text mode, rows 20-23 under a mixed graphics screen.
int first_row() { return vid_text ? 0 : 20; }

void clear_marks(int first_page, int bank) {
    for (int p = 0; p < 4; p++) mem_video_dirty[bank * k_bank_e1 + first_page + p] = 0;
}

}  // namespace

const uint16_t vid_text_rows1[24] = {
#define QOR_ROW(r) text_row(r, 1)
    QOR_ROW(0),  QOR_ROW(1),  QOR_ROW(2),  QOR_ROW(3),  QOR_ROW(4),  QOR_ROW(5),  QOR_ROW(6),  QOR_ROW(7),
    QOR_ROW(8),  QOR_ROW(9),  QOR_ROW(10), QOR_ROW(11), QOR_ROW(12), QOR_ROW(13), QOR_ROW(14), QOR_ROW(15),
    QOR_ROW(16), QOR_ROW(17), QOR_ROW(18), QOR_ROW(19), QOR_ROW(20), QOR_ROW(21), QOR_ROW(22), QOR_ROW(23),
#undef QOR_ROW
};
const uint16_t vid_text_rows2[24] = {
#define QOR_ROW(r) text_row(r, 2)
    QOR_ROW(0),  QOR_ROW(1),  QOR_ROW(2),  QOR_ROW(3),  QOR_ROW(4),  QOR_ROW(5),  QOR_ROW(6),  QOR_ROW(7),
    QOR_ROW(8),  QOR_ROW(9),  QOR_ROW(10), QOR_ROW(11), QOR_ROW(12), QOR_ROW(13), QOR_ROW(14), QOR_ROW(15),
    QOR_ROW(16), QOR_ROW(17), QOR_ROW(18), QOR_ROW(19), QOR_ROW(20), QOR_ROW(21), QOR_ROW(22), QOR_ROW(23),
#undef QOR_ROW
};
static_assert(text_row(0, 1) == 0x400 && text_row(8, 1) == 0x428 && text_row(23, 1) == 0x7D0 &&
              text_row(23, 2) == 0xBD0);

void vid_draw_text40_row(int row, int addr) {
    const uint32_t word = mem_video_dirty[addr >> 8];
    if (!word) return;
    const uint8_t* text = mem_slow_ram + addr;
    const int* glyphs = vid_glyphs40[vid_altchar];
    const int pitch = vid_display.pitch;
    uint8_t* cell = vid_display.pixels + row * k_cell_h * pitch;
    bool drawn = false;
    for (int j = 0; j < 40; j++, cell += k_cell_w) {
        if (!(word & mem_dirty_mask[(addr + j) & 0xFF])) continue;
        draw_wide(cell, pitch, glyphs[text[j]]);
        drawn = true;
    }
    if (drawn) vid_note_rows(row * k_cell_h, row * k_cell_h + k_cell_h - 1);
}

// The auxiliary byte of a column is its left character.
void vid_draw_text80_row(int row, int addr) {
    const uint32_t main_word = mem_video_dirty[addr >> 8];
    const uint32_t aux_word = mem_video_dirty[k_bank_e1 + (addr >> 8)];
    if (!(main_word | aux_word)) return;
    const uint8_t* main_text = mem_slow_ram + addr;
    const uint8_t* aux_text = mem_slow_ram + k_aux + addr;
    const int pitch = vid_display.pitch;
    uint8_t* cell = vid_display.pixels + row * k_cell_h * pitch;
    bool drawn = false;
    for (int j = 0; j < 40; j++, cell += k_cell_w) {
        const uint32_t m = mem_dirty_mask[(addr + j) & 0xFF];
        if (main_word & m) {
            draw_narrow(cell + 7, pitch, vid_glyphs80[main_text[j]]);
            drawn = true;
        }
        if (aux_word & m) {
            draw_narrow(cell, pitch, vid_glyphs80[aux_text[j]]);
            drawn = true;
        }
    }
    if (drawn) vid_note_rows(row * k_cell_h, row * k_cell_h + k_cell_h - 1);
}

// Screen bytes $00-$3F are inverse; $40-$7F inverse again in the primary
// set, MouseText and inverse lower case in the alternate set and in 80
// columns (which always use the alternate set); $80-$FF normal. Nothing
// flashes.
void vid_build_glyph_tables() {
    for (int alt = 0; alt < 2; alt++) {
        int* t = vid_glyphs40[alt];
        fill(t, 0x00, 32, k_inverse_wide + 32);
        fill(t, 0x20, 32, k_inverse_wide);
        if (alt) {
            fill(t, 0x40, 32, k_mouse_wide);
            fill(t, 0x60, 32, k_inverse_wide + 64);
        } else {
            fill(t, 0x40, 32, k_inverse_wide + 32);
            fill(t, 0x60, 32, k_inverse_wide);
        }
        fill(t, 0x80, 32, k_normal_wide + 32);
        fill(t, 0xA0, 96, k_normal_wide);
    }
    int* t = vid_glyphs80;
    fill(t, 0x00, 32, k_inverse_narrow + 32);
    fill(t, 0x20, 32, k_inverse_narrow);
    fill(t, 0x40, 32, k_mouse_narrow);
    fill(t, 0x60, 32, k_inverse_narrow + 64);
    fill(t, 0x80, 32, k_normal_narrow + 32);
    fill(t, 0xA0, 96, k_normal_narrow);
}

void vid_render_text40_page1() {
    for (int r = first_row(); r < 24; r++) vid_draw_text40_row(r, vid_text_rows1[r]);
    clear_marks(0x04, 0);
}

void vid_render_text40_page2() {
    for (int r = first_row(); r < 24; r++) vid_draw_text40_row(r, vid_text_rows2[r]);
    clear_marks(0x08, 0);
}

void vid_render_text80_page1() {
    for (int r = first_row(); r < 24; r++) vid_draw_text80_row(r, vid_text_rows1[r]);
    clear_marks(0x04, 1);
    clear_marks(0x04, 0);
}

void vid_render_text80_page2() {
    for (int r = first_row(); r < 24; r++) vid_draw_text80_row(r, vid_text_rows2[r]);
    clear_marks(0x08, 1);
    clear_marks(0x08, 0);
}
