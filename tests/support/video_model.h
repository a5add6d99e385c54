// An independent model of the picture: for every pixel of the 560x384
// display, the host palette entry the screen must show, computed from video
// memory (banks $E0 and $E1 as bytes), the switches and the master glyphs of
// tools/qor-glyphs/glyphs.txt. It knows nothing of the video module's tables.
// The graphics modes follow the same rules written out pixel by pixel.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor_test {

// The 128 master glyphs: $20-$7F at 0-95, MouseText 0-31 at 96-127; row y,
// column x lit when glyph[y][x] is '#'.
inline const std::vector<std::vector<std::string>>& master_glyphs() {
    static const std::vector<std::vector<std::string>> glyphs = [] {
        std::vector<std::vector<std::string>> g(128);
        std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tools/qor-glyphs/glyphs.txt");
        std::string line;
        while (std::getline(in, line)) {
            unsigned code;
            int slot = -1;
            if (std::sscanf(line.c_str(), "char $%x", &code) == 1) slot = int(code) - 0x20;
            if (std::sscanf(line.c_str(), "mousetext $%x", &code) == 1) slot = 96 + int(code);
            if (slot < 0) continue;
            for (int y = 0; y < 8 && std::getline(in, line); y++) g[size_t(slot)].push_back(line);
        }
        for (auto& glyph : g)
            if (glyph.size() != 8) throw std::runtime_error("glyphs.txt: a glyph is missing");
        return g;
    }();
    return glyphs;
}

// Which master glyph a screen byte shows and whether inverse: $00-$3F
// inverse (capitals, then punctuation and digits); $40-$7F in the primary
// set inverse again, in the alternate set MouseText then inverse lower case;
// $80-$FF normal.
struct glyph_choice {
    int master;
    bool inverse;
};
inline glyph_choice text_glyph(uint8_t b, bool alternate) {
    if (b < 0x20) return {b + 0x40 - 0x20, true};
    if (b < 0x40) return {b - 0x20, true};
    if (b < 0x60) return alternate ? glyph_choice{96 + (b - 0x40), false} : glyph_choice{b - 0x20, true};
    if (b < 0x80) return alternate ? glyph_choice{b - 0x20, true} : glyph_choice{b - 0x40 - 0x20, true};
    if (b < 0xA0) return {b - 0x40 - 0x20, false};
    return {b - 0x80 - 0x20, false};
}

// Palette entry of pixel (x, y) of a glyph cell 14 (wide) or 7 pixels wide
// and 16 high: 254 where the glyph is lit, 253 elsewhere, inverse swapped.
inline uint8_t glyph_pixel(glyph_choice c, bool wide, int x, int y) {
    const bool lit = master_glyphs()[size_t(c.master)][size_t(y / 2)][size_t(wide ? x / 2 : x)] == '#';
    return lit != c.inverse ? 254 : 253;
}

struct video_memory {
    const uint8_t* e0;  // bank $E0, 64 KB
    const uint8_t* e1;  // bank $E1
};

inline int model_text_row_address(int row, int page) { return 0x400 * page + (row % 8) * 0x80 + (row / 8) * 0x28; }

constexpr int k_model_w = 560, k_model_h = 384;

// The sixteen Apple colours of host entries 0-15, 6 bits per component.
constexpr uint8_t k_model_apple_colors[16][3] = {
    {0, 0, 0},   {54, 0, 12}, {0, 0, 37},   {54, 7, 54},  {0, 29, 7},   {20, 20, 20}, {7, 7, 63},   {24, 41, 63},
    {33, 20, 0}, {63, 24, 0}, {41, 41, 41}, {63, 37, 33}, {0, 54, 0},   {63, 63, 0},  {20, 63, 37}, {63, 63, 63},
};

