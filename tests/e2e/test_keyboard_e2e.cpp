// Keys typed into the real window reach the emulated machine's keyboard
// registers, and the quit and reset hot keys act.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

TEST(KeyboardEndToEnd, TypedKeysReachTheKeyboardAndModifierRegisters) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("keys_rom_rom01.bin"));
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.dialog_ok()) << q.error();
    ASSERT_TRUE(q.wait_for_log("*** EMULATOR IS RUNNING ***")) << q.error() << q.log();
    ASSERT_TRUE(q.find_window()) << q.error();
    EXPECT_TRUE(q.type("aB1", 80)) << q.error();
    for (const char* keys : {"ctrl+c", "alt+q", "Return"}) EXPECT_TRUE(q.key(keys)) << keys << q.error();
    // A wrong key or modifier stops the processor: the limit ends the test.
    qor_test::qor_exit end = q.wait_exit(15000);
    EXPECT_TRUE(end.exited && end.status == 0) << "the firmware did not see the six keys\n" << end.log;
}

TEST(KeyboardEndToEnd, ControlEndQuitsASpinningMachineInOrder) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("spin_rom_rom01.bin"));
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.dialog_ok()) << q.error();
    ASSERT_TRUE(q.wait_for_log("*** EMULATOR IS RUNNING ***")) << q.error() << q.log();
    ASSERT_TRUE(q.find_window()) << q.error();
    EXPECT_TRUE(q.key("ctrl+End")) << q.error();
    qor_test::qor_exit end = q.wait_exit(15000);
    ASSERT_TRUE(end.exited && end.status == 0) << end.log;
    size_t at = end.log.find("*** EMULATOR IS RUNNING ***");
    for (const char* step : {"Shutting down SmartPort emulation", "Shutting down ADB subsystem",
                             "    - Destroying Allegro message queue", "Shutting down emulator memory"}) {
        size_t found = end.log.find(step, at);
        EXPECT_NE(found, std::string::npos) << step << "\n" << end.log;
        if (found != std::string::npos) at = found;
    }
}

TEST(KeyboardEndToEnd, AltHomeResetsTheMachineAndHomeAloneDoesNot) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("reset_count_rom_rom01.bin"));
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.dialog_ok()) << q.error();
    ASSERT_TRUE(q.wait_for_log("*** EMULATOR IS RUNNING ***")) << q.error() << q.log();
    ASSERT_TRUE(q.find_window()) << q.error();
    EXPECT_TRUE(q.key("Home")) << q.error();
    EXPECT_TRUE(q.key("ctrl+a")) << q.error();  // a frame or two for Home to act, were it to
    EXPECT_TRUE(q.running()) << "Home alone reset the machine\n" << q.log();
    EXPECT_TRUE(q.key("alt+Home")) << q.error();
    qor_test::qor_exit end = q.wait_exit(15000);
    EXPECT_TRUE(end.exited && end.status == 0) << "no second reset seen\n" << end.log;
}

}  // namespace
