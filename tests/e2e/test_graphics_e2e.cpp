// The real program's window in the graphics modes against the model:
// firmware of our own fills video memory by a rule the test repeats, sets
// the switches, then spins; the window must show the model's picture.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/screen_compare.h"
#include "tests/support/support.h"
#include "tests/support/video_model.h"

namespace {

// The firmware's script (tests/firmware/video_gfx.inc): whole pages filled
// through a long pointer, byte k of a run start + k * step; banks $00 and
// $01 reach $E0 and $E1 through shadowing.
struct fill {
    int bank, first_page, pages, start, step;
};

struct graphics_case {
    const char* name;
    const char* firmware;
    std::vector<fill> fills;
    qor_test::model_switches switches;
    int fg, bg, border;  // $C022 and $C034 colours
};

qor_test::model_switches graphics(bool mixed, bool page2, bool hires, bool col80, bool dhires, bool shr) {
    qor_test::model_switches s;
    s.text = false;
    s.mixed = mixed;
    s.page2 = page2;
    s.hires = hires;
    s.col80 = col80;
    s.dhires = dhires;
    s.shr = shr;
    return s;
}

const graphics_case k_cases[] = {
    {"mixed_hires_page2_80", "video_hires80_rom_rom01.bin",
     {{0x00, 0x40, 0x20, 3, 7}, {0xE0, 0x08, 0x04, 0xA0, 5}, {0xE1, 0x08, 0x04, 0x21, 11}},
     graphics(true, true, true, true, false, false), 13, 2, 6},
    {"mixed_lores_40", "video_lores_rom_rom01.bin", {{0xE0, 0x04, 0x04, 1, 3}},
     graphics(true, false, false, false, false, false), 13, 2, 6},
    {"double_lores", "video_dlores_rom_rom01.bin", {{0xE0, 0x04, 0x04, 9, 13}, {0xE1, 0x04, 0x04, 0x40, 3}},
     graphics(false, false, false, true, true, false), 15, 0, 6},
    {"double_hires", "video_dhires_rom_rom01.bin", {{0x00, 0x20, 0x20, 3, 7}, {0x01, 0x20, 0x20, 0x11, 9}},
     graphics(false, false, true, true, true, false), 15, 0, 6},
    {"super_hires", "video_shr_rom_rom01.bin",
     {{0xE1, 0x9D, 0x01, 0x00, 37},
      {0x01, 0x9E, 0x02, 0x12, 0x35},
      {0x01, 0x20, 0x40, 5, 3},
      {0xE1, 0x60, 0x3D, 0x77, 29}},
     graphics(false, false, false, false, false, true), 15, 0, 0},
};

// The window's colour of every screen pixel, from the model.
std::vector<uint32_t> expected_screen(const graphics_case& c) {
    std::vector<uint8_t> e0(0x10000), e1(0x10000);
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

class GraphicsScreenshot : public ::testing::TestWithParam<graphics_case> {};

TEST_P(GraphicsScreenshot, TheWindowShowsTheModelsPicture) {
    const graphics_case& c = GetParam();
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware(c.firmware));
    ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
    const std::vector<uint32_t> want = expected_screen(c);

    qor_test::expect_window_shows(q, want, c.name);
    q.send_signal(SIGTERM);
    q.wait_exit();
}

INSTANTIATE_TEST_SUITE_P(Video, GraphicsScreenshot, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<graphics_case>& info) { return info.param.name; });

}  // namespace
