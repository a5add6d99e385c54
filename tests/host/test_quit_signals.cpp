// SIGINT, SIGTERM and SIGHUP ask for the orderly quit at the frame end, and
// any number of them, before or during the quit, give that one quit.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "host/quit_signals.h"
#include "tests/support/log_capture.h"
#include "tests/support/quit_frame.h"

namespace {

template <int I>
void print_step() {
    std::printf("step%d ", I);
}

// A step in the middle of the quit that does what the graphics library's
// shut-down does (the default actions back), then gets every quit signal.
void step_signalled() {
    std::printf("step3 ");
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::raise(sig);
}

// The child of a death test: its output to `path`, the quit's steps naming
// themselves (step 3 given), the quit signals installed over the hang-up
// action given, the signals raised, then the frame after them.
[[noreturn]] void signalled_child(const std::string& path, const std::vector<int>& signals,
                                  void (*step3)() = print_step<3>, void (*hangup)(int) = SIG_DFL) {
    qor_test::stdout_to_file to(path);
    void (*steps[7])() = {print_step<0>, print_step<1>, print_step<2>, step3,
                          print_step<4>, print_step<5>, print_step<6>};
    for (int i = 0; i < 7; i++) core_quit_steps[i] = steps[i];
    core_timing_start();
    std::signal(SIGHUP, hangup);
    host_install_quit_signals();
    for (int sig : signals) std::raise(sig);
    qor_test::run_frame_after_quit_request();
}

constexpr const char* k_whole_quit = "requested step0 step1 step2 step3 step4 step5 step6 ";

}  // namespace

TEST(QuitSignals, TheFirstQuitsInOrderAtTheFrameEnd) {
    const std::string path = qor_test::temp_path("signals.txt");
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(signalled_child(path, {sig}), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(qor_test::read_text(path), k_whole_quit);
    }
    std::filesystem::remove(path);
}

TEST(QuitSignals, MoreBeforeOrDuringTheQuitGiveTheOneQuit) {
    const std::string path = qor_test::temp_path("signals_burst.txt");
    const struct {
        const char* name;
        std::vector<int> before;
    } cases[] = {
        {"SIGINT twice", {SIGINT, SIGINT}},
        {"SIGTERM, SIGINT, SIGHUP", {SIGTERM, SIGINT, SIGHUP}},
        {"SIGHUP twice, then SIGTERM twice", {SIGHUP, SIGHUP, SIGTERM, SIGTERM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(signalled_child(path, c.before, step_signalled), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(qor_test::read_text(path), k_whole_quit);
    }
    std::filesystem::remove(path);
}

// The hang-up quits as SIGTERM does, unless the program was started with it
// ignored, as nohup starts one.
TEST(QuitSignals, AHangUpQuitsUnlessIgnoredAtStart) {
    const std::string path = qor_test::temp_path("signals_hangup.txt");
    const struct {
        bool ignored;
        int status;
        const char* out;
    } cases[] = {{false, 0, k_whole_quit}, {true, 6, "requested no quit "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ignored ? "ignored at start" : "default at start");
        EXPECT_EXIT(signalled_child(path, {SIGHUP}, print_step<3>, c.ignored ? SIG_IGN : SIG_DFL),
                    ::testing::ExitedWithCode(c.status), "");
        EXPECT_EQ(qor_test::read_text(path), c.out);
    }
    std::filesystem::remove(path);
}
