// The IWM in the real program: a disk-reading routine of our own
// (tests/firmware/iwm_e2e_rom.s) reads a sector of the 5.25-inch drive 1 and
// hands it over through a SmartPort block, both drives given by the default
// parameter file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

// For each disk order a random floppy image and a small hard disk image are written next to the
// program. The test leaves the wanted track and sector in the hard disk's first two bytes, lets
// the firmware run to its end, and reads the answer back from the same file. The two tables turn a
// sector number into its 256-byte piece within the track's 4096 bytes of the image, so the test
// can find the expected bytes by itself.
const int k_dos_piece[16] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
const int k_prodos_piece[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

}  // namespace

TEST(IwmEndToEnd, ARoutineReadsASectorAtItsInterleavePlace) {
    struct Case {
        const char* floppy;
        int track, sector;
    } cases[] = {{"floppy.dsk", 21, 13}, {"floppy.po", 9, 2}};
    std::mt19937 rng(41);
    std::vector<uint8_t> floppy(143360);
    for (auto& b : floppy) b = uint8_t(rng());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.floppy);
        qor_test::qor_run q;
        q.add_file("QOR01.ROM", qor_test::firmware("iwm_e2e_rom_rom01.bin"));
        const std::string hd = q.work_dir() + "/hd.po";
        // The 0xEE filler differs from the zero expected at byte 768, so that check passes only if
        // the byte was really written.
        std::vector<uint8_t> unit(8 * 512, 0xEE);
        unit[0] = uint8_t(c.track);
        unit[1] = uint8_t(c.sector);
        qor_test::write_file(q.work_dir() + "/" + c.floppy, floppy);
        qor_test::write_file(hd, unit);
        const std::string vdk = std::string("[Screen]\nRom=1\n[Drives]\ns6d1=") + c.floppy + "\nsmpt0=hd.po\n";
        q.add_file("VAZODE/DEFAULT.VDK", std::vector<uint8_t>(vdk.begin(), vdk.end()));
        ASSERT_TRUE(q.start()) << q.error();
        ASSERT_TRUE(q.dialog_ok()) << q.error();
        const qor_test::qor_exit r = q.wait_exit(30000);
        ASSERT_TRUE(r.exited) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;

        const auto after = qor_test::read_file(hd);
        ASSERT_EQ(after.size(), unit.size());
        const bool dos = std::string(c.floppy).ends_with(".dsk");
        // Track 21, sector 13 of the .dsk gives piece 1, so 21 * 4096 + 256 = 86272; track 9,
        // sector 2 of the .po also gives piece 1, at 37120.
        const size_t at = size_t(c.track) * 4096 + size_t((dos ? k_dos_piece : k_prodos_piece)[c.sector]) * 256;
        EXPECT_EQ(std::vector<uint8_t>(after.begin() + 512, after.begin() + 768),
                  std::vector<uint8_t>(floppy.begin() + long(at), floppy.begin() + long(at) + 256))
            << r.log;
        EXPECT_EQ(after[768], 0) << "the routine's checksum test";
        // The floppy is unchanged.
        EXPECT_EQ(qor_test::read_file(q.work_dir() + "/" + c.floppy), floppy);
    }
}
