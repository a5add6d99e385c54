// The fake of the display seam (host/display.h): the screen's rows live in
// memory the test reads, palette calls, presents and texts are recorded,
// and opens can be made to fail.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/display.h"

namespace qor_test {

struct fake_palette_call {
    int first;
    std::vector<host_rgb> colors;
};
struct fake_text {
    int x, y, color;
    std::string text;
    int kind;  // HOST_TEXT_*
};

struct fake_display_state {
    int width = 0, height = 0, open = 0;
    std::vector<uint8_t> rows;  // width x height, pitch = width
    host_rgb palette[256] = {};
    std::vector<fake_palette_call> palette_calls;
    std::vector<std::pair<int, int>> presents;
    std::vector<fake_text> texts;
    std::vector<int> open_calls;  // any_driver of each open
    int failing_opens = 0;        // the next opens that fail
    int closes = 0;
};

fake_display_state& fake_display();
// Back to a closed display with nothing recorded.
void fake_display_reset();

}  // namespace qor_test
