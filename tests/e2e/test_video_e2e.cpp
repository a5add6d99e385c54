// The real program's window against the model: firmware of our own fills
// the text screen by a rule the test repeats, sets the text colours and the
// border, then spins; the window must show exactly the model's picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"
#include "tests/support/video_model.h"

namespace {

constexpr int k_screen_w = 640, k_screen_h = 400;
constexpr int k_display_x = 40, k_display_y = 8;
constexpr int k_status_rows = 8;  // the status line's rows are not compared

// The firmware's colours: $C022 = $D2, border 6.
constexpr int k_fg = 13, k_bg = 2, k_border = 6;
constexpr uint8_t k_apple[16][3] = {
    {0, 0, 0},   {54, 0, 12},  {0, 0, 37},   {54, 7, 54},  {0, 29, 7},   {20, 20, 20}, {7, 7, 63},   {24, 41, 63},
    {33, 20, 0}, {63, 24, 0},  {41, 41, 41}, {63, 37, 33}, {0, 54, 0},   {63, 63, 0},  {20, 63, 37}, {63, 63, 63},
};

// Allegro widens the 6-bit components to the server's 8 bits this way.
uint32_t widened(int colour) {
    auto w = [](int v) { return uint32_t((v << 2) | (v >> 4)); };
    return w(k_apple[colour][0]) << 16 | w(k_apple[colour][1]) << 8 | w(k_apple[colour][2]);
}

// The firmware's rule: rows 0-23, columns 0-39 in order hold 3, 10, 17, ...
// in bank $E0; bank $E1 the same exclusive-or $5A.
std::vector<uint8_t> expected_screen(bool col80, bool altchar) {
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
    std::vector<uint8_t> screen(size_t(k_screen_w) * k_screen_h, 252);
    for (int y = 0; y < qor_test::k_model_h; y++)
        for (int x = 0; x < qor_test::k_model_w; x++)
            screen[size_t((y + k_display_y) * k_screen_w + x + k_display_x)] = display[size_t(y * qor_test::k_model_w + x)];
    return screen;
}

uint32_t colour_of(uint8_t entry) { return widened(entry == 252 ? k_border : entry == 253 ? k_bg : k_fg); }

// The first pixel that differs, or an empty text.
std::string first_difference(const qor_test::rgb_image& shot, const std::vector<uint8_t>& want) {
    if (shot.width != k_screen_w || shot.height != k_screen_h)
        return "window of " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
    for (int y = 0; y < k_screen_h - k_status_rows; y++)
        for (int x = 0; x < k_screen_w; x++) {
            const uint32_t w = colour_of(want[size_t(y * k_screen_w + x)]);
            if (shot.at(x, y) != w) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d): #%06X, expected #%06X", x, y, unsigned(shot.at(x, y)),
                              unsigned(w));
                return text;
            }
        }
    return "";
}

// Both pictures as PPM files for a look at a failure.
void save_ppm(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    }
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
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.dialog_ok()) << q.error();
    // The machine's window replaces the dialog's.
    ASSERT_TRUE(q.wait_for_log("*** EMULATOR IS RUNNING ***")) << q.error() << q.log();
    ASSERT_TRUE(q.find_window()) << q.error() << "\n" << q.log();
    const std::vector<uint8_t> want = expected_screen(c.col80, c.altchar);

    qor_test::rgb_image shot;
    std::string diff = "no screenshot";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < limit) {
        if (q.screenshot(&shot)) {
            diff = first_difference(shot, want);
            if (diff.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!diff.empty()) {
        const std::string base = ::testing::TempDir() + "qor_" + c.firmware;
        save_ppm(base + "_window.ppm", shot.width, shot.height, shot.rgb);
        std::vector<uint8_t> rgb;
        for (uint8_t e : want) {
            const uint32_t v = colour_of(e);
            rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        }
        save_ppm(base + "_model.ppm", k_screen_w, k_screen_h, rgb);
        ADD_FAILURE() << diff << "\nsaved " << base << "_window.ppm and " << base << "_model.ppm\n" << q.log();
    }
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
