// The real program's window against the model: firmware of our own fills
// video memory by a rule the test repeats, sets the switches, the colours
// and the border, then spins; the window must show exactly the model's
// picture, in every text and graphics mode.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/screen_compare.h"
#include "tests/support/support.h"
#include "tests/support/video_model.h"

namespace {

// The graphics firmware's script (tests/firmware/video_gfx.inc): whole pages
// filled through a long pointer, byte k of a run start + k * step; banks $00
// and $01 reach $E0 and $E1 through shadowing.
struct fill {
    int bank, first_page, pages, start, step;
};

struct screen_case {
    const char* name;
    const char* firmware;
    qor_test::model_switches switches = {};  // as the firmware sets them: 40-column text if left out
    std::vector<fill> fills = {};            // none for the text firmware, which has a rule of its own
    int fg, bg, border;                      // $C022 and $C034 colours
};

const screen_case k_cases[] = {
    {.name = "text40", .firmware = "video_text40_rom_rom01.bin", .fg = 13, .bg = 2, .border = 6},
    {.name = "text40_altchar", .firmware = "video_alt40_rom_rom01.bin", .switches = {.altchar = true}, .fg = 13,
     .bg = 2, .border = 6},
    {.name = "text80", .firmware = "video_text80_rom_rom01.bin", .switches = {.col80 = true}, .fg = 13, .bg = 2,
     .border = 6},
    {.name = "mixed_hires_page2_80", .firmware = "video_hires80_rom_rom01.bin",
     .switches = {.text = false, .mixed = true, .page2 = true, .hires = true, .col80 = true},
     .fills = {{0x00, 0x40, 0x20, 3, 7}, {0xE0, 0x08, 0x04, 0xA0, 5}, {0xE1, 0x08, 0x04, 0x21, 11}},
     .fg = 13, .bg = 2, .border = 6},
    {.name = "mixed_lores_40", .firmware = "video_lores_rom_rom01.bin", .switches = {.text = false, .mixed = true},
     .fills = {{0xE0, 0x04, 0x04, 1, 3}}, .fg = 13, .bg = 2, .border = 6},
    {.name = "double_lores", .firmware = "video_dlores_rom_rom01.bin",
     .switches = {.text = false, .col80 = true, .dhires = true},
     .fills = {{0xE0, 0x04, 0x04, 9, 13}, {0xE1, 0x04, 0x04, 0x40, 3}}, .fg = 15, .bg = 0, .border = 6},
    {.name = "double_hires", .firmware = "video_dhires_rom_rom01.bin",
     .switches = {.text = false, .hires = true, .col80 = true, .dhires = true},
     .fills = {{0x00, 0x20, 0x20, 3, 7}, {0x01, 0x20, 0x20, 0x11, 9}}, .fg = 15, .bg = 0, .border = 6},
    {.name = "super_hires", .firmware = "video_shr_rom_rom01.bin", .switches = {.text = false, .shr = true},
     .fills = {{0xE1, 0x9D, 0x01, 0x00, 37},
               {0x01, 0x9E, 0x02, 0x12, 0x35},
               {0x01, 0x20, 0x40, 5, 3},
               {0xE1, 0x60, 0x3D, 0x77, 29}},
     .fg = 15, .bg = 0, .border = 0},
};

// The window's colour of every screen pixel, from the model.
std::vector<uint32_t> expected_screen(const screen_case& c) {
    std::vector<uint8_t> e0(0x10000), e1(0x10000);
    if (c.switches.text) {
        // The text firmware's rule (tests/firmware/video_text.inc): rows
        // 0-23, columns 0-39 in order hold 3, 10, 17, ... in bank $E0; bank
        // $E1 the same exclusive-or $5A.
        uint8_t v = 3;
        for (int row = 0; row < 24; row++)
            for (int col = 0; col < 40; col++, v = uint8_t(v + 7)) {
                const int a = qor_test::model_text_row_address(row, 1) + col;
                e0[size_t(a)] = v;
                e1[size_t(a)] = v ^ 0x5A;
            }
    }
    for (const fill& f : c.fills) {
        std::vector<uint8_t>& bank = (f.bank == 0x00 || f.bank == 0xE0) ? e0 : e1;
        uint8_t v = uint8_t(f.start);
        for (int a = f.first_page * 256; a < (f.first_page + f.pages) * 256; a++, v = uint8_t(v + f.step))
            bank[size_t(a)] = v;
    }
    const qor_test::video_memory m{e0.data(), e1.data()};
    if (c.switches.shr) {
        std::vector<uint32_t> screen(size_t(qor_test::k_window_w) * qor_test::k_window_h);
        const std::vector<uint8_t> shr = qor_test::model_shr(m);
        for (size_t i = 0; i < screen.size(); i++) {
            uint8_t rgb[3];
            qor_test::model_shr_color(m, shr[i], rgb);
            screen[i] = qor_test::widened(rgb);
        }
        return screen;
    }
    return qor_test::window_picture(qor_test::model_apple2(m, c.switches), [&](uint8_t entry) {
        const int index = entry == 252 ? c.border : entry == 253 ? c.bg : entry == 254 ? c.fg : entry;
        return qor_test::widened(qor_test::k_model_apple_colors[index]);
    });
}

void PrintTo(const screen_case& c, std::ostream* os) { *os << c.name; }

class Screenshot : public ::testing::TestWithParam<screen_case> {};

TEST_P(Screenshot, TheWindowShowsTheModelsPicture) {
    const screen_case& c = GetParam();
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware(c.firmware));
    ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
    const std::vector<uint32_t> want = expected_screen(c);

    qor_test::expect_window_shows(q, want, c.name);
    q.send_signal(SIGTERM);
    q.wait_exit();
}

INSTANTIATE_TEST_SUITE_P(Video, Screenshot, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<screen_case>& info) { return info.param.name; });

TEST(VideoStart, WithoutTheGlyphDataFileTheStartFails) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("spin_rom_rom01.bin"));
    std::remove((q.data_dir() + "/VAZODE/VAZODE.DAT").c_str());
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.dialog_ok()) << q.error();
    const qor_test::qor_exit end = q.wait_exit(20000);
    EXPECT_TRUE(end.exited && end.status == 1) << "status " << end.status << " signal " << end.signal;
    const std::string line =
        "    - Loading Allegro fonts : FAILED : " + q.data_dir() + "/VAZODE/VAZODE.DAT: No such file or directory\n";
    EXPECT_NE(end.log.find(line), std::string::npos) << end.log;
}

}  // namespace
