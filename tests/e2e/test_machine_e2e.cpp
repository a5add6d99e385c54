// Whole-machine runs of the real program over firmware of our own.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/disk_images.h"
#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

// The tests start the program with a firmware image and judge the run by its exit status and by
// the last line of its log, which ends_with compares. Firmware that quits by itself goes through
// run_to_end; the signal test drives its own qor_run, because it has to act while the machine is
// running.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int count_of(const std::string& s, const std::string& part) {
    int n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) n++;
    return n;
}

// Runs the firmware as the ROM 01 image until the program ends by itself.
qor_test::qor_exit run_to_end(const std::string& rom) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware(rom));
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so a failed start is recorded here and an empty result handed back.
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

// What a quit from outside must not lose: the battery RAM of a run that
// started without its file, and a 5.25-inch track just written by the
// firmware (iwm_e2e_rom.s with "W"), which reaches its image only once the
// drive's motor stops, and the motor keeps running. A hang-up, and quit
// signals in a burst, also while the quit runs, give the one orderly quit.
TEST(MachineRun, QuitSignalsInAnyNumberSaveTheBatteryRamAndTheWrittenTrack) {
    const struct {
        const char* name;
        std::vector<int> signals;
        bool rest_during_quit;  // the signals after the first come while the quit runs
    } cases[] = {
        {"SIGHUP", {SIGHUP}, false},
        {"SIGINT twice", {SIGINT, SIGINT}, false},
        {"SIGTERM, SIGINT, SIGHUP", {SIGTERM, SIGINT, SIGHUP}, false},
        {"SIGTERM, then SIGINT, SIGHUP, SIGTERM during the quit", {SIGTERM, SIGINT, SIGHUP, SIGTERM}, true},
    };
    // Sector 0 is the track's first 256 bytes in either sector order.
    constexpr int k_track = 3;
    std::mt19937 rng(53);
    std::vector<uint8_t> floppy(143360), fresh(256);
    for (auto& b : floppy) b = uint8_t(rng());
    for (auto& b : fresh) b = uint8_t(rng());
    // What the firmware writes after the address field: sync, data mark,
    // data field, epilogue.
    std::vector<uint8_t> field = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD5, 0xAA, 0xAD};
    const auto data = qor_test::data_field_525(fresh.data());
    field.insert(field.end(), data.begin(), data.end());
    field.insert(field.end(), {0xDE, 0xAA, 0xEB});
    ASSERT_EQ(field.size(), 355u);
    std::vector<uint8_t> unit(8 * 512, 0xEE);
    unit[0] = k_track;
    unit[1] = 0;
    unit[2] = 'W';
    std::copy(field.begin(), field.end(), unit.begin() + 512);
    const std::vector<uint8_t> sign(unit.begin(), unit.begin() + 512);
    auto want = floppy;
    std::copy(fresh.begin(), fresh.end(), want.begin() + k_track * 4096);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qor_test::qor_run q;
        q.add_file("QOR01.ROM", qor_test::firmware("iwm_e2e_rom_rom01.bin"));
        const std::string disk = q.work_dir() + "/floppy.dsk", hd = q.work_dir() + "/hd.po";
        qor_test::write_file(disk, floppy);
        qor_test::write_file(hd, unit);
        const std::string vdk = "[Screen]\nRom=1\n[Drives]\ns6d1=floppy.dsk\nsmpt0=hd.po\n";
        q.add_file("VAZODE/DEFAULT.VDK", std::vector<uint8_t>(vdk.begin(), vdk.end()));
        ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
        // Block 2 receives block 0 once the nibbles are on the track.
        bool written = false;
        for (auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !written && q.running() && std::chrono::steady_clock::now() < limit;) {
            written = qor_test::pread_bytes(hd, 1024, 512) == sign;
            if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(written) << "the firmware never wrote its track\n" << q.log();
        ASSERT_EQ(qor_test::read_file(disk), floppy) << "written back while the motor runs";

        size_t next = 0;
        if (c.rest_during_quit) {
            // The quit then waits in the graphics library's shut-down.
            q.freeze_display(true);
            q.send_signal(c.signals[next++]);
            ASSERT_TRUE(q.wait_for_log("\nShutting down emulator console\n")) << q.error() << "\n" << q.log();
            ASSERT_TRUE(q.running());
        }
        for (; next < c.signals.size(); next++) q.send_signal(c.signals[next]);
        q.freeze_display(false);
        const qor_test::qor_exit r = q.wait_exit(20000);
        ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << r.log;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(count_of(r.log, "\nShutting down SmartPort emulation\n"), 1) << r.log;
        EXPECT_NE(r.log.find("    - Saving battery RAM: Done\n"), std::string::npos) << r.log;
        EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
        EXPECT_EQ(qor_test::read_file(q.data_dir() + "/QOR01.RAM").size(), 256u);
        EXPECT_EQ(qor_test::read_file(disk), want);
    }
}