// Draws text rows first_row-23 of page 1 or 2 into a 560x384 image.
inline void model_text(std::vector<uint8_t>& image, const video_memory& m, int page, bool col80, bool altchar,
                       int first_row) {
    for (int row = first_row; row < 24; row++) {
        const int a = model_text_row_address(row, page);
        for (int j = 0; j < 40; j++)
            for (int y = 0; y < 16; y++) {
                uint8_t* out = &image[size_t((row * 16 + y) * k_model_w + j * 14)];
                if (col80) {
                    const glyph_choice left = text_glyph(m.e1[a + j], true);
                    const glyph_choice right = text_glyph(m.e0[a + j], true);
                    for (int x = 0; x < 7; x++) out[x] = glyph_pixel(left, false, x, y);
                    for (int x = 0; x < 7; x++) out[7 + x] = glyph_pixel(right, false, x, y);
                } else {
                    const glyph_choice c = text_glyph(m.e0[a + j], altchar);
                    for (int x = 0; x < 14; x++) out[x] = glyph_pixel(c, true, x, y);
                }
            }
    }
}

// The switches a picture depends on.
struct model_switches {
    bool text = true, mixed = false, page2 = false, hires = false, col80 = false, altchar = false, dhires = false,
         shr = false, mono = false, store80 = false;
};

inline int model_hires_line_address(int y, int page) {
    return 0x2000 * page + (y % 8) * 0x400 + ((y / 8) % 8) * 0x80 + (y / 64) * 0x28;
}

// One hi-res line as 280 colour indexes: lit pixels by parity and bit 7,
// then the white pass and the gap pass, each left to right.
inline std::vector<uint8_t> model_hires_pixels(const uint8_t* line, bool mono) {
    std::vector<uint8_t> p(280, 0);
    for (int x = 0; x < 280; x++) {
        const uint8_t b = line[x / 7];
        if (!((b >> (x % 7)) & 1)) continue;
        if (mono)
            p[size_t(x)] = 15;
        else if (x % 2 == 0)
            p[size_t(x)] = (b & 0x80) ? 6 : 3;
        else
            p[size_t(x)] = (b & 0x80) ? 9 : 12;
    }
    if (mono) return p;
    for (size_t x = 0; x + 1 < 280; x++)
        if (p[x] && p[x + 1]) p[x] = p[x + 1] = 15;
    for (size_t x = 0; x + 2 < 280; x++)
        if (p[x] != 0 && p[x] != 15 && p[x + 1] == 0 && p[x + 2] == p[x]) p[x + 1] = p[x];
    return p;
}

// One double hi-res line as 560 colour indexes: the bits of aux, main, aux,
// main ... (7 each, bit 0 first) in one stream; pixel x takes the 4 bits from
// x on (zeros past the end), rotated left by (x mod 4) + 1 places.
inline std::vector<uint8_t> model_dhires_pixels(const uint8_t* main, const uint8_t* aux, bool mono) {
    std::vector<int> bits(564, 0);
    for (int x = 0; x < 560; x++) {
        const int byte = x / 7;  // 0-79: aux 0, main 0, aux 1, main 1, ...
        const uint8_t b = (byte % 2 == 0) ? aux[byte / 2] : main[byte / 2];
        bits[size_t(x)] = (b >> (x % 7)) & 1;
    }
    std::vector<uint8_t> p(560);
    for (int x = 0; x < 560; x++) {
        if (mono) {
            p[size_t(x)] = uint8_t(bits[size_t(x)] * 15);
            continue;
        }
        int pattern = 0;
        for (int i = 0; i < 4; i++) pattern |= bits[size_t(x + i)] << i;
        const int turn = (x % 4 + 1) % 4;
        p[size_t(x)] = uint8_t(((pattern << turn) | (pattern >> (4 - turn))) & 15);
    }
    return p;
}

