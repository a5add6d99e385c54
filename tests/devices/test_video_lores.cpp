// The graphics renderers (lo-res, hi-res, their double forms, super hi-res):
// incremental redraws against full ones and the model under random writes,
// the edge bytes of each mode, the marks each renderer clears, the rows it
// shows and the palette calls of super hi-res.
#include <gtest/gtest.h>

#include <cctype>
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
#include "tests/support/video_fixture.h"

using qor_test::fake_display;
using qor_test::VideoTest;

namespace {

qor_test::model_switches shown_switches() {
    qor_test::model_switches s;
    s.text = vid_text;
    s.mixed = vid_mixed;
    s.page2 = vid_page2;
    s.hires = vid_hires;
    s.col80 = vid_80col;
    s.altchar = vid_altchar;
    s.dhires = vid_dhires;
    s.shr = vid_shr;
    s.mono = vid_mono;
    s.store80 = mem_80store;
    return s;
}

// The model's picture for the switches and memory as they are.
std::vector<uint8_t> expected() {
    const qor_test::video_memory m{mem_slow_ram, mem_slow_ram + 0x10000};
    return vid_shr ? qor_test::model_shr(m) : qor_test::model_apple2(m, shown_switches());
}

std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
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
std::string palette_difference() {
    const qor_test::video_memory m{mem_slow_ram, mem_slow_ram + 0x10000};
    for (int c = 0; c < 256; c++) {
        uint8_t want[3];
        qor_test::model_shr_color(m, c, want);
        const host_rgb got = fake_display().palette[c];
        if (got.r != want[0] || got.g != want[1] || got.b != want[2])
            return "entry " + std::to_string(c) + ": " + std::to_string(got.r) + "," + std::to_string(got.g) + "," +
                   std::to_string(got.b) + ", expected " + std::to_string(want[0]) + "," + std::to_string(want[1]) +
                   "," + std::to_string(want[2]);
    }
    return "";
}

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
        ASSERT_EQ(first_difference(incremental, expected()), "")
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

// One access to $E0/C0lo: 'r' read, 'w' write of v.
struct access {
    char kind;
    int lo;
    int v;
};

void run(const std::vector<access>& accesses) {
    for (const access& a : accesses) {
        if (a.kind == 'r')
            (void)cpu_read_byte(0xE0C000u | uint32_t(a.lo));
        else
            cpu_write_byte(0xE0C000u | uint32_t(a.lo), uint8_t(a.v));
    }
}

const std::vector<access> k_hires = {{'r', 0x50, 0}, {'r', 0x57, 0}};
const std::vector<access> k_hires_mono = {{'r', 0x50, 0}, {'r', 0x57, 0}, {'w', 0x29, 0x20}};
const std::vector<access> k_dhires = {{'r', 0x50, 0}, {'r', 0x57, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}};
const std::vector<access> k_lores = {{'r', 0x50, 0}};
const std::vector<access> k_dlores = {{'r', 0x50, 0}, {'r', 0x5E, 0}, {'w', 0x0D, 0}};
const std::vector<access> k_shr = {{'w', 0x29, 0x80}};

struct edge_case {
    const char* name;
    std::vector<access> switches;
    std::vector<std::pair<uint32_t, uint8_t>> writes;  // into banks $E0/$E1
    int y, x;                                          // the first display pixel checked
    std::vector<uint8_t> pixels;                       // from there to the right
};

const edge_case k_edges[] = {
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
    {"super hi-res $05 / $3C", k_shr, {{0xE19D00, 0x05}, {0xE12000, 0x3C}}, 1, 0, {83, 83, 92, 92, 80}},
    {"super hi-res fill $30 $00", k_shr, {{0xE19D00, 0x20}, {0xE12000, 0x30}}, 0, 0, {3, 3, 3, 3, 3, 3, 3, 3, 3}},
    {"super hi-res 640 mode $1B", k_shr, {{0xE19D00, 0x80}, {0xE12000, 0x1B}}, 0, 0, {8, 13, 2, 7, 8, 12, 0, 4}},
    {"super hi-res 640 mode, palette 2", k_shr, {{0xE19D01, 0x82}, {0xE120A0, 0xE4}}, 3, 0, {43, 46, 33, 36}},
    {"super hi-res: SCB bit 4 ignored", k_shr, {{0xE19D00, 0x15}, {0xE12000, 0x3C}}, 0, 0, {83, 83, 92, 92}},
};

class EdgeBytes : public VideoTest, public ::testing::WithParamInterface<edge_case> {};

TEST_P(EdgeBytes, DrawTheirPixels) {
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
    EXPECT_EQ(std::memcmp(vid_display.pixels + c.y * vid_display.pitch, vid_display.pixels + twin * vid_display.pitch,
                              size_t(vid_display.width)),
                  0);
    EXPECT_EQ(first_difference(display_image(), expected()), "");
}

INSTANTIATE_TEST_SUITE_P(Graphics, EdgeBytes, ::testing::ValuesIn(k_edges),
                         [](const ::testing::TestParamInfo<edge_case>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; p++)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Which dirty words a renderer clears: its own pages, and under MIXED the
// text page of its mixed rows (both banks for 80 columns).
TEST_F(VideoTest, EachRendererClearsThePagesItShows) {
    struct clear_case {
        const char* name;
        std::vector<access> switches;
        int first, pages;  // the pages cleared, as dirty-word indexes of $E0 ...
        bool aux;          // ... and of $E1 too
        int text_page;     // text page of the mixed rows, 0 for none
        bool text_aux;
    } cases[] = {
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
        {"super hi-res: pixels, SCBs, colour words", {{'w', 0x29, 0x80}}, 0x120, 0x80, false, 0, false},
    };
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

// A changed byte shows only the rows of its line: a hi-res line is rebuilt
// whole, a super hi-res byte alone.
TEST_F(VideoTest, AChangeShowsOnlyItsRows) {
    auto& f = fake_display();
    run(k_hires);
    redraw();
    f.presents.clear();
    cpu_write_byte(0xE02427, 0x7F);  // line 1, byte 39
    redraw();
    ASSERT_EQ(f.presents.size(), 1u);
    EXPECT_EQ(f.presents[0], std::make_pair(vid_display.y + 2, vid_display.y + 3));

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
    EXPECT_EQ(first_difference(display_image(), expected()), "");
    // One differing byte on page 2 before the flip back: its line alone.
    mem_slow_ram[0x2000 + 0x80 * 3] ^= 1;  // line 24 of page 1
    io_rd(0x54);
    redraw();
    ASSERT_EQ(f.presents.size(), 1u);
    EXPECT_EQ(f.presents[0], std::make_pair(vid_display.y + 48, vid_display.y + 49));
    EXPECT_EQ(first_difference(display_image(), expected()), "");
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
    EXPECT_EQ(first_difference(display_image(), expected()), "");
}

}  // namespace
