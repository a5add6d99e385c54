// Video set-up, palette, status line, the soft switches and the choice of
// mode with what it marks for redraw.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "devices/adb.h"
#include "devices/video.h"
#include "devices/video_internal.h"
#include "tests/support/video_fixture.h"

using qor_test::io_access;
using qor_test::fake_display;
using qor_test::run;
using qor_test::VideoTest;

namespace {

// SHR_ENTRY: all but the colour words, whose marks the palette load took.
enum Marks { NONE, ALL, SHR_ENTRY };
// Bit i stands for the status byte at $C01A + i, so the order of these values is the order of the
// registers: TEXT is $C01A, COL80 (1 << 5) is $C01F.
enum Reads { TEXT = 1, MIXED = 2, PAGE2 = 4, HIRES = 8, ALTCHAR = 16, COL80 = 32 };

// One row of the switch table: accesses to perform from the fixture's starting state, then the
// state expected after the last of them.
struct switch_case {
    const char* name;
    // Each entry is a kind, a register offset from $C000 and a value: 'r' reads, 'w' writes, and
    // 'c' drops the marks gathered so far, so that a row can judge its last step alone.
    std::vector<io_access> accesses;
    // Index into vid_renderers. In 0 to 11, bit 0 is page 2, bit 1 is 80 columns or double
    // resolution, and 4 or 8 is added for lo-res or hi-res: double hi-res page 2 is 8 + 2 + 1 =
    // 11. Super hi-res is 12.
    int mode;
    // What is marked since the last 'c', or since the start of the row if it has none.
    Marks marks;
    int reads;  // the $C01A-$C01F status bits that must read $80
};

// The status bits report the switches, not the picture: with 80STORE on, PAGE2 still reads $80
// while the mode stays on page 1. In the same way HIRES reads $80 in text and under super hi-res.
// A switch that leaves the visible picture alone must mark nothing, which is why ALTCHAR and 80COL
// have rows both with and without MIXED.
const switch_case k_switch_cases[] = {
    {"reset: 40-column text page 1", {}, 0, NONE, TEXT},
    {"80COL on", {{'w', 0x0D, 0}}, 2, ALL, TEXT | COL80},
    {"reads of $C00C-$C00F switch too", {{'r', 0x0D, 0}}, 2, ALL, TEXT | COL80},
    {"PAGE2 on", {{'r', 0x55, 0}}, 1, ALL, TEXT | PAGE2},
    {"PAGE2 twice marks once", {{'r', 0x55, 0}, {'c', 0, 0}, {'r', 0x55, 0}}, 1, NONE, TEXT | PAGE2},
    {"PAGE2 through the state register", {{'w', 0x68, 0x48}}, 1, ALL, TEXT | PAGE2},
    {"80STORE then PAGE2 keeps page 1", {{'w', 0x01, 0}, {'r', 0x55, 0}}, 0, NONE, TEXT | PAGE2},
    {"PAGE2 then 80STORE shows page 1 again", {{'r', 0x55, 0}, {'c', 0, 0}, {'w', 0x01, 0}}, 0, ALL, TEXT | PAGE2},
    {"80STORE off shows page 2", {{'w', 0x01, 0}, {'r', 0x55, 0}, {'c', 0, 0}, {'w', 0x00, 0}}, 1, ALL,
     TEXT | PAGE2},
    {"TEXT off: lo-res", {{'r', 0x50, 0}}, 4, ALL, 0},
    {"lo-res page 2", {{'r', 0x50, 0}, {'r', 0x55, 0}}, 5, ALL, PAGE2},
    {"HIRES in text stays text and marks nothing", {{'r', 0x57, 0}}, 0, NONE, TEXT | HIRES},
    {"hi-res", {{'r', 0x50, 0}, {'r', 0x57, 0}}, 8, ALL, HIRES},
    {"double resolution alone is lo-res", {{'r', 0x50, 0}, {'r', 0x5E, 0}}, 4, ALL, 0},
    {"double lo-res", {{'r', 0x50, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}}, 6, ALL, COL80},
    {"double hi-res page 2", {{'r', 0x50, 0}, {'r', 0x57, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}, {'r', 0x55, 0}}, 11,
     ALL, HIRES | COL80 | PAGE2},
    {"$C05F ends double resolution", {{'r', 0x50, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}, {'r', 0x5F, 0}}, 4, ALL,
     COL80},
    {"super hi-res overrides everything", {{'r', 0x50, 0}, {'r', 0x57, 0}, {'w', 0x29, 0x80}}, 12, SHR_ENTRY,
     HIRES},
    {"back from super hi-res", {{'w', 0x29, 0x80}, {'c', 0, 0}, {'w', 0x29, 0x00}}, 0, ALL, TEXT},
    {"MIXED in text marks nothing", {{'r', 0x53, 0}}, 0, NONE, TEXT | MIXED},
    {"MIXED in lo-res marks all", {{'r', 0x50, 0}, {'c', 0, 0}, {'r', 0x53, 0}}, 4, ALL, MIXED},
    {"ALTCHAR in 40 columns marks all", {{'w', 0x0F, 0}}, 0, ALL, TEXT | ALTCHAR},
    {"ALTCHAR off again marks all", {{'w', 0x0F, 0}, {'c', 0, 0}, {'r', 0x0E, 0}}, 0, ALL, TEXT},
    {"ALTCHAR in 80 columns marks nothing", {{'w', 0x0D, 0}, {'c', 0, 0}, {'w', 0x0F, 0}}, 2, NONE,
     TEXT | COL80 | ALTCHAR},
    {"ALTCHAR under mixed 40-column rows marks all", {{'r', 0x50, 0}, {'r', 0x53, 0}, {'c', 0, 0}, {'w', 0x0F, 0}},
     4, ALL, MIXED | ALTCHAR},
    {"ALTCHAR in plain lo-res marks nothing", {{'r', 0x50, 0}, {'c', 0, 0}, {'w', 0x0F, 0}}, 4, NONE, ALTCHAR},
    {"80COL under mixed hi-res marks all", {{'r', 0x50, 0}, {'r', 0x57, 0}, {'r', 0x53, 0}, {'c', 0, 0}, {'w', 0x0D, 0}},
     8, ALL, HIRES | MIXED | COL80},
    {"80COL in plain lo-res marks nothing", {{'r', 0x50, 0}, {'c', 0, 0}, {'w', 0x0D, 0}}, 4, NONE, COL80},
    {"monochrome in hi-res marks all", {{'r', 0x50, 0}, {'r', 0x57, 0}, {'c', 0, 0}, {'w', 0x29, 0x20}}, 8, ALL,
     HIRES},
    {"monochrome in text marks nothing", {{'w', 0x29, 0x20}}, 0, NONE, TEXT},
    {"linear alone marks nothing", {{'w', 0x29, 0x40}}, 0, NONE, TEXT},
};

// Joins the video fixture to the table, so the fixture is built anew for every row and no switch
// carries over from the row before.
class SwitchCases : public VideoTest, public ::testing::WithParamInterface<switch_case> {};

TEST_P(SwitchCases, ModeRendererReadBacksAndMarks) {
    const switch_case& c = GetParam();
    // Marks left by the set-up would otherwise make the rows that expect NONE fail.
    clear_marks();
    run(c.accesses);
    EXPECT_EQ(vid_mode, c.mode);
    EXPECT_EQ(vid_renderer, vid_renderers[c.mode]);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE("$C01" + std::string(1, "ABCDEF"[i]));
        // The whole byte is compared, so the low seven bits must read 0. The shift binds before
        // the &: TEXT | COL80 is 33, which gives $80 for i = 0 and i = 5 and 0 between them.
        EXPECT_EQ(io_rd(0x1A + i), (c.reads >> i & 1) ? 0x80 : 0);
    }
    if (c.marks == ALL) {
        EXPECT_TRUE(all_marked());
    } else if (c.marks == SHR_ENTRY) {
        // Words 0 to 255 are the pages of bank $E0 and 256 to 511 those of bank $E1. The two
        // exceptions are 256 + $9E and 256 + $9F, the pages of the super hi-res colour words.
        for (int p = 0; p < 512; p++)
            EXPECT_EQ(mem_video_dirty[p], p == 0x19E || p == 0x19F ? 0u : ~0u) << "dirty word " << p;
    } else {
        EXPECT_TRUE(no_marks());
    }
}

