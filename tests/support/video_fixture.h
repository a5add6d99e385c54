// The video module on the fake display, over a memory map of our own: the
// screen opened at 640x400 with the built glyph data file, then a reset.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/mem.h"
#include "devices/video.h"
#include "host/host.h"
#include "host/input.h"
#include "tests/support/fake_display.h"
#include "tests/support/log_capture.h"
#include "tests/support/mem_fixture.h"
#include "tests/support/video_model.h"

namespace qor_test {

class VideoTest : public MemTest {
protected:
    std::string init_log;
    uint8_t saved_screen_mode = host_screen_mode;

    void SetUp() override {
        MemTest::SetUp();
        open_video(1);
    }
    void TearDown() override {
        close_video();
        host_status_line = 0;
        host_screen_mode = saved_screen_mode;
        vid_refresh_interval = 4;
        MemTest::TearDown();
    }

    // Opens the screen of host_screen_mode `mode` and resets the module;
    // returns vid_init's status.
    int open_video(int mode) {
        fake_display_reset();
        host_screen_mode = uint8_t(mode);
        int status = 1;
        init_log = capture_stdout([&] { status = vid_init(); });
        vid_reset();
        return status;
    }
    void close_video() {
        capture_stdout([] { vid_shutdown(); });
    }

    // The display's pixels as a width x height image.
    static std::vector<uint8_t> display_image() {
        std::vector<uint8_t> img(size_t(vid_display.width) * size_t(vid_display.height));
        for (int y = 0; y < vid_display.height; y++)
            std::memcpy(&img[size_t(y * vid_display.width)], vid_display.pixels + y * vid_display.pitch,
                        size_t(vid_display.width));
        return img;
    }
    static video_memory memory() { return {mem_slow_ram, mem_slow_ram + 0x10000}; }
    static void redraw() {
        const int saved = vid_refresh_interval;
        vid_refresh_interval = 1;
        vid_frame();
        vid_refresh_interval = saved;
    }
    static void clear_marks() { std::memset(mem_video_dirty, 0, sizeof mem_video_dirty); }
    static bool no_marks() {
        for (uint32_t w : mem_video_dirty)
            if (w) return false;
        return true;
    }
    static bool all_marked() {
        for (uint32_t w : mem_video_dirty)
            if (w != ~0u) return false;
        return true;
    }
};

// One access to $E0/C0lo: 'r' read, 'w' write of v, or 'c' clearing every
// change mark (what a redraw of everything would leave).
struct io_access {
    char kind;
    int lo;
    int v;
};

inline void run(const std::vector<io_access>& accesses) {
    for (const io_access& a : accesses) {
        const uint32_t addr = 0xE0C000u | uint32_t(a.lo);
        if (a.kind == 'r')
            (void)cpu_read_byte(addr);
        else if (a.kind == 'w')
            cpu_write_byte(addr, uint8_t(a.v));
        else
            std::memset(mem_video_dirty, 0, sizeof mem_video_dirty);
    }
}

// A row's description as a test name: letters and digits kept, every other
// character an underscore.
inline std::string test_name(const char* description) {
    std::string n;
    for (const char* p = description; *p; p++) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

}  // namespace qor_test
