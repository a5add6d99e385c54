// Whole-machine runs of the real program over firmware of our own.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs the firmware as the ROM 01 image until the program ends by itself.
qor_test::qor_exit run_to_end(const std::string& rom) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware(rom));
    if (!q.start() || !q.dialog_ok()) {
        ADD_FAILURE() << q.error();
        return {};
    }
    return q.wait_exit(20000);
}

}  // namespace

TEST(MachineRun, WdmQuitEndsInOrderWithStatusZero) {
    qor_test::qor_exit r = run_to_end("quit_rom_rom01.bin");
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
    EXPECT_NE(r.log.find("\n*** EMULATOR IS RUNNING ***\n"), std::string::npos);
}

TEST(MachineRun, VblInterruptsWakeWaitingProcessor) {
    qor_test::qor_exit r = run_to_end("vbl_quit_rom_rom01.bin");
    ASSERT_TRUE(r.exited) << "the firmware never saw eight VBL interrupts\n" << r.log;
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
}

// A quit from outside runs the same orderly shut-down as the quit trap.
TEST(MachineRun, TermSignalShutsDownInOrder) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        qor_test::qor_run q;
        q.add_file("QOR01.ROM", qor_test::firmware("spin_rom_rom01.bin"));
        ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
        q.send_signal(sig);
        qor_test::qor_exit r = q.wait_exit(20000);
        ASSERT_TRUE(r.exited) << r.log;
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.log.find("\nShutting down SmartPort emulation\n"), std::string::npos) << r.log;
        EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
    }
}
