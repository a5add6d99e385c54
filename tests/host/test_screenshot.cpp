// F12 screenshots on a real Allegro screen of a private X server: the PCX
// file holds the screen's pixels and palette, names are numbered and never
// reused or written over, and failures leave no file behind. Also the F9
// interval text on that screen.
#include <gtest/gtest.h>

#include <allegro.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/video.h"
#include "devices/video_internal.h"
#include "host/host.h"
#include "host/input.h"
#include "host/keyboard.h"
#include "host/screenshot.h"
#include "tests/support/log_capture.h"
#include "tests/support/mem_fixture.h"

namespace fs = std::filesystem;

namespace {

// An X server of the suite's own, so that parallel tests never share one.
class private_x {
public:
    // Runs Xvfb in a child process, waits until it writes its display number into the pipe, and
    // points DISPLAY at it. A server that cannot be run, or that dies early, closes the last write
    // end; the read then meets the end of the file, no digits are collected and the result is
    // false.
    bool start() {
        int fds[2];
        // Both ends close on exec, so the server inherits just the duplicate made in the child.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            // dup() gives a descriptor without the close-on-exec flag; its number is what
            // -displayfd is told.
            const int fd = ::dup(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string fd_text = std::to_string(fd);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            // The 20 seconds count for each wait, so a silent server ends the loop instead of
            // hanging the suite. The digits come one at a time up to the newline: "9", "9" and a
            // newline make DISPLAY ":99".
            if (::poll(&p, 1, 20000) <= 0) break;
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) return false;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    // Also runs after a failed start(). The check matters when fork() failed: kill() with -1 would
    // signal every process this user may signal. The wait reaps the child.
    ~private_x() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

// One server serves the whole suite; it is up before the first SetUp() opens a screen on it and
// goes after the last TearDown().
private_x* x_server;

// Gives each test an empty working directory, an open screen with a known picture and the
// screenshot counter at 1. The output of vid_init() and of each f12() collects in log, which the
// tests search for messages.
class Screenshot : public qor_test::MemTest {
protected:
    std::string work = (fs::temp_directory_path() / ("qor_shots_" + std::to_string(::getpid()))).string();
    fs::path saved_cwd = fs::current_path();
    std::string log;

    static void SetUpTestSuite() {
        x_server = new private_x;
        ASSERT_TRUE(x_server->start()) << "Xvfb did not start";
    }
    static void TearDownTestSuite() {
        delete x_server;
        x_server = nullptr;
    }

    void SetUp() override {
        MemTest::SetUp();
        fs::remove_all(work);
        fs::create_directories(work);
        // Screenshots are made under relative names, so the current directory decides where they
        // land.
        fs::current_path(work);
        ASSERT_EQ(allegro_init(), 0) << allegro_error;
        host_screen_mode = 2;
        int status = 1;
        log += qor_test::capture_stdout([&] { status = vid_init(); });
        ASSERT_EQ(status, 0) << log;
        vid_reset();
        host_screenshot_count = 1;
        // A known picture: every character of the 40-column text page, the
        // status line below it and the border around.
        for (int row = 0; row < 24; row++)
            for (int col = 0; col < 40; col++)
                cpu_write_byte(uint32_t(vid_text_rows1[row] + col), uint8_t(row * 40 + col));
        // Set to 1 for the single vid_frame() below, which must bring the text just written to the
        // screen; TearDown() puts 4 back.
        vid_refresh_interval = 1;
        vid_redraw_all();
        vid_frame();
        host_status_line = 1;
        vid_draw_status(" 2.5 - 2.5 -  64 ");
    }
    void TearDown() override {
        qor_test::capture_stdout([] { vid_shutdown(); });
        host_status_line = 0;
        vid_refresh_interval = 4;
        // The directory is left before it is removed; otherwise the next fixture's
        // fs::current_path() would throw, the process standing in a directory that is gone.
        fs::current_path(saved_cwd);
        fs::remove_all(work);
        MemTest::TearDown();
    }

    // Takes the key path rather than calling the screenshot code: the scan code goes in the high
    // byte, 0x5800, with no character in the low one.
    void f12() {
        log += qor_test::capture_stdout([] { host_translate_key(0x58 << 8); });
    }
    bool has(const std::string& name) const { return fs::exists(fs::path(work) / name); }
    // Counts regular files directly in the work directory. Links are followed, so one that leads
    // nowhere does not count.
    int files() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(work)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
};

TEST_F(Screenshot, F12WritesTheScreenItsPaletteAndSize) {
    f12();
    ASSERT_TRUE(has("QOR_0001.PCX")) << log;
    EXPECT_EQ(host_screenshot_count, 2);
    PALETTE screen_palette, file_palette;
    get_palette(screen_palette);
    BITMAP* shot = load_pcx("QOR_0001.PCX", file_palette);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, SCREEN_W);
    EXPECT_EQ(shot->h, SCREEN_H);
    // Pixels are compared as palette indices below, which needs the loaded bitmap to have 8 bits a
    // pixel too.
    EXPECT_EQ(bitmap_color_depth(shot), 8);
    // Marks the colours found on the screen; without this an empty screen and an equally empty
    // file would pass.
    std::vector<bool> seen(256);
    int wrong = 0;
    for (int y = 0; y < SCREEN_H && y < shot->h; y++)
        for (int x = 0; x < SCREEN_W && x < shot->w; x++) {
            const int want = getpixel(screen, x, y);
            seen[size_t(want & 255)] = true;
            // The increment runs for each mismatch, but just the first five are printed one by
            // one.
            if (getpixel(shot, x, y) != want && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
    // Border (252), the text's two colours and the status text's are there.
    EXPECT_TRUE(seen[252] && seen[15] && seen[0]);
    for (int i = 0; i < 256; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(file_palette[i].r, screen_palette[i].r);
        EXPECT_EQ(file_palette[i].g, screen_palette[i].g);
        EXPECT_EQ(file_palette[i].b, screen_palette[i].b);
    }
    destroy_bitmap(shot);
}

TEST_F(Screenshot, NamesAreNumberedOnAndNeverReused) {
    qor_test::write_file(work + "/QOR_0001.PCX", {1});
    qor_test::write_file(work + "/QOR_0002.PCX", {2});
    f12();
    EXPECT_TRUE(has("QOR_0003.PCX")) << log;
    // Number 1 becomes free again behind the counter, yet the next shot is 4.
    fs::remove(fs::path(work) / "QOR_0001.PCX");
    f12();
    EXPECT_TRUE(has("QOR_0004.PCX")) << log;
    EXPECT_FALSE(has("QOR_0001.PCX"));
    EXPECT_EQ(qor_test::read_file(work + "/QOR_0002.PCX"), (std::vector<uint8_t>{2}));
    // A link that leads nowhere is a taken name, and nothing is made through it.
    ASSERT_EQ(::symlink((work + "/ELSEWHERE").c_str(), (work + "/QOR_0005.PCX").c_str()), 0);
    f12();
    EXPECT_TRUE(has("QOR_0006.PCX")) << log;
    EXPECT_FALSE(has("ELSEWHERE"));
}

TEST_F(Screenshot, PastTheLastNameNothingIsWritten) {
    host_screenshot_count = 9999;
    qor_test::write_file(work + "/QOR_9999.PCX", {9});
    f12();
    EXPECT_NE(log.find("no free name"), std::string::npos) << log;
    EXPECT_EQ(files(), 1);
    EXPECT_EQ(qor_test::read_file(work + "/QOR_9999.PCX"), (std::vector<uint8_t>{9}));
    log.clear();
    // A second press shows that the counter does not wrap round: QOR_0001.PCX is free here and
    // still must not be made.
    f12();
    EXPECT_NE(log.find("no free name"), std::string::npos) << log;
    EXPECT_EQ(files(), 1);
}

TEST_F(Screenshot, AnUnwritableDirectoryLeavesNoFile) {
    // A directory that is gone refuses new files to root as well.
    const std::string gone = work + "/GONE";
    fs::create_directories(gone);
    fs::current_path(gone);
    fs::remove(gone);
    f12();
    fs::current_path(work);
    EXPECT_NE(log.find("cannot create QOR_0001.PCX"), std::string::npos) << log;
    EXPECT_EQ(files(), 0);
}

TEST_F(Screenshot, AFailingWriteIsLoggedAndThePartialFileRemoved) {
    // A file-size limit stands in for a full disk (it holds for root too).
    struct rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ kills the process at the limit; ignored, it lets the write fail with an
    // error that can be logged.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The soft limit alone is lowered, since a process without privileges could not raise a
    // lowered hard limit again.
    small.rlim_cur = 2048;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    f12();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_NE(log.find("writing QOR_0001.PCX"), std::string::npos) << log;
    EXPECT_FALSE(has("QOR_0001.PCX"));
    // The number is spent although its file was removed.
    EXPECT_EQ(host_screenshot_count, 2);
}

TEST_F(Screenshot, ARefusedGlyphFileLeavesTheGlyphsInUse) {
    static uint8_t before[sizeof vid_glyph_pixels];
    std::memcpy(before, vid_glyph_pixels, sizeof before);
    // F12 reads this glyph file again besides taking the picture, so the test can swap it between
    // two presses.
    const std::string glyphs = std::string(std::getenv("QOR_PATH")) + "/VAZODE/VAZODE.DAT";
    const auto good = qor_test::read_file(glyphs);
    // A good file is taken again without a word.
    f12();
    EXPECT_EQ(log.find("reloading"), std::string::npos) << log;
    EXPECT_EQ(std::memcmp(before, vid_glyph_pixels, sizeof before), 0);
    // A damaged one is refused: the glyphs stay and still draw.
    auto bad = good;
    bad.resize(bad.size() / 2);
    qor_test::write_file(glyphs, bad);
    f12();
    EXPECT_NE(log.find("reloading " + glyphs + " failed"), std::string::npos) << log;
    EXPECT_EQ(std::memcmp(before, vid_glyph_pixels, sizeof before), 0);
    // The refused glyphs do not stop the picture: this is the second press.
    EXPECT_TRUE(has("QOR_0002.PCX"));
    std::vector<int> row_before, row_after;
    // One row through the display is enough to compare: the full redraw below draws it anew from
    // the glyphs in use.
    const int y = vid_display.y + 20;
    for (int x = 0; x < SCREEN_W; x++) row_before.push_back(getpixel(screen, x, y));
    vid_redraw_all();
    vid_frame();
    for (int x = 0; x < SCREEN_W; x++) row_after.push_back(getpixel(screen, x, y));
    EXPECT_EQ(row_after, row_before);
}

// F9's new interval shows on the window beside the status text until the
// status line is drawn again and puts the screen's own row back.
TEST_F(Screenshot, F9ShowsTheNewIntervalOnTheWindowTillTheStatusLineIsDrawnAgain) {
    const int x = 152, y = SCREEN_H - 8, w = 16, h = 8;
    // The library's font draws " 2" in the status colour on colour 0.
    BITMAP* want = create_bitmap_ex(8, w, h);
    ASSERT_NE(want, nullptr);
    textout_ex(want, font, " 2", 0, 0, vid_status_color, 0);
    auto cell = [&](BITMAP* b, int left, int top) {
        std::vector<int> pixels;
        for (int row = 0; row < h; row++)
            for (int col = 0; col < w; col++) pixels.push_back(getpixel(b, left + col, top + row));
        return pixels;
    };
    const std::vector<int> text = cell(want, 0, 0);
    destroy_bitmap(want);
    const std::vector<int> before = cell(screen, x, y);
    ASSERT_NE(before, text);

    log += qor_test::capture_stdout([] { host_translate_key(0x43 << 8); });
    EXPECT_EQ(vid_refresh_interval, 2);
    EXPECT_EQ(cell(screen, x, y), text);
    vid_draw_status(" 2.5 - 2.5 -  64 ");
    EXPECT_EQ(cell(screen, x, y), before);
}

}  // namespace
