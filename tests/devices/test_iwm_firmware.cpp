// A disk-reading routine of our own (tests/firmware/iwm_read_rom.s) run by
// the machine's run loop: it steps the head, finds the sector's address
// field and decodes the data field it reads through $C0EC at the pace of
// the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "devices/iwm.h"
#include "devices/iwm_internal.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

// The mailbox shared with the 65816-side routine: run() stores the track and sector and zeroes
// k_done, the routine sets k_done to 0xA5 when it ends, leaves 0 in k_result on success and the
// 256 decoded bytes from k_out on.
constexpr uint32_t k_track = 0x1000, k_sector = 0x1001, k_result = 0x1002, k_done = 0x1003, k_out = 0x1400;
// Indexed by physical sector, each table gives the 256-byte piece of the track's 4096 image bytes
// that the sector holds: sector 13 is piece 1 in DOS order, sector 2 is piece 1 in ProDOS order.
const int k_dos_piece[16] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
const int k_prodos_piece[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

void no_step() {}

class IwmFirmware : public ::testing::Test {
protected:
    std::vector<core_step> saved_steps;
    fs::path dir;

    void SetUp() override {
        ASSERT_EQ(qor_test::start_memory(qor_test::firmware("iwm_read_rom_rom01.bin")), 0);
        mem_reset();
        // Saved before the loop below overwrites entries in place; the number of entries stays the
        // same, so TearDown can copy them straight back.
        saved_steps.assign(core_frame_steps.begin(), core_frame_steps.end());
        for (auto& step : core_frame_steps)
            if (step != iwm_flush_tracks) step = no_step;
        qor_test::capture_stdout([] { iwm_init(); });
        iwm_reset();
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("qor_iwm_fw_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        qor_test::capture_stdout([] { iwm_shutdown(); });
        std::copy(saved_steps.begin(), saved_steps.end(), core_frame_steps.begin());
        fs::remove_all(dir);
        cpu_reset_request = cpu_abort_request = cpu_nmi_request = 0;
        cpu_waiting = cpu_stopped = 0;
        cpu_clear_irq();
        mem_shutdown();
    }

    // Runs the routine from reset; false when it does not finish.
    static bool run(int track, int sector) {
        cpu_write_byte(k_track, uint8_t(track));
        cpu_write_byte(k_sector, uint8_t(sector));
        // Must be cleared before the CPU runs, or the 0xA5 left by the previous case would end the
        // loop at once.
        cpu_write_byte(k_done, 0);
        cpu_reset_request = cpu_abort_request = cpu_nmi_request = 0;
        cpu_waiting = cpu_stopped = 0;
        cpu_clear_irq();
        core_timing_start();
        cpu_set_slice(64);
        cpu_request_reset();
        cpu_run_start();
        // Two turns of the disk are 2 x 6400 x 32 cycles; the seek is short.
        for (int i = 0; i < 400 && cpu_read_byte(k_done) != 0xA5; i++) cpu_run_cycles(10000);
        // The loop also ends after 400 calls of 10000 cycles, 4,000,000 against the 409,600 of two
        // turns, so the flag is read again to tell finishing from giving up.
        return cpu_read_byte(k_done) == 0xA5;
    }
};

TEST_F(IwmFirmware, ReadsTheSectorAtItsInterleavePlace) {
    struct Case {
        const char* name;
        int track, sector;
    } cases[] = {{"disk.dsk", 0, 0}, {"disk.dsk", 17, 13}, {"disk.po", 34, 15}, {"disk.po", 5, 2},
                 {"disk.po", 1, 9}};
    // The fixed seed gives the same 35 x 16 x 256 bytes on every run.
    std::mt19937 rng(31);
    std::vector<uint8_t> image(143360);
    for (auto& b : image) b = uint8_t(rng());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " track " + std::to_string(c.track) + " sector " +
                     std::to_string(c.sector));
        const std::string path = (dir / c.name).string();
        qor_test::write_file(path, image);
        ASSERT_EQ(iwm_load_drive(6, 1, path.c_str()), 0);
        // The head starts on track 0, as after power-on.
        iwm_drive525[0].quarter_track = 0;
        iwm_drive525[0].last_phase = 0;
        ASSERT_TRUE(run(c.track, c.sector));
        // The head position counts quarter tracks, so track 17 must end at 68.
        EXPECT_EQ(iwm_drive525[0].quarter_track, c.track * 4);
        EXPECT_EQ(cpu_read_byte(k_result), 0);
        const bool dos = std::string(c.name).ends_with(".dsk");
        // For disk.dsk, track 17, sector 13: 17 * 4096 + 1 * 256 = 69888.
        const size_t at = size_t(c.track) * 4096 + size_t(dos ? k_dos_piece[c.sector] : k_prodos_piece[c.sector]) * 256;
        std::vector<uint8_t> got(256);
        for (uint32_t i = 0; i < 256; i++) got[i] = cpu_read_byte(k_out + i);
        EXPECT_EQ(got, std::vector<uint8_t>(image.begin() + long(at), image.begin() + long(at) + 256));
        // Ejected before the next case, which may rewrite the same file and load it again.
        iwm_eject_drive(6, 1);
        iwm_reset();
    }
}

}  // namespace
