// The super hi-res renderer: the edge bytes of its modes, the marks it
// clears, the rows a change shows, the palette calls and the fill lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "devices/video.h"
#include "devices/video_internal.h"
#include "tests/support/video_graphics.h"

using namespace qor_test;

namespace {

const std::vector<io_access> k_shr = {{'w', 0x29, 0x80}};

const qor_test::edge_case k_edges[] = {
    {"super hi-res $05 / $3C", k_shr, {{0xE19D00, 0x05}, {0xE12000, 0x3C}}, 1, 0, {83, 83, 92, 92, 80}},
    {"super hi-res fill $30 $00", k_shr, {{0xE19D00, 0x20}, {0xE12000, 0x30}}, 0, 0, {3, 3, 3, 3, 3, 3, 3, 3, 3}},
    {"super hi-res 640 mode $1B", k_shr, {{0xE19D00, 0x80}, {0xE12000, 0x1B}}, 0, 0, {8, 13, 2, 7, 8, 12, 0, 4}},
    {"super hi-res 640 mode, palette 2", k_shr, {{0xE19D01, 0x82}, {0xE120A0, 0xE4}}, 3, 0, {43, 46, 33, 36}},
    {"super hi-res: SCB bit 4 ignored", k_shr, {{0xE19D00, 0x15}, {0xE12000, 0x3C}}, 0, 0, {83, 83, 92, 92}},
};

class SuperHiresEdgeBytes : public qor_test::EdgeBytesTest {};

TEST_P(SuperHiresEdgeBytes, DrawTheirPixels) { expect_its_pixels(); }

INSTANTIATE_TEST_SUITE_P(Graphics, SuperHiresEdgeBytes, ::testing::ValuesIn(k_edges), qor_test::edge_case_name);

TEST_F(VideoTest, SuperHiresClearsThePagesItShows) {
    qor_test::expect_marks_cleared({
        {"super hi-res: pixels, SCBs, colour words", k_shr, 0x120, 0x80, false, 0, false},
    });
}

// A changed byte shows only the rows of its line, and draws no more than
// its own group of pixels.
TEST_F(VideoTest, ASuperHiresChangeShowsOnlyItsRows) {
    auto& f = fake_display();
    run(k_shr);
    redraw();
    std::memset(vid_display.pixels, 0x77, size_t(vid_display.pitch) * 400);
    f.presents.clear();
    cpu_write_byte(0xE12000 + 160 * 3 + 9, 0x12);  // line 3, byte 9: group 1 of the line
    redraw();
    ASSERT_EQ(f.presents.size(), 1u);
    EXPECT_EQ(f.presents[0], std::make_pair(vid_display.y + 6, vid_display.y + 7));
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) {
            const bool group = (y == 6 || y == 7) && x >= 32 && x < 64;
            if (!group) {
                ASSERT_EQ(vid_display.pixels[y * vid_display.pitch + x], 0x77) << x << "," << y;
            }
        }
    EXPECT_EQ(vid_display.pixels[6 * vid_display.pitch + 36], 1);
    EXPECT_EQ(vid_display.pixels[7 * vid_display.pitch + 39], 2);
}

// Entering super hi-res sets all 256 entries in one call; a colour word
// written later sets its group's entries in one call and draws no pixel.
TEST_F(VideoTest, SuperHiresPaletteCalls) {
    auto& f = fake_display();
    for (int i = 0; i < 0x200; i++) mem_slow_ram[0x19E00 + i] = uint8_t(i * 37);
    f.palette_calls.clear();
    run(k_shr);
    ASSERT_EQ(f.palette_calls.size(), 1u);
    EXPECT_EQ(f.palette_calls[0].first, 0);
    EXPECT_EQ(f.palette_calls[0].colors.size(), 256u);
    EXPECT_EQ(palette_difference(), "");
    redraw();
    const std::vector<uint8_t> before = display_image();

    f.palette_calls.clear();
    f.presents.clear();
    cpu_write_byte(0xE19E00, 0x00);
    cpu_write_byte(0xE19E01, 0x0F);  // entry 0: red 15, green 0, blue 0
    redraw();
    ASSERT_EQ(f.palette_calls.size(), 1u);
    EXPECT_EQ(f.palette_calls[0].first, 0);
    EXPECT_EQ(f.palette_calls[0].colors.size(), 4u) << "the group of entries 0-3";
    EXPECT_EQ(f.palette[0].r, 63);
    EXPECT_EQ(f.palette[0].g, 0);
    EXPECT_EQ(f.palette[0].b, 0);
    EXPECT_TRUE(f.presents.empty()) << "no pixel drawn";
    EXPECT_EQ(display_image(), before);

    // Two words far apart: one call from the lowest changed entry to the
    // highest.
    f.palette_calls.clear();
    cpu_write_byte(0xE19E00 + 2 * 9, 0x5A);
    cpu_write_byte(0xE19E00 + 2 * 250 + 1, 0x03);
    redraw();
    ASSERT_EQ(f.palette_calls.size(), 1u);
    EXPECT_EQ(f.palette_calls[0].first, 8);
    EXPECT_EQ(f.palette_calls[0].colors.size(), 252u - 8u);
    EXPECT_EQ(palette_difference(), "");
    EXPECT_EQ(f.palette[9].g, (5 << 2) | 1);
    EXPECT_EQ(f.palette[9].b, (10 << 2) | 2);
}

// The fill value at the start of a fill line is the last pixel of the
// 320-mode line above it as a full redraw leaves it, however little of that
// line was drawn; a 640-mode line in between passes it on.
TEST_F(VideoTest, FillCarriesAsAFullRedrawWould) {
    run(k_shr);
    cpu_write_byte(0xE19D00, 0x00);
    cpu_write_byte(0xE19D01, 0x80);
    cpu_write_byte(0xE19D02, 0x20);
    cpu_write_byte(0xE12000 + 159, 0x4B);   // line 0 ends with 11
    cpu_write_byte(0xE12000 + 160, 0x4B);   // line 1 (640 mode) leaves it
    cpu_write_byte(0xE12000 + 320, 0x00);   // line 2 starts with zeros
    redraw();
    EXPECT_EQ(vid_display.pixels[4 * vid_display.pitch + 0], 11);
    // A change at the start of line 0 redraws only that group of line 0:
    // line 2 still carries line 0's last pixel, not the pixel just drawn.
    cpu_write_byte(0xE12000, 0x77);
    redraw();
    EXPECT_EQ(vid_display.pixels[4 * vid_display.pitch + 0], 11);
    EXPECT_EQ(first_difference(display_image(), model_picture()), "");
}

}  // namespace