INSTANTIATE_TEST_SUITE_P(Video, SwitchCases, ::testing::ValuesIn(k_switch_cases),
                         [](const ::testing::TestParamInfo<switch_case>& info) {
                             // gtest takes only letters, digits and underscores in a test name and
                             // refuses duplicates, so the row names must still differ once
                             // test_name has converted them.
                             return qor_test::test_name(info.param.name);
                         });

TEST_F(VideoTest, TheTextModesHaveTheTextRenderers) {
    EXPECT_EQ(vid_renderers[0], vid_render_text40_page1);
    EXPECT_EQ(vid_renderers[1], vid_render_text40_page2);
    EXPECT_EQ(vid_renderers[2], vid_render_text80_page1);
    EXPECT_EQ(vid_renderers[3], vid_render_text80_page2);
}

TEST_F(VideoTest, NewVideoKeepsBitsSevenToFiveAndReadsBitZero) {
    for (int v : {0x00, 0x1F, 0x20, 0x40, 0x80, 0xFF}) {
        SCOPED_TRACE(v);
        io_wr(0x29, uint8_t(v));
        // Bits 4 to 1 are dropped and bit 0 reads 1 whatever was written: $1F reads back as $01
        // and $FF as $E1.
        EXPECT_EQ(io_rd(0x29), (v & 0xE0) | 1);
    }
}