// Modes 0-11 as 560x384 palette entries; text rows through model_text.
inline std::vector<uint8_t> model_apple2(const video_memory& m, const model_switches& s) {
    std::vector<uint8_t> img(size_t(k_model_w) * k_model_h, 0);
    const int page = s.page2 && !s.store80 ? 2 : 1;
    const bool dbl = s.dhires && s.col80;
    if (s.text) {
        model_text(img, m, page, s.col80, s.altchar, 0);
        return img;
    }
    const int graphics_rows = s.mixed ? 20 : 24;
    if (s.hires) {
        for (int y = 0; y < graphics_rows * 8; y++) {
            const int a = model_hires_line_address(y, page);
            std::vector<uint8_t> line(560);
            if (dbl) {
                line = model_dhires_pixels(m.e0 + a, m.e1 + a, s.mono);
            } else {
                const std::vector<uint8_t> p = model_hires_pixels(m.e0 + a, s.mono);
                for (int x = 0; x < 560; x++) line[size_t(x)] = p[size_t(x / 2)];
            }
            for (int r = 0; r < 2; r++) std::copy(line.begin(), line.end(), img.begin() + (2 * y + r) * k_model_w);
        }
    } else {
        for (int row = 0; row < graphics_rows; row++) {
            const int a = model_text_row_address(row, page);
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 560; x++) {
                    const int j = x / 14;
                    uint8_t b = m.e0[a + j];
                    if (dbl && x % 14 < 7) b = m.e1[a + j];
                    img[size_t((row * 16 + y) * k_model_w + x)] = uint8_t(y < 8 ? b & 15 : b >> 4);
                }
        }
    }
    if (s.mixed) model_text(img, m, page, dbl || s.col80, s.altchar, 20);
    return img;
}

constexpr int k_model_shr_w = 640, k_model_shr_h = 400;

// Super hi-res as 640x400 palette entries. Pixel k of a 640-mode byte (bits
// 7-6 first) takes colours 8-11, 12-15, 0-3, 4-7 of its palette; a 320-mode
// byte is two pixels, high nibble first; on a fill line a 0 repeats the
// pixel before it, which carries across lines from the last pixel of the
// last 320-mode line (0 at the top).
inline std::vector<uint8_t> model_shr(const video_memory& m) {
    std::vector<uint8_t> img(size_t(k_model_shr_w) * k_model_shr_h);
    int carry = 0;
    for (int y = 0; y < 200; y++) {
        const uint8_t scb = m.e1[0x9D00 + y];
        const int base = 16 * (scb & 15);
        std::vector<uint8_t> line(640);
        for (int x = 0; x < 160; x++) {
            const uint8_t b = m.e1[0x2000 + 160 * y + x];
            if (scb & 0x80) {
                for (int k = 0; k < 4; k++) {
                    const int bits = (b >> (6 - 2 * k)) & 3;
                    const int group = (k + 2) % 4;
                    line[size_t(4 * x + k)] = uint8_t(base + 4 * group + bits);
                }
            } else {
                const int values[2] = {b >> 4, b & 15};
                for (int h = 0; h < 2; h++) {
                    int v = values[h];
                    if ((scb & 0x20) && v == 0) v = carry;
                    carry = v;
                    line[size_t(4 * x + 2 * h)] = line[size_t(4 * x + 2 * h + 1)] = uint8_t(base + v);
                }
            }
        }
        for (int r = 0; r < 2; r++)
            std::copy(line.begin(), line.end(), img.begin() + (2 * y + r) * k_model_shr_w);
    }
    return img;
}

// Colour c of the super hi-res palettes as 6-bit red, green, blue: each
// 4-bit component c widened to (c << 2) | (c >> 2), so that 15 is 63.
inline void model_shr_color(const video_memory& m, int c, uint8_t rgb[3]) {
    const uint8_t lo = m.e1[0x9E00 + 2 * c], hi = m.e1[0x9E00 + 2 * c + 1];
    const int parts[3] = {hi & 15, lo >> 4, lo & 15};
    for (int i = 0; i < 3; i++) rgb[i] = uint8_t(parts[i] << 2 | parts[i] >> 2);
}

}  // namespace qor_test
