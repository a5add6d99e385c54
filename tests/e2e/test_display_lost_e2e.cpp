// The display going away under the running machine: the test's own X server
// ends once firmware of our own (tests/firmware/display_lost_rom.s) has
// left battery RAM and a changed floppy track that only the quit saves.
#include <gtest/gtest.h>

#include <signal.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/screen_compare.h"
#include "tests/support/support.h"
#include "tests/support/video_model.h"

namespace {

constexpr int k_done_border = 13;  // yellow
// The firmware's sector: track 17, sector 9, at its DOS-order place.
constexpr size_t k_sector_at = 17 * 4096 + 3 * 256;
constexpr char k_lost_line[] = "\nDisplay lost: the connection to the X server broke\n";

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

}  // namespace

// The server shuts down (a session logged out) or is gone at once (a
// forwarded display dropped).
TEST(DisplayLost, TheQuitChainSavesBatteryRamAndTheChangedTrackAndEndsWithStatus1) {
    std::mt19937 rng(23);
    std::vector<uint8_t> floppy(143360);
    for (auto& b : floppy) b = uint8_t(rng());
    std::vector<uint8_t> bram(256);
    for (int i = 0; i < 256; i++) bram[size_t(i)] = uint8_t(i ^ 0x3C);
    std::vector<uint8_t> written = floppy;
    std::fill(written.begin() + long(k_sector_at), written.begin() + long(k_sector_at) + 256, 0);
    const uint32_t done = qor_test::widened(qor_test::k_model_apple_colors[k_done_border]);
    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
        qor_test::qor_run q;
        q.add_file("QOR01.ROM", qor_test::firmware("display_lost_rom_rom01.bin"));
        const std::string vdk = "[Screen]\nRom=1\n[Drives]\ns6d1=floppy.dsk\n";
        q.add_file("VAZODE/DEFAULT.VDK", std::vector<uint8_t>(vdk.begin(), vdk.end()));
        qor_test::write_file(q.work_dir() + "/floppy.dsk", floppy);
        ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
        ASSERT_TRUE(q.wait_screen([done](const qor_test::rgb_image& s) { return s.at(0, 0) == done; }, 30000))
            << q.error() << "\n" << q.log();

        q.stop_display(sig);
        const qor_test::qor_exit end = q.wait_exit(30000);
        ASSERT_TRUE(end.exited) << "signal " << end.signal << (end.timed_out ? ", timed out\n" : "\n") << end.log;
        EXPECT_EQ(qor_test::read_file(q.data_dir() + "/QOR01.RAM"), bram);
        EXPECT_EQ(qor_test::read_file(q.work_dir() + "/floppy.dsk"), written) << "only sector 9 of track 17 changes";
        EXPECT_EQ(end.status, 1) << end.log;
        EXPECT_EQ(count_of(end.log, k_lost_line), 1u) << end.log;
        // The loss comes first, then the whole chain in its order to its end.
        size_t at = end.log.find("\n*** EMULATOR IS RUNNING ***\n");
        for (const char* line :
             {k_lost_line, "\nShutting down SmartPort emulation\n", "\nShutting down IWM emulation\n",
              "\nShutting down the clock and battery RAM\n", "    - Saving battery RAM: Done\n",
              "\nShutting down ADB subsystem\n", "\nShutting down sound system\n",
              "\nShutting down emulator console\n", "    - Shutting down Allegro sub-system\n",
              "\nShutting down emulator memory\n"}) {
            SCOPED_TRACE(line);
            at = end.log.find(line, at);
            ASSERT_NE(at, std::string::npos) << end.log;
        }
        EXPECT_EQ(end.log.substr(at), "\nShutting down emulator memory\n");
    }
}