TEST_F(VideoTest, TextColorsAndScanLineCounters) {
    io_wr(0x22, 0xA7);
    EXPECT_EQ(io_rd(0x22), 0xA7);
    EXPECT_EQ(vid_text_fg, 10);
    EXPECT_EQ(vid_text_bg, 7);
    struct { int line, vert; } counts[] = {{0, 125}, {1, 125}, {2, 126}, {199, 224}, {261, 255}};
    for (auto c : counts) {
        SCOPED_TRACE(c.line);
        vid_scan_line = c.line;
        EXPECT_EQ(io_rd(0x2E), c.vert);
        EXPECT_EQ(io_rd(0x2F) & 0x80, (c.line & 1) << 7);
    }
}

// $C032: a 0 bit clears its flag and releases its source once; bit 7 stays
// while either flag does.
TEST_F(VideoTest, ClearingTheVideoInterrupts) {
    // In the write, bits 6 and 5 act on the flags of the same position. $C0 written with $20 keeps
    // bit 5, which was not pending, and clears bit 6; no flag is left, so bit 7 falls too and the
    // result is 0.
    struct { int pending, write, left; } cases[] = {
        {0xE0, 0x40, 0xC0}, {0xE0, 0x20, 0xA0}, {0xE0, 0x00, 0x00}, {0xE0, 0x60, 0xE0},
        {0xC0, 0x20, 0x00}, {0xC0, 0x40, 0xC0}, {0xC0, 0x00, 0x00}, {0xA0, 0x40, 0x00}, {0xA0, 0xFF, 0xA0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "pending $" << c.pending << " write $" << c.write);
        cpu_clear_irq();
        vid_vgc_int = c.pending;
        // Setting vid_vgc_int directly raises nothing in the CPU, so the matching sources are
        // raised by hand to make flags and sources agree before the write.
        if (c.pending & VID_VGC_SECOND) cpu_raise_irq(CPU_IRQ_SECOND);
        if (c.pending & VID_VGC_SCANLINE) cpu_raise_irq(CPU_IRQ_SCANLINE);
        io_wr(0x32, uint8_t(c.write));
        EXPECT_EQ(vid_vgc_int, c.left);
        EXPECT_EQ((cpu_irq_sources & CPU_IRQ_SECOND) != 0, (c.left & VID_VGC_SECOND) != 0);
        EXPECT_EQ((cpu_irq_sources & CPU_IRQ_SCANLINE) != 0, (c.left & VID_VGC_SCANLINE) != 0);
        // One line is held per pending flag, so $E0 left means 2 and $C0 means 1. A source
        // released twice, or not at all, would show up in this count.
        EXPECT_EQ(cpu_irq_lines, __builtin_popcount(unsigned(c.left & 0x60)));
    }
    cpu_clear_irq();
}

