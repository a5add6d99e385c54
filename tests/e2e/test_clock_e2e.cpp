// The real program's clock and battery RAM: firmware of our own reads the
// clock and writes battery RAM, the quit saves it, and a second run reads
// it back from the file.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

// Seconds from the start of 1904 to the start of 1970: 66 years with 17 leap days, so 24107 days
// of 86400 seconds. Adding it to a Unix time gives a count from 1904.
constexpr int64_t k_epoch_1904 = 2082844800;

// Bytes 0-3 hold the seconds, lowest byte first: 00 01 00 00 reads as 256. The caller must have
// checked the size, as nothing here does.
uint32_t seconds_in(const std::vector<uint8_t>& bram) {
    return uint32_t(bram[0]) | uint32_t(bram[1]) << 8 | uint32_t(bram[2]) << 16 | uint32_t(bram[3]) << 24;
}

::testing::AssertionResult holds_pattern(const std::vector<uint8_t>& bram) {
    if (bram.size() != 256) return ::testing::AssertionFailure() << bram.size() << " bytes";
    // The pattern starts after the four bytes of seconds and the run count in byte 4. Byte 5, for
    // instance, must be 0x05 ^ 0xA5 = 0xA0.
    for (int i = 5; i < 256; i++)
        if (bram[size_t(i)] != uint8_t(i ^ 0xA5))
            return ::testing::AssertionFailure() << "byte " << i << " is " << int(bram[size_t(i)]);
    return ::testing::AssertionSuccess();
}

TEST(ClockEndToEnd, BatteryRamSurvivesQuitAndRestartAndTheClockIsTheHostsTime) {
    std::vector<uint8_t> saved;
    {
        qor_test::qor_run q;
        q.add_file("QOR01.ROM", qor_test::firmware("clock_rom_rom01.bin"));
        // Under UTC the host's local time equals what std::time counts, so the bounds below need
        // no zone offset.
        q.set_env("TZ", "UTC");
        // Taken before the start, as its partner is taken after the exit, so the firmware's
        // reading of the clock must fall between the two.
        const int64_t before = int64_t(std::time(nullptr));
        ASSERT_TRUE(q.start()) << q.error();
        ASSERT_TRUE(q.dialog_ok()) << q.error();
        qor_test::qor_exit end = q.wait_exit(20000);
        const int64_t after = int64_t(std::time(nullptr));
        ASSERT_TRUE(end.exited && end.status == 0) << end.log;
        EXPECT_NE(end.log.find("    - Loading battery RAM: Failed\n      " + q.data_dir() +
                               "/QOR01.RAM: not found, battery RAM starts cleared\n"),
                  std::string::npos)
            << end.log;
        EXPECT_NE(end.log.find("    - Saving battery RAM: Done\n"), std::string::npos) << end.log;
        EXPECT_NE(end.log.find("    - Initializing joystick : FAILED. Not available !\n"), std::string::npos);
        saved = qor_test::read_file(q.data_dir() + "/QOR01.RAM");
        ASSERT_TRUE(holds_pattern(saved));
        // The count started from cleared RAM, so one run leaves 1.
        EXPECT_EQ(saved[4], 1);
        const uint32_t seconds = seconds_in(saved);
        EXPECT_GE(seconds, uint32_t(before + k_epoch_1904 - 2));
        EXPECT_LE(seconds, uint32_t(after + k_epoch_1904 + 2));
    }
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("clock_rom_rom01.bin"));
    // The second run starts from the very bytes the first one saved, seconds and count included.
    q.add_file("QOR01.RAM", saved);
    q.set_env("TZ", "UTC");
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.dialog_ok()) << q.error();
    // A pattern read back wrong stops the processor: the limit ends the run.
    qor_test::qor_exit end = q.wait_exit(20000);
    ASSERT_TRUE(end.exited && end.status == 0) << "the firmware did not read the pattern back\n" << end.log;
    EXPECT_NE(end.log.find("    - Loading battery RAM: Done\n"), std::string::npos) << end.log;
    std::vector<uint8_t> again = qor_test::read_file(q.data_dir() + "/QOR01.RAM");
    ASSERT_TRUE(holds_pattern(again));
    EXPECT_EQ(again[4], 2) << "the second run counted itself";
    EXPECT_EQ(seconds_in(again), seconds_in(saved)) << "the second run left the seconds alone";
}

// Every quit from outside the emulated machine saves the battery RAM too.
TEST(ClockEndToEnd, EveryQuitPathSavesTheBatteryRam) {
    std::vector<uint8_t> bram(256);
    for (int i = 0; i < 256; i++) bram[size_t(i)] = uint8_t(255 - i);
    for (const char* how : {"SIGTERM", "ctrl+End"}) {
        SCOPED_TRACE(how);
        qor_test::qor_run q;
        q.add_file("QOR01.ROM", qor_test::firmware("spin_rom_rom01.bin"));
        q.add_file("QOR01.RAM", bram);
        ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
        if (std::string(how) == "SIGTERM") {
            q.send_signal(SIGTERM);
        } else {
            ASSERT_TRUE(q.key(how)) << q.error();
        }
        qor_test::qor_exit end = q.wait_exit(15000);
        ASSERT_TRUE(end.exited && end.status == 0) << end.log;
        EXPECT_NE(end.log.find("    - Loading battery RAM: Done\n"), std::string::npos) << end.log;
        EXPECT_NE(end.log.find("    - Saving battery RAM: Done\n"), std::string::npos) << end.log;
        EXPECT_EQ(qor_test::read_file(q.data_dir() + "/QOR01.RAM"), bram);
    }
}

// A file-size limit below the battery RAM's 256 bytes: the save fails at
// its write, the old file stays byte for byte, the temporary file goes, and
// the program ends by itself (the start-up log, bounded too, stops early).
TEST(ClockEndToEnd, AFileSizeLimitKeepsTheOldBatteryRamFile) {
    std::vector<uint8_t> bram(256);
    for (int i = 0; i < 256; i++) bram[size_t(i)] = uint8_t(255 - i);
    qor_test::qor_run q;
    // Without the pattern in it, the firmware writes the pattern and quits.
    q.add_file("QOR01.ROM", qor_test::firmware("clock_rom_rom01.bin"));
    q.add_file("QOR01.RAM", bram);
    q.limit_file_size(128);
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.dialog_ok()) << q.error() << "\n" << q.log();
    qor_test::qor_exit end = q.wait_exit(20000);
    ASSERT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << end.log;
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(qor_test::read_file(q.data_dir() + "/QOR01.RAM"), bram);
    for (const auto& entry : std::filesystem::directory_iterator(q.data_dir()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("QOR01.RAM.")) << entry.path();
}

}  // namespace
