// An independent model of the picture: for every pixel of the 560x384
// display, the host palette entry the screen must show, computed from video
// memory (banks $E0 and $E1 as bytes), the switches and the master glyphs of
// tools/qor-glyphs/glyphs.txt. It knows nothing of the video module's tables.
// Text only for now; the graphics modes add their own pixel rules here.
#pragma once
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

}  // namespace qor_test
