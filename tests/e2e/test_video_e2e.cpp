// The real program's window against the model: firmware of our own fills
// the text screen by a rule the test repeats, sets the text colours and the
// border, then spins; the window must show exactly the model's picture.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/screen_compare.h"
#include "tests/support/support.h"
#include "tests/support/video_model.h"

namespace {

// The firmware's colours: $C022 = $D2, border 6.
constexpr int k_fg = 13, k_bg = 2, k_border = 6;

// The firmware's rule: rows 0-23, columns 0-39 in order hold 3, 10, 17, ...
// in bank $E0; bank $E1 the same exclusive-or $5A.
std::vector<uint32_t> expected_screen(bool col80, bool altchar) {
    std::vector<uint8_t> e0(0x10000), e1(0x10000);
    uint8_t v = 3;
    for (int row = 0; row < 24; row++)
        for (int col = 0; col < 40; col++, v = uint8_t(v + 7)) {
            const int a = qor_test::model_text_row_address(row, 1) + col;
            e0[size_t(a)] = v;
            e1[size_t(a)] = v ^ 0x5A;
        }
    std::vector<uint8_t> display(size_t(qor_test::k_model_w) * qor_test::k_model_h);
    qor_test::model_text(display, {e0.data(), e1.data()}, 1, col80, altchar, 0);
    return qor_test::window_picture(display, [](uint8_t entry) {
        return qor_test::widened(qor_test::k_model_apple_colors[entry == 252 ? k_border : entry == 253 ? k_bg : k_fg]);
    });
}

struct screen_case {
    const char* firmware;
    bool col80, altchar;
};

class TextScreenshot : public ::testing::TestWithParam<screen_case> {};

TEST_P(TextScreenshot, TheWindowShowsTheModelsPicture) {
    const screen_case& c = GetParam();
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware(c.firmware));
    ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
    const std::vector<uint32_t> want = expected_screen(c.col80, c.altchar);

    qor_test::expect_window_shows(q, want, c.firmware);
    q.send_signal(SIGTERM);
    q.wait_exit();
}

INSTANTIATE_TEST_SUITE_P(Video, TextScreenshot,
                         ::testing::Values(screen_case{"video_text40_rom_rom01.bin", false, false},
                                           screen_case{"video_alt40_rom_rom01.bin", false, true},
                                           screen_case{"video_text80_rom_rom01.bin", true, false}),
                         [](const ::testing::TestParamInfo<screen_case>& info) {
                             const std::string f = info.param.firmware;
                             return f.substr(0, f.find("_rom"));
                         });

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
