// Keys typed into the real window reach the emulated machine's keyboard
// registers, and the quit and reset hot keys act.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

TEST(KeyboardEndToEnd, TypedKeysReachTheKeyboardAndModifierRegisters) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("keys_rom_rom01.bin"));
    ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
    // The firmware quits after the six keys or at the first wrong one (the
    // keys after it then find no window); the battery RAM holds what it read.
    std::string sent = q.type("aB1", 80) ? "" : q.error();
    for (const char* keys : {"ctrl+c", "alt+q", "Return"})
        if (sent.empty() && !q.key(keys)) sent = std::string(keys) + ": " + q.error();
    qor_test::qor_exit end = q.wait_exit(15000);
    ASSERT_TRUE(end.exited && end.status == 0) << "the firmware did not see six keys\n" << sent << "\n" << end.log;
    const std::vector<uint8_t> bram = qor_test::read_file(q.data_dir() + "/QOR01.RAM");
    ASSERT_EQ(bram.size(), 256u) << end.log;
    const std::vector<uint8_t> want = {0xE1, 0x00, 0xC2, 0x01, 0xB1, 0x00, 0x83, 0x02, 0xF1, 0x80, 0x8D, 0x00};
    const std::vector<uint8_t> got(bram.begin(), bram.begin() + 2 * std::min<int>(bram[12], 6));
    EXPECT_EQ(got, want) << "keys and modifiers read, " << int(bram[12]) << " keys\n" << sent;
    EXPECT_EQ(bram[12], 6);
}

TEST(KeyboardEndToEnd, ControlEndQuitsASpinningMachineInOrder) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("spin_rom_rom01.bin"));
    ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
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
    ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
    EXPECT_TRUE(q.key("Home")) << q.error();
    EXPECT_TRUE(q.key("ctrl+a")) << q.error();  // a frame or two for Home to act, were it to
    EXPECT_TRUE(q.running()) << "Home alone reset the machine\n" << q.log();
    EXPECT_TRUE(q.key("alt+Home")) << q.error();
    qor_test::qor_exit end = q.wait_exit(15000);
    EXPECT_TRUE(end.exited && end.status == 0) << "no second reset seen\n" << end.log;
}

}  // namespace
