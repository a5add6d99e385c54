// The real program's window against a picture the test computes: the model's
// 560x384 display placed in the 640x400 window, screenshots taken until they
// match or the wait runs out, both pictures saved for a look at a failure.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/video_model.h"

namespace qor_test {

constexpr int k_window_w = 640, k_window_h = 400;
constexpr int k_window_display_x = 40, k_window_display_y = 8;
constexpr int k_window_status_rows = 8;  // the status line's rows are not compared

// Allegro widens the 6-bit components to the server's 8 bits this way.
inline uint32_t widened(const uint8_t rgb[3]) {
    auto w = [](int v) { return uint32_t((v << 2) | (v >> 4)); };
    return w(rgb[0]) << 16 | w(rgb[1]) << 8 | w(rgb[2]);
}

// The window's colour of every pixel: the border's all round the model's
// display of host entries, each turned into its colour.
template <typename Colour>
std::vector<uint32_t> window_picture(const std::vector<uint8_t>& display, Colour colour) {
    std::vector<uint32_t> screen(size_t(k_window_w) * k_window_h, colour(uint8_t(252)));
    for (int y = 0; y < k_model_h; y++)
        for (int x = 0; x < k_model_w; x++)
            screen[size_t((y + k_window_display_y) * k_window_w + x + k_window_display_x)] =
                colour(display[size_t(y * k_model_w + x)]);
    return screen;
}

// The first pixel that differs, or an empty text.
inline std::string window_difference(const rgb_image& shot, const std::vector<uint32_t>& want) {
    if (shot.width != k_window_w || shot.height != k_window_h)
        return "window of " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
    for (int y = 0; y < k_window_h - k_window_status_rows; y++)
        for (int x = 0; x < k_window_w; x++) {
            const uint32_t w = want[size_t(y * k_window_w + x)];
            if (shot.at(x, y) != w) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d): #%06X, expected #%06X", x, y, unsigned(shot.at(x, y)),
                              unsigned(w));
                return text;
            }
        }
    return "";
}

inline void save_ppm(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    }
}

// Takes screenshots of the running program for up to 15 seconds until one
// shows `want`; on none, saves the last one and `want` as
// <temp>/qor_<name>_window.ppm and _model.ppm and fails the test.
inline void expect_window_shows(qor_run& q, const std::vector<uint32_t>& want, const std::string& name) {
    rgb_image shot;
    std::string diff = "no screenshot";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < limit) {
        if (q.screenshot(&shot)) {
            diff = window_difference(shot, want);
            if (diff.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!diff.empty()) {
        const std::string base = ::testing::TempDir() + "qor_" + name;
        save_ppm(base + "_window.ppm", shot.width, shot.height, shot.rgb);
        std::vector<uint8_t> rgb;
        for (uint32_t v : want) rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        save_ppm(base + "_model.ppm", k_window_w, k_window_h, rgb);
        ADD_FAILURE() << diff << "\nsaved " << base << "_window.ppm and " << base << "_model.ppm\n" << q.log();
    }
}

}  // namespace qor_test
