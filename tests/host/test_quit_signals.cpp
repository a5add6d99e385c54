// SIGINT and SIGTERM: the first asks for the orderly quit at the frame end,
// a second ends a process that never gets there.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/core.h"
#include "host/quit_signals.h"
#include "tests/support/log_capture.h"
#include "tests/support/quit_frame.h"

namespace {

template <int I>
void print_step() {
    std::printf("step%d ", I);
}

// In the child of a death test: the quit's steps only name themselves.
void steps_name_themselves() {
    void (*steps[7])() = {print_step<0>, print_step<1>, print_step<2>, print_step<3>,
                          print_step<4>, print_step<5>, print_step<6>};
    for (int i = 0; i < 7; i++) core_quit_steps[i] = steps[i];
}

}  // namespace

TEST(QuitSignals, TheFirstQuitsInOrderAtTheFrameEnd) {
    const std::string path = qor_test::temp_path("signals.txt");
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                qor_test::stdout_to_file to(path);
                steps_name_themselves();
                core_timing_start();
                host_install_quit_signals();
                std::raise(sig);
                qor_test::run_frame_after_quit_request();
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(qor_test::read_text(path), "requested step0 step1 step2 step3 step4 step5 step6 ");
    }
    std::filesystem::remove(path);
}

TEST(QuitSignals, ASecondEndsAStuckProcess) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                host_install_quit_signals();
                std::raise(sig);
                std::raise(sig);
                std::_Exit(6);
            },
            ::testing::KilledBySignal(sig), "");
    }
}