TEST_F(VideoTest, C023WritesOnlyTheEnables) {
    vid_vgc_int = 0xE0;
    cpu_raise_irq(CPU_IRQ_SECOND);
    io_wr(0x23, 0xFF);
    EXPECT_EQ(core_second_int_enable, 1);
    EXPECT_EQ(core_scanline_int_enable, 1);
    // The pending bits $E0 plus the two enables in bits 2 and 1, $06. The other bits of the $FF
    // written do not come back.
    EXPECT_EQ(io_rd(0x23), 0xE6);
    io_wr(0x23, 0x00);
    EXPECT_EQ(io_rd(0x23), 0xE0);
    EXPECT_EQ(vid_vgc_int, 0xE0);
    // Turning the enables off does not withdraw an interrupt already raised; its flag and its
    // source both stay.
    EXPECT_TRUE(cpu_irq_sources & CPU_IRQ_SECOND);
    cpu_clear_irq();
}

// The vertical blank source is not one of the pending flags here, so it must outlive vid_reset and
// the line count goes from 3 to 1, not to 0.
TEST_F(VideoTest, ResetClearsThePendingFlagsAndReleasesTheirSources) {
    vid_vgc_int = 0xE0;
    cpu_raise_irq(CPU_IRQ_SECOND);
    cpu_raise_irq(CPU_IRQ_SCANLINE);
    cpu_raise_irq(CPU_IRQ_VBL);
    vid_reset();
    EXPECT_EQ(vid_vgc_int, 0);
    EXPECT_EQ(cpu_irq_sources, uint32_t(CPU_IRQ_VBL));
    EXPECT_EQ(cpu_irq_lines, 1);
    cpu_clear_irq();
}

// A flip carries the old page's marks and marks where the pages differ, in
// hi-res and in the text pages of the mixed rows; nothing else.
TEST_F(VideoTest, HiresPageFlipMarksOnlyWhatDiffers) {
    io_rd(0x50);
    io_rd(0x57);
    ASSERT_EQ(vid_mode, 8);
    // Entering hi-res marked everything; without this the marks of the flip itself could not be
    // told apart.
    clear_marks();
    io_rd(0x55);
    EXPECT_EQ(vid_mode, 9);
    EXPECT_TRUE(no_marks()) << "equal pages, nothing pending";

    uint8_t* e0 = mem_slow_ram;
    uint8_t* e1 = mem_slow_ram + 0x10000;
    // A mark word covers a 256-byte page and each of its 32 bits a group of 8 bytes: offset $108
    // is page $21, and $08 / 8 gives bit 1. The text byte below ends in $F8, so bit 31.
    e0[0x2000 + 0x108] = 1;  // hi-res page 1, page $21 group 1
    e1[0x0800 + 0x2F8] = 1;  // text page 2 of bank $E1, page $0A group 31
    // The screen does not show this change yet. Comparing the pages alone could miss it, if the
    // change made them equal, so the flip has to carry the mark to the same place in page 1, word
    // $23.
    mem_video_dirty[0x40 + 3] = 0x10;  // a change of page 2 still to draw
    io_rd(0x54);
    EXPECT_EQ(vid_mode, 8);
    for (int i = 0; i < 512; i++) {
        uint32_t want = 0;
        if (i == 0x21) want = 1u << 1;
        if (i == 0x23) want = 0x10;
        if (i == 0x43) want = 0x10;  // the old page keeps its own marks
        // The difference was written in text page 2 at page $0A, but the mark belongs to the page
        // now shown, four pages lower at $06.
        if (i == 256 + 0x06) want = 1u << 31;
        EXPECT_EQ(mem_video_dirty[i], want) << "dirty word " << i;
    }
    // Returns the touched ranges to zero, so that the two pages compare equal again.
    std::memset(e0 + 0x2000, 0, 0x100 * 2);
    std::memset(e1 + 0x0800, 0, 0x400);
}

TEST_F(VideoTest, DoubleHiresFlipComparesBothBanks) {
    for (int lo : {0x50, 0x57, 0x5E}) io_rd(lo);
    io_wr(0x0D, 0);
    ASSERT_EQ(vid_mode, 10);
    clear_marks();
    // Offset $4010 of bank $E1 is page $40, group $10 / 8 = 2, hence the value 4 in word 256 +
    // $40. The main bank is equal in both pages and gets no mark.
    mem_slow_ram[0x10000 + 0x4000 + 0x10] = 9;  // aux hi-res page 2, group 2
    io_rd(0x55);
    EXPECT_EQ(vid_mode, 11);
    for (int i = 0; i < 512; i++) EXPECT_EQ(mem_video_dirty[i], i == 256 + 0x40 ? 4u : 0u) << "dirty word " << i;
    mem_slow_ram[0x10000 + 0x4010] = 0;
}

