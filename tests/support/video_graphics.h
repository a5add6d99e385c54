// What the tests of the graphics renderers share: the model's picture and
// palette against what the renderers drew, rows of edge bytes with the
// pixels they must draw, and rows of switches with the change marks their
// renderer must clear.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/cpu.h"
#include "core/mem.h"
#include "devices/video.h"
#include "devices/video_internal.h"
#include "tests/support/video_fixture.h"

namespace qor_test {

inline model_switches shown_switches() {
    return {.text = vid_text != 0,
            .mixed = vid_mixed != 0,
            .page2 = vid_page2 != 0,
            .hires = vid_hires != 0,
            .col80 = vid_80col != 0,
            .altchar = vid_altchar != 0,
            .dhires = vid_dhires != 0,
            .shr = vid_shr != 0,
            .mono = vid_mono != 0,
            .store80 = mem_80store != 0};
}

// The model's picture for the switches and memory as they are.
inline std::vector<uint8_t> model_picture() {
    const video_memory m{mem_slow_ram, mem_slow_ram + 0x10000};
    return vid_shr ? model_shr(m) : model_apple2(m, shown_switches());
}

inline std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    if (got == want) return "";
    const size_t w = size_t(vid_display.width);
    for (size_t i = 0; i < want.size(); i++)
        if (got[i] != want[i])
            return "pixel (" + std::to_string(i % w) + ", " + std::to_string(i / w) + "): " + std::to_string(got[i]) +
                   ", expected " + std::to_string(want[i]);
    return "";
}

// The host entries of super hi-res against the colour words.
inline std::string palette_difference() {
    const video_memory m{mem_slow_ram, mem_slow_ram + 0x10000};
    for (int c = 0; c < 256; c++) {
        uint8_t want[3];
        model_shr_color(m, c, want);
        const host_rgb got = fake_display().palette[c];
        if (got.r != want[0] || got.g != want[1] || got.b != want[2])
            return "entry " + std::to_string(c) + ": " + std::to_string(got.r) + "," + std::to_string(got.g) + "," +
                   std::to_string(got.b) + ", expected " + std::to_string(want[0]) + "," + std::to_string(want[1]) +
                   "," + std::to_string(want[2]);
    }
    return "";
}

struct edge_case {
    const char* name;
    std::vector<io_access> switches;
    std::vector<std::pair<uint32_t, uint8_t>> writes;  // into banks $E0/$E1
    int y, x;                                          // the first display pixel checked
    std::vector<uint8_t> pixels;                       // from there to the right
};

class EdgeBytesTest : public VideoTest, public ::testing::WithParamInterface<edge_case> {
protected:
    // The row's switches and then its writes, each followed by a redraw:
    // its pixels, the same on the other display row of the line, and the
    // model's whole picture.
    void expect_its_pixels() {
        const edge_case& c = GetParam();
        run(c.switches);
        redraw();
        for (const auto& [addr, v] : c.writes) cpu_write_byte(addr, v);
        redraw();
        for (size_t i = 0; i < c.pixels.size(); i++)
            EXPECT_EQ(int(vid_display.pixels[c.y * vid_display.pitch + c.x + int(i)]), int(c.pixels[i]))
                << "pixel (" << c.x + int(i) << ", " << c.y << ")";
        // A line of two display rows: the other row is the same.
        const int twin = c.y ^ 1;
        EXPECT_EQ(std::memcmp(vid_display.pixels + c.y * vid_display.pitch,
                              vid_display.pixels + twin * vid_display.pitch, size_t(vid_display.width)),
                  0);
        EXPECT_EQ(first_difference(display_image(), model_picture()), "");
    }
};

inline std::string edge_case_name(const ::testing::TestParamInfo<edge_case>& info) {
    return test_name(info.param.name);
}

// Which dirty words a renderer clears: its own pages, and under MIXED the
// text page of its mixed rows (both banks for 80 columns).
struct clear_case {
    const char* name;
    std::vector<io_access> switches;
    int first, pages;  // the pages cleared, as dirty-word indexes of $E0 ...
    bool aux;          // ... and of $E1 too
    int text_page;     // text page of the mixed rows, 0 for none
    bool text_aux;
};

// Each row from a reset, everything marked, one call of the renderer.
inline void expect_marks_cleared(const std::vector<clear_case>& cases) {
    for (const clear_case& c : cases) {
        SCOPED_TRACE(c.name);
        vid_reset();
        run(c.switches);
        vid_mark_all();
        vid_renderer();
        for (int p = 0; p < 512; p++) {
            const int page = p & 0xFF;
            bool cleared = p >= c.first && p < c.first + c.pages;
            if (c.aux && p >= 256 && page >= c.first && page < c.first + c.pages) cleared = true;
            if (c.text_page && page >= c.text_page && page < c.text_page + 4 && (p < 256 || c.text_aux)) cleared = true;
            ASSERT_EQ(mem_video_dirty[p], cleared ? 0u : ~0u) << "dirty word " << p;
        }
    }
}

}  // namespace qor_test
