// The Apple II graphics renderers (lo-res, hi-res and their double forms):
// incremental redraws against full ones and the model under random writes
// and switches (super hi-res among the modes the random runs pass through),
// the edge bytes of each mode, the marks each renderer clears and the rows
// it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "devices/video.h"
#include "devices/video_internal.h"
#include "tests/support/video_graphics.h"

using namespace qor_test;

namespace {

// A display row that changed but is in no row range shown since `before`.
std::string changed_rows_not_shown(const std::vector<uint8_t>& before, const std::vector<uint8_t>& now) {
    if (before.size() != now.size()) return "";
    const size_t w = size_t(vid_display.width);
    for (int y = 0; y < vid_display.height; y++) {
        if (!std::memcmp(&before[size_t(y) * w], &now[size_t(y) * w], w)) continue;
        bool shown = false;
        for (const auto& [first, last] : fake_display().presents)
            shown |= first <= vid_display.y + y && vid_display.y + y <= last;
        if (!shown) return "display row " + std::to_string(y) + " changed but was not shown";
    }
    return "";
}

unsigned test_seed(unsigned fixed) {
    if (fixed) return fixed;
    if (const char* s = std::getenv("QOR_TEST_SEED")) return unsigned(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

// Everything marked and the current renderer drawn into rows of the test's
// own; the marks and the display are left as they were.
std::vector<uint8_t> full_redraw() {
    uint32_t saved[512];
    std::memcpy(saved, mem_video_dirty, sizeof saved);
    const vid_area shown = vid_display;
    std::vector<uint8_t> rows(size_t(shown.width) * size_t(shown.height), 0xEE);
    vid_display.pixels = rows.data();
    vid_display.pitch = shown.width;
    vid_mark_all();
    vid_renderer();
    vid_display = shown;
    std::memcpy(mem_video_dirty, saved, sizeof saved);
    return rows;
}

// The mode shown with what its renderer reads besides memory: the mixed
// rows (modes 4-11) and monochrome (hi-res and double hi-res).
int shown_kind() {
    const bool graphics = vid_mode >= 4 && vid_mode < 12;
    const bool hires = vid_mode >= 8 && vid_mode < 12;
    return vid_mode * 4 + (graphics && vid_mixed ? 2 : 0) + (hires && vid_mono ? 1 : 0);
}

class GraphicsIncremental : public VideoTest, public ::testing::WithParamInterface<unsigned> {};

// Random writes through every way into video memory, random switches and
// page flips, a redraw after each batch: the picture must be what a full
// redraw and the model give, and in super hi-res the host palette what the
// colour words say.
TEST_P(GraphicsIncremental, EqualsFullRedrawAndModel) {
    const unsigned seed = test_seed(GetParam());
    std::cout << "seed " << seed << " (QOR_TEST_SEED repeats a random run)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (uint32_t a = 0x400; a < 0xA000; a++) {
        mem_slow_ram[a] = uint8_t(rng());
        mem_slow_ram[0x10000 + a] = uint8_t(rng());
    }
    vid_redraw_all();
    io_rd(0x50);  // graphics
    redraw();
    // $C029 writes: Apple II colour, monochrome, super hi-res.
    const uint8_t newvideo[] = {0x00, 0x20, 0x80, 0xA0, 0x80};
    // Switches by $C0xx write: TEXT off (often) and on (rarely), MIXED,
    // PAGE2, HIRES, double resolution, 80COL, ALTCHAR, 80STORE.
    const int switches[] = {0x50, 0x50, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x54, 0x55, 0x56,
                            0x57, 0x5E, 0x5F, 0x0C, 0x0D, 0x0E, 0x0F, 0x00, 0x01};
    std::set<int> modes;
    std::vector<uint8_t> before = display_image();
    auto& f = fake_display();
    // 36 blocks of steps, one per kind of screen (mode 4 + kind / 4, bit 1
    // MIXED, bit 0 monochrome), with random switches in between.
    constexpr int k_block = 40;
    for (int step = 0; step < 36 * k_block; step++) {
        f.presents.clear();
        const int writes = int(rng() % 24);
        for (int w = 0; w < writes; w++) {
            const uint8_t v = uint8_t(rng());
            switch (rng() % 6) {
            case 0:  // banks $00/$01, shadowed into $E0/$E1 by $C035
                cpu_write_byte((rng() % 2) << 16 | uint32_t(0x400 + rng() % 0x5C00), v);
                break;
            case 1:  // bank $01 super hi-res pixels, shadowed while $C035 bit 3 is clear
                cpu_write_byte(0x010000 | uint32_t(0x2000 + rng() % 0x7D00), v);
                break;
            case 2:  // straight into $E0/$E1
                cpu_write_byte((0xE0 + rng() % 2) << 16 | uint32_t(0x400 + rng() % 0x9C00), v);
                break;
            case 3:  // an SCB: any mode, fill, palette
                cpu_write_byte(0xE19D00 + rng() % 200, v);
                break;
            case 4:  // a colour word
                cpu_write_byte(0xE19E00 + rng() % 0x200, v);
                break;
            default:  // a run in one line of the current screens
                for (uint32_t a = 0x2000 + rng() % 0x7D00, n = rng() % 16; n; n--, a++)
                    cpu_write_byte((rng() % 2 ? 0xE10000 : 0x010000) | (a & 0xFFFF), uint8_t(rng()));
                break;
            }
        }
        if (rng() % 8 == 0) io_wr(0x35, uint8_t(rng() % 4 == 0 ? rng() : 0));
        if (rng() % 4 == 0) io_wr(switches[rng() % (sizeof switches / sizeof switches[0])], 0);
        if (rng() % 40 == 0) io_wr(0x29, newvideo[rng() % (sizeof newvideo)]);
        if (step % k_block == 0) {
            // The next kind of screen: a mode with and without the mixed
            // rows, hi-res with and without monochrome.
            const int kind = step / k_block;
            const int mode = 4 + kind / 4;
            io_wr(0x50, 0);
            io_wr(0x00, 0);
            io_wr(mode & 1 ? 0x55 : 0x54, 0);
            io_wr(mode >= 8 ? 0x57 : 0x56, 0);
            io_wr(mode & 2 ? 0x5E : 0x5F, 0);
            io_wr(mode & 2 ? 0x0D : 0x0C, 0);
            io_wr(kind & 2 ? 0x53 : 0x52, 0);
            io_wr(0x29, mode == 12 ? 0x80 : kind & 1 ? 0x20 : 0x00);
        }
        redraw();
        modes.insert(shown_kind());
        const std::vector<uint8_t> incremental = display_image();
        ASSERT_EQ(changed_rows_not_shown(before, incremental), "") << "step " << step << ", mode " << vid_mode;
        before = incremental;
        ASSERT_EQ(first_difference(incremental, full_redraw()), "")
            << "step " << step << ", mode " << vid_mode << ", mixed " << vid_mixed;
        ASSERT_EQ(first_difference(incremental, model_picture()), "")
            << "step " << step << ", mode " << vid_mode << ", mixed " << vid_mixed;
        if (vid_shr) {
            ASSERT_EQ(palette_difference(), "") << "step " << step;
        }
    }
    // Every mode, with and without the mixed rows, hi-res in monochrome too.
    for (int mode = 4; mode <= 12; mode++)
        for (int mixed = 0; mixed < (mode < 12 ? 2 : 1); mixed++)
            for (int mono = 0; mono < (mode >= 8 && mode < 12 ? 2 : 1); mono++)
                EXPECT_TRUE(modes.count(mode * 4 + mixed * 2 + mono))
                    << "mode " << mode << (mixed ? ", mixed" : "") << (mono ? ", monochrome" : "") << " never shown";
}

INSTANTIATE_TEST_SUITE_P(Seeds, GraphicsIncremental, ::testing::Values(1u, 2u, 0u));

const std::vector<io_access> k_hires = {{'r', 0x50, 0}, {'r', 0x57, 0}};
const std::vector<io_access> k_hires_mono = {{'r', 0x50, 0}, {'r', 0x57, 0}, {'w', 0x29, 0x20}};
const std::vector<io_access> k_dhires = {{'r', 0x50, 0}, {'r', 0x57, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}};
const std::vector<io_access> k_lores = {{'r', 0x50, 0}};
const std::vector<io_access> k_dlores = {{'r', 0x50, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}};

const qor_test::edge_case k_edges[] = {
    {"hi-res $01 at an even column: violet", k_hires, {{0xE02000, 0x01}}, 0, 0, {3, 3, 0, 0}},
    {"hi-res $81 at an even column: blue", k_hires, {{0xE02000, 0x81}}, 1, 0, {6, 6, 0, 0}},
    {"hi-res $01 at an odd column: green", k_hires, {{0xE02001, 0x01}}, 0, 12, {0, 0, 12, 12, 0, 0}},
    {"hi-res $81 at an odd column: orange", k_hires, {{0xE02001, 0x81}}, 0, 12, {0, 0, 9, 9, 0, 0}},
    {"hi-res $03: two white pixels", k_hires, {{0xE02000, 0x03}}, 0, 0, {15, 15, 15, 15, 0, 0}},
    {"hi-res $05: the gap filled", k_hires, {{0xE02000, 0x05}}, 0, 0, {3, 3, 3, 3, 3, 3, 0, 0}},
    {"hi-res $05 on line 1 (at $2400)", k_hires, {{0xE02400, 0x05}}, 2, 0, {3, 3, 3, 3, 3, 3, 0, 0}},
    {"monochrome $05: lit white, no filling", k_hires_mono, {{0xE02000, 0x05}}, 0, 0, {15, 15, 0, 0, 15, 15, 0, 0}},
    {"double hi-res %0001 at phase 0", k_dhires, {{0xE12000, 0x01}}, 0, 0, {2, 0, 0, 0}},
    {"double hi-res %0001 at phase 3", k_dhires, {{0xE12000, 0x08}}, 0, 0, {1, 1, 1, 1, 0}},
    {"double hi-res: a unit looks into the next", k_dhires, {{0xE12002, 0x01}}, 0, 24, {0, 2, 2, 2, 2, 0}},
    {"monochrome double hi-res", {{'r', 0x50, 0}, {'r', 0x57, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}, {'w', 0x29, 0x20}},
     {{0xE02000, 0x41}}, 1, 6, {0, 15, 0, 0, 0, 0, 0, 15, 0}},
    {"lo-res $1F: 15 above", k_lores, {{0xE00400, 0x1F}}, 0, 0,
     {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 0}},
    {"lo-res $1F: 1 below", k_lores, {{0xE00400, 0x1F}}, 8, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {"double lo-res: aux left, main right, above", k_dlores, {{0xE10400, 0x52}, {0xE00400, 0x17}}, 7, 5,
     {2, 2, 7, 7, 7, 7, 7, 7, 7, 0}},
    {"double lo-res: aux left, main right, below", k_dlores, {{0xE10400, 0x52}, {0xE00400, 0x17}}, 15, 5,
     {5, 5, 1, 1, 1, 1, 1, 1, 1, 0}},
};

class EdgeBytes : public qor_test::EdgeBytesTest {};

TEST_P(EdgeBytes, DrawTheirPixels) { expect_its_pixels(); }

INSTANTIATE_TEST_SUITE_P(Graphics, EdgeBytes, ::testing::ValuesIn(k_edges), qor_test::edge_case_name);

TEST_F(VideoTest, EachRendererClearsThePagesItShows) {
    qor_test::expect_marks_cleared({
        {"lo-res page 1", {{'r', 0x50, 0}}, 0x04, 4, false, 0, false},
        {"lo-res page 2, mixed 80", {{'r', 0x50, 0}, {'r', 0x55, 0}, {'r', 0x53, 0}, {'w', 0x0D, 0}}, 0x08, 4, false,
         0x08, true},
        {"double lo-res page 2", {{'r', 0x50, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}, {'r', 0x55, 0}}, 0x08, 4, true, 0,
         false},
        {"hi-res page 1", {{'r', 0x50, 0}, {'r', 0x57, 0}}, 0x20, 32, false, 0, false},
        {"hi-res page 2, mixed 40", {{'r', 0x50, 0}, {'r', 0x57, 0}, {'r', 0x55, 0}, {'r', 0x53, 0}}, 0x40, 32, false,
         0x08, false},
        {"hi-res page 1, mixed 80", {{'r', 0x50, 0}, {'r', 0x57, 0}, {'r', 0x53, 0}, {'w', 0x0D, 0}}, 0x20, 32, false,
         0x04, true},
        {"double hi-res page 1, mixed",
         {{'r', 0x50, 0}, {'r', 0x57, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}, {'r', 0x53, 0}},
         0x20, 32, true, 0x04, true},
        {"double hi-res page 2", {{'r', 0x50, 0}, {'r', 0x57, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}, {'r', 0x55, 0}}, 0x40,
         32, true, 0, false},
    });
}

// A changed byte shows only the rows of its line, which is rebuilt whole.
TEST_F(VideoTest, AChangeShowsOnlyItsRows) {
    auto& f = fake_display();
    run(k_hires);
    redraw();
    f.presents.clear();
    cpu_write_byte(0xE02427, 0x7F);  // line 1, byte 39
    redraw();
    ASSERT_EQ(f.presents.size(), 1u);
    EXPECT_EQ(f.presents[0], std::make_pair(vid_display.y + 2, vid_display.y + 3));
}

// Flipping between two hi-res pages that hold the same bytes draws nothing.
TEST_F(VideoTest, AFlipBetweenEqualPagesDrawsNothing) {
    for (uint32_t a = 0x2000; a < 0x4000; a++) mem_slow_ram[a] = mem_slow_ram[a + 0x2000] = uint8_t(a * 13);
    run(k_hires);
    redraw();
    auto& f = fake_display();
    f.presents.clear();
    io_rd(0x55);
    EXPECT_EQ(vid_mode, 9);
    redraw();
    EXPECT_TRUE(f.presents.empty());
    EXPECT_EQ(first_difference(display_image(), model_picture()), "");
    // One differing byte on page 2 before the flip back: its line alone.
    mem_slow_ram[0x2000 + 0x80 * 3] ^= 1;  // line 24 of page 1
    io_rd(0x54);
    redraw();
    ASSERT_EQ(f.presents.size(), 1u);
    EXPECT_EQ(f.presents[0], std::make_pair(vid_display.y + 48, vid_display.y + 49));
    EXPECT_EQ(first_difference(display_image(), model_picture()), "");
}

}  // namespace