// vid_renderer is a plain function pointer, which cannot carry state, so the count lives outside
// the function and the test must zero it before use.
int renders;
void count_render() { renders++; }

TEST_F(VideoTest, FramePacingAtFourThenLowered) {
    vid_refresh_interval = 4;
    vid_frame_count = 0;
    vid_renderer = count_render;
    renders = 0;
    std::vector<int> drawn;
    for (int f = 1; f <= 12; f++) {
        const int before = renders;
        vid_frame();
        if (renders != before) drawn.push_back(f);
    }
    EXPECT_EQ(drawn, (std::vector<int>{4, 8, 12}));
    vid_frame();
    vid_frame();
    vid_refresh_interval = 2;  // the count (2) is already at the new interval
    // This frame takes the count to 3, past the interval of 2. It draws because reaching or
    // passing the interval is enough; a test for equality would miss it.
    vid_frame();
    EXPECT_EQ(renders, 4);
    vid_refresh_interval = 0;
    vid_frame();
    vid_frame();
    EXPECT_EQ(renders, 6) << "an interval below 1 redraws every frame";
}

// Expected positions centre the display: x is (screen width - display width) / 2 and y likewise.
// For 800x600, text at 560x384 gives 120 and 108, super hi-res at 640x400 gives 80 and 100.
struct place_case {
    int screen_mode, screen_w, screen_h;
    int text_x, text_y, shr_x, shr_y;
};

TEST_F(VideoTest, TheDisplaysPlacePerScreenAndDisplaySize) {
    const place_case cases[] = {
        {0, 640, 400, 40, 8, 0, 0},    {1, 640, 400, 40, 8, 0, 0},       {2, 640, 480, 40, 48, 0, 40},
        {3, 800, 600, 120, 108, 80, 100}, {7, 640, 400, 40, 8, 0, 0},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.screen_mode);
        // The fixture already has a screen open, and it must be closed before another size is
        // opened.
        close_video();
        ASSERT_EQ(open_video(c.screen_mode), 0);
        EXPECT_NE(init_log.find("    - Passing to windowed mode " + std::to_string(c.screen_w) + "x" +
                                std::to_string(c.screen_h) + "x256 : Passed\n"),
                  std::string::npos)
            << init_log;
        EXPECT_EQ(fake_display().width, c.screen_w);
        EXPECT_EQ(fake_display().height, c.screen_h);
        EXPECT_EQ(vid_display.x, c.text_x);
        EXPECT_EQ(vid_display.y, c.text_y);
        EXPECT_EQ(vid_display.width, 560);
        EXPECT_EQ(vid_display.height, 384);
        // One byte per pixel, rows screen_w apart: in mode 3 the display starts at 108 * 800 + 120
        // = 86520.
        EXPECT_EQ(vid_display.pixels, fake_display().rows.data() + c.text_y * c.screen_w + c.text_x);
        // Switching to super hi-res moves and resizes the display at once, without reopening the
        // screen.
        io_wr(0x29, 0x80);
        EXPECT_EQ(vid_display.x, c.shr_x);
        EXPECT_EQ(vid_display.y, c.shr_y);
        EXPECT_EQ(vid_display.width, 640);
        EXPECT_EQ(vid_display.height, 400);
        // The anchor is half of 640x400, and it is the same for every screen size in the table.
        EXPECT_EQ(adb_mouse_anchor_x, 320);
        EXPECT_EQ(adb_mouse_anchor_y, 200);
        ASSERT_FALSE(fake_display().presents.empty());
        // A present is a pair of first and last row, both included, so this one covers the whole
        // screen.
        EXPECT_EQ(fake_display().presents.back(), std::make_pair(0, c.screen_h - 1));
    }
}

