// The text renderers: what they draw against the model built from the master
// glyphs, drawing only what changed, and the marks they clear.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/cpu.h"
#include "devices/video.h"
#include "devices/video_internal.h"
#include "tests/support/video_fixture.h"

using qor_test::VideoTest;

namespace {

// The picture the model expects for the switches as they are.
std::vector<uint8_t> expected_text(int first_row = 0) {
    std::vector<uint8_t> img(size_t(qor_test::k_model_w) * qor_test::k_model_h, 0);
    const int page = vid_page2 && !mem_80store ? 2 : 1;
    qor_test::model_text(img, {mem_slow_ram, mem_slow_ram + 0x10000}, page, vid_80col, vid_altchar, first_row);
    return img;
}

// Where two pictures first differ, or an empty text.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    for (size_t i = 0; i < want.size(); i++)
        if (got[i] != want[i])
            return "pixel (" + std::to_string(i % qor_test::k_model_w) + ", " +
                   std::to_string(i / qor_test::k_model_w) + "): " + std::to_string(got[i]) + ", expected " +
                   std::to_string(want[i]);
    return "";
}

unsigned test_seed(unsigned fixed) {
    if (fixed) return fixed;
    if (const char* s = std::getenv("QOR_TEST_SEED")) return unsigned(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

// (seed, ROM size): on ROM 03 bank $00's text page 2 reaches the screen too.
class TextIncremental : public VideoTest, public ::testing::WithParamInterface<std::tuple<unsigned, size_t>> {
protected:
    void SetUp() override {
        start(std::get<1>(GetParam()));
        open_video(1);
    }
};

// Random text writes through the processor's write path into banks $00,
// $01, $E0 and $E1, and switch changes, between redraws: every redraw must
// leave what a full redraw draws and what the model computes.
TEST_P(TextIncremental, EqualsFullRedrawAndModel) {
    const unsigned seed = test_seed(std::get<0>(GetParam()));
    std::cout << "seed " << seed << " (QOR_TEST_SEED repeats a random run)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // The switches the text screens depend on, and RAMWRT, which sends bank
    // $00's writes to the auxiliary 64 KB.
    const int switches[] = {0x0C, 0x0D, 0x0E, 0x0F, 0x54, 0x55, 0x00, 0x01, 0x04, 0x05};
    const uint32_t banks[] = {0x00, 0x01, 0xE0, 0xE1};
    redraw();
    for (int step = 0; step < 120; step++) {
        const int writes = int(rng() % 40);
        for (int w = 0; w < writes; w++) {
            const uint32_t addr = banks[rng() % 4] << 16 | uint32_t(0x400 + rng() % 0x800);
            cpu_write_byte(addr, uint8_t(rng()));
        }
        if (rng() % 3 == 0) io_wr(switches[rng() % (sizeof switches / sizeof switches[0])], 0);
        redraw();
        const std::vector<uint8_t> incremental = display_image();

        uint32_t saved[512];
        std::memcpy(saved, mem_video_dirty, sizeof saved);
        vid_redraw_all();
        redraw();
        const std::vector<uint8_t> full = display_image();
        std::memcpy(mem_video_dirty, saved, sizeof saved);

        ASSERT_EQ(first_difference(incremental, full), "") << "step " << step << ", mode " << vid_mode;
        ASSERT_EQ(first_difference(incremental, expected_text()), "") << "step " << step << ", mode " << vid_mode;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TextIncremental,
                         ::testing::Combine(::testing::Values(1u, 2u, 0u), ::testing::Values(size_t(131072), size_t(262144))));

// One byte written at $0400 redraws only the characters of its 8-byte group.
TEST_F(VideoTest, AWriteRedrawsOnlyItsGroup) {
    redraw();
    for (int y = 0; y < vid_display.height; y++) std::memset(vid_display.pixels + y * vid_display.pitch, 7, 560);
    auto& f = qor_test::fake_display();
    f.presents.clear();
    cpu_write_byte(0x000400, 0xC1);
    redraw();
    const std::vector<uint8_t> got = display_image();
    const std::vector<uint8_t> model = expected_text();
    for (int y = 0; y < 384; y++)
        for (int x = 0; x < 560; x++) {
            const bool in_group = y < 16 && x < 8 * 14;
            const uint8_t want = in_group ? model[size_t(y * 560 + x)] : 7;
            ASSERT_EQ(got[size_t(y * 560 + x)], want) << "(" << x << ", " << y << ")";
        }
    ASSERT_EQ(f.presents.size(), 1u);
    EXPECT_EQ(f.presents[0], std::make_pair(vid_display.y, vid_display.y + 15));
    f.presents.clear();
    redraw();
    EXPECT_TRUE(f.presents.empty()) << "nothing changed, nothing shown";
}

// Under a mixed graphics screen only rows 20-23 are text; the renderer still
// clears its whole page's marks, in bank $E0 only for 40 columns.
TEST_F(VideoTest, MixedRowsAndTheMarksCleared) {
    io_rd(0x50);
    io_rd(0x53);
    for (int i = 0; i < 0x400; i++) mem_slow_ram[0x400 + i] = uint8_t(i * 7);
    for (int y = 0; y < vid_display.height; y++) std::memset(vid_display.pixels + y * vid_display.pitch, 7, 560);
    vid_mark_all();
    vid_render_text40_page1();
    std::vector<uint8_t> want = expected_text(20);
    for (size_t i = 0; i < size_t(320 * 560); i++) want[i] = 7;
    EXPECT_EQ(first_difference(display_image(), want), "");
    for (int p = 0; p < 512; p++) {
        const bool cleared = p >= 0x04 && p < 0x08;
        EXPECT_EQ(mem_video_dirty[p], cleared ? 0u : ~0u) << "dirty word " << p;
    }
    vid_mark_all();
    vid_render_text80_page2();
    for (int p = 0; p < 512; p++) {
        const bool cleared = (p & 0xFF) >= 0x08 && (p & 0xFF) < 0x0C;
        EXPECT_EQ(mem_video_dirty[p], cleared ? 0u : ~0u) << "dirty word " << p;
    }
}

// Objects of the table: a normal capital A, inverse A, MouseText 1, normal
// small a; 80 columns show MouseText whatever ALTCHAR says, aux on the left.
TEST_F(VideoTest, CharacterSetsIn40And80Columns) {
    struct text_case {
        const char* name;
        std::vector<int> switches;
        uint8_t main, aux;
    } cases[] = {
        {"40 columns, primary", {}, 0x41, 0},
        {"40 columns, alternate", {0x0F}, 0x41, 0},
        {"40 columns, lower case", {0x0F}, 0xE1, 0},
        {"40 columns, normal", {}, 0xC1, 0},
        {"80 columns, primary", {0x0D}, 0x41, 0xE1},
        {"80 columns, alternate", {0x0D, 0x0F}, 0x60, 0x1F},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        io_wr(0x0C, 0);
        io_wr(0x0E, 0);
        for (int s : c.switches) io_wr(s, 0);
        cpu_write_byte(0xE00400, c.main);
        cpu_write_byte(0xE10400, c.aux);
        redraw();
        EXPECT_EQ(first_difference(display_image(), expected_text()), "");
    }
    // The model's own reading of the first case: $41 is inverse 'A'.
    EXPECT_EQ(qor_test::text_glyph(0x41, false).master, 'A' - 0x20);
    EXPECT_TRUE(qor_test::text_glyph(0x41, false).inverse);
    EXPECT_EQ(qor_test::text_glyph(0x41, true).master, 96 + 1);
}

}  // namespace