// Everything outside the display is colour 252; a full redraw fills it
// again over whatever the front-end drew there.
TEST_F(VideoTest, TheBorderIsFilledAndRefilled) {
    // The 800x600 screen leaves a border on all four sides, 120 columns and 108 rows in the text
    // modes.
    close_video();
    ASSERT_EQ(open_video(3), 0);
    auto& f = fake_display();
    // Reads vid_display on each call, so it follows the current mode.
    auto border_ok = [&] {
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++) {
                const bool inside = x >= vid_display.x && x < vid_display.x + vid_display.width &&
                                    y >= vid_display.y && y < vid_display.y + vid_display.height;
                if (!inside && f.rows[size_t(y * f.width + x)] != 252) return false;
            }
        return true;
    };
    EXPECT_TRUE(border_ok());
    redraw();
    // Both scribbles, the last 8 rows and the first 100 pixels, lie outside display rows 108 to
    // 491, so the image saved next is unaffected by them.
    std::memset(&f.rows[size_t((f.height - 8) * f.width)], 15, size_t(8 * f.width));  // a status line
    std::memset(&f.rows[0], 0, 100);
    const std::vector<uint8_t> inside = display_image();
    f.presents.clear();
    vid_redraw_all();
    EXPECT_TRUE(border_ok());
    EXPECT_EQ(display_image(), inside) << "the display waits for the next redraw";
    EXPECT_TRUE(all_marked());
    ASSERT_EQ(f.presents.size(), 1u);
    EXPECT_EQ(f.presents[0], std::make_pair(0, f.height - 1));
}

void expect_colour(int entry, host_rgb want) {
    const host_rgb got = fake_display().palette[entry];
    EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
        << "entry " << entry << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
}

// Each channel runs from 0 to 63, not to 255.
constexpr host_rgb k_apple[16] = {
    {0, 0, 0},   {54, 0, 12},  {0, 0, 37},   {54, 7, 54},  {0, 29, 7},   {20, 20, 20}, {7, 7, 63},   {24, 41, 63},
    {33, 20, 0}, {63, 24, 0},  {41, 41, 41}, {63, 37, 33}, {0, 54, 0},   {63, 63, 0},  {20, 63, 37}, {63, 63, 63},
};

// Entry 252 is the border, 253 the text background and 254 the text foreground. A write to $C022
// loads the three together, with the high nibble as foreground: $1E puts colour 14 in 253 and
// colour 1 in 254. A border change loads entry 252 alone.
TEST_F(VideoTest, PaletteAfterResetThenTextColoursAndBorder) {
    auto& f = fake_display();
    for (int i = 0; i < 16; i++) expect_colour(i, k_apple[i]);
    expect_colour(252, k_apple[0]);
    expect_colour(253, k_apple[0]);
    expect_colour(254, k_apple[15]);
    EXPECT_EQ(vid_status_color, 15);
    EXPECT_EQ(vid_dialog_bg, 0);

    f.palette_calls.clear();
    io_wr(0x22, 0x1E);
    ASSERT_EQ(f.palette_calls.size(), 1u);
    EXPECT_EQ(f.palette_calls[0].first, 252);
    EXPECT_EQ(f.palette_calls[0].colors.size(), 3u);
    expect_colour(253, k_apple[14]);
    expect_colour(254, k_apple[1]);

    f.palette_calls.clear();
    io_wr(0x34, 0xF5);  // the clock register passes the low nibble
    ASSERT_EQ(f.palette_calls.size(), 1u);
    EXPECT_EQ(f.palette_calls[0].first, 252);
    EXPECT_EQ(f.palette_calls[0].colors.size(), 1u);
    expect_colour(252, k_apple[5]);
    EXPECT_EQ(io_rd(0x34) & 0x0F, 5);
    io_wr(0x34, 0x05);
    vid_set_border_color(0x25);  // masked to the same colour
    // The calls were not cleared after the $F5 write, so the 1 counted here is that write's own;
    // the two later ones add nothing.
    EXPECT_EQ(f.palette_calls.size(), 1u) << "an unchanged border makes no palette call";
}

TEST_F(VideoTest, LeavingSuperHiresRestoresTheApplePalette) {
    auto& f = fake_display();
    io_wr(0x29, 0x80);
    f.palette_calls.clear();
    // Spoils an entry below 16, as super hi-res colours would, to prove that leaving the mode
    // really reloads it.
    f.palette[3] = {1, 2, 3};
    io_wr(0x29, 0x00);
    ASSERT_EQ(f.palette_calls.size(), 2u);
    EXPECT_EQ(f.palette_calls[0].first, 0);
    EXPECT_EQ(f.palette_calls[0].colors.size(), 16u);
    EXPECT_EQ(f.palette_calls[1].first, 252);
    expect_colour(3, k_apple[3]);
    EXPECT_EQ(vid_display.width, 560);
}

TEST_F(VideoTest, StatusLineOnlyWhenOn) {
    auto& f = fake_display();
    vid_draw_status("2.5 - 2.4 -  80 ");
    EXPECT_TRUE(f.texts.empty());
    host_status_line = 1;
    vid_draw_status("2.5 - 2.4 -  80 ");
    ASSERT_EQ(f.texts.size(), 1u);
    EXPECT_EQ(f.texts[0].x, 0);
    // The text is 8 rows high and sits on the last rows of the 400-line screen: 400 - 8 = 392.
    EXPECT_EQ(f.texts[0].y, 392);
    EXPECT_EQ(f.texts[0].color, 15);
    EXPECT_EQ(f.texts[0].text, "2.5 - 2.4 -  80 ");
}

// The switches must keep working with no screen: the mode is still followed, ending at 0, while
// every path to the palette or to a present stays silent.
TEST_F(VideoTest, WithoutAScreenNothingIsDrawnOrSet) {
    close_video();
    auto& f = fake_display();
    f.palette_calls.clear();
    f.presents.clear();
    vid_reset();
    io_wr(0x29, 0x80);
    io_wr(0x29, 0x00);
    io_wr(0x22, 0x12);
    io_wr(0x34, 0x03);
    vid_redraw_all();
    // With an interval of 1 the very next vid_frame is due, so the frame path is really tried.
    vid_refresh_interval = 1;
    vid_frame();
    EXPECT_TRUE(f.palette_calls.empty());
    EXPECT_TRUE(f.presents.empty());
    EXPECT_EQ(vid_display.pixels, nullptr);
    EXPECT_EQ(vid_mode, 0);
}

TEST_F(VideoTest, NeitherGraphicsAttemptWorks) {
    close_video();
    qor_test::fake_display_reset();
    // One failure for each of the two attempts, windowed first and then any driver; open_calls
    // records them as 0 and 1.
    fake_display().failing_opens = 2;
    // Starts at the value not expected, so a result that was never stored cannot pass.
    int status = 0;
    const std::string log = qor_test::capture_stdout([&] { status = vid_init(); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(log,
              "\nInitializing emulator console\n"
              "    - Passing to windowed mode 640x400x256 : FAILED\nError returned by Allegro : \n"
              "fake: no window of 640x400\n"
              "\nAttemping to pass to any graphics driver...... FAILED\nError returned by Allegro : \n"
              "fake: no driver for 640x400\n");
    EXPECT_EQ(fake_display().open_calls, (std::vector<int>{0, 1}));
}

TEST_F(VideoTest, TheSecondAttemptServes) {
    close_video();
    qor_test::fake_display_reset();
    fake_display().failing_opens = 1;
    int status = 1;
    const std::string log = qor_test::capture_stdout([&] { status = vid_init(); });
    EXPECT_EQ(status, 0);
    EXPECT_NE(log.find("\nAttemping to pass to any graphics driver...... Passed\n    - Loading Allegro fonts : Done\n"),
              std::string::npos)
        << log;
}

TEST_F(VideoTest, AMissingDataFileFailsTheStart) {
    close_video();
    const std::string dat = std::string(std::getenv("QOR_PATH")) + "/VAZODE/VAZODE.DAT";
    // Really deletes the file, so QOR_PATH must be set and name a folder that the tests may alter.
    std::remove(dat.c_str());
    qor_test::fake_display_reset();
    int status = 0;
    const std::string log = qor_test::capture_stdout([&] { status = vid_init(); });
    EXPECT_EQ(status, 1);
    // The screen opens before the fonts are loaded, so the log shows it as passed although
    // vid_init returns 1.
    EXPECT_EQ(log, "\nInitializing emulator console\n    - Passing to windowed mode 640x400x256 : Passed\n"
                   "    - Loading Allegro fonts : FAILED : " + dat + ": cannot open the file\n");
}

}  // namespace
