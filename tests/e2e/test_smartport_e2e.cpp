// The real program boots from a SmartPort image named in the default
// parameter file: our boot block (tests/firmware/smpt_boot.s) reads and
// writes through every slot-7 entry, tries a locked and a DiskCopy unit and
// quits; and no acknowledged write is lost when the program is killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/disk_images.h"
#include "tests/support/launcher.h"
#include "tests/support/support.h"

using namespace qor_test;

namespace {

constexpr uint32_t k_boot_blocks = 64;

struct smartport_run {
    qor_run q;
    std::string boot, locked, dc;
    std::vector<uint8_t> boot_file, locked_file, dc_file;

    // Unit 1 holds the boot image whose block 0 is our boot block with the
    // run's mode in its last byte; units 2 and 3 a locked 2IMG and a
    // DiskCopy image.
    explicit smartport_run(uint8_t mode, uint32_t boot_blocks = k_boot_blocks) {
        q.add_file("QOR01.ROM", firmware("smpt_rom_rom01.bin"));
        auto code = firmware("smpt_boot.bin");
        boot_file = pattern_blocks(boot_blocks);
        std::fill(boot_file.begin(), boot_file.begin() + 512, 0);
        std::copy(code.begin(), code.end(), boot_file.begin());
        boot_file[511] = mode;
        locked_file = make_2img({.flags = 0x80000000u, .blocks = 8}, pattern_blocks(8, 2));
        dc_file = make_diskcopy(pattern_blocks(16, 3), 12 * 16);
        q.add_file("disks/boot.po", boot_file);
        q.add_file("disks/locked.2mg", locked_file);
        q.add_file("disks/disk.dc", dc_file);
        boot = q.data_dir() + "/disks/boot.po";
        locked = q.data_dir() + "/disks/locked.2mg";
        dc = q.data_dir() + "/disks/disk.dc";
        std::string vdk = "[Screen]\nMemory=2\nRom=1\n[Drives]\ns5d1=\nsmpt0=" + boot + "\nsmpt1=" + locked +
                          "\nsmpt2=" + dc + "\n";
        q.add_file("VAZODE/DEFAULT.VDK", std::vector<uint8_t>(vdk.begin(), vdk.end()));
    }
    std::vector<uint8_t> boot_block(uint32_t n) const {
        return std::vector<uint8_t>(boot_file.begin() + n * 512, boot_file.begin() + (n + 1) * 512);
    }
};

TEST(SmartPortRun, TheBootBlockReadsAndWritesThroughEverySlotEntry) {
    smartport_run r(0);
    ASSERT_TRUE(r.q.start()) << r.q.error();
    ASSERT_TRUE(r.q.dialog_ok()) << r.q.error();
    qor_exit end = r.q.wait_exit(30000);
    ASSERT_TRUE(end.exited) << end.log;
    EXPECT_EQ(end.status, 0) << end.log;
    EXPECT_NE(end.log.find("    - Loading SmartPort device 0 from \"" + r.boot + "\": Done\n"
                           "    - Loading SmartPort device 1 from \"" + r.locked + "\": Done\n"
                           "        2IMG image locked: write-protected\n"
                           "    - Loading SmartPort device 2 from \"" + r.dc + "\": Done\n"),
              std::string::npos)
        << end.log;

    // The boot image: blocks 2 and 4 now hold block 1, block 3 the boot
    // block, block 6 the record of the calls; nothing else changed.
    auto got = read_file(r.boot);
    ASSERT_EQ(got.size(), r.boot_file.size());
    auto want = r.boot_file;
    auto put_block = [&want](uint32_t n, const std::vector<uint8_t>& b) {
        std::copy(b.begin(), b.end(), want.begin() + n * 512);
    };
    put_block(2, r.boot_block(1));
    put_block(3, r.boot_block(0));
    put_block(4, r.boot_block(1));
    std::vector<uint8_t> record(got.begin() + 6 * 512, got.begin() + 7 * 512);
    put_block(6, record);
    EXPECT_EQ(got, want) << "bytes outside the written blocks changed";

    // A, X, Y, carry of each call; X and Y only where the call sets them.
    struct call {
        const char* name;
        uint8_t a;
        int x, y;  // -1: not set by the call
        uint8_t carry;
    };
    const call calls[] = {
        {"ProDOS READ", 0x00, -1, -1, 0},      {"standard WRITEBLOCK", 0x00, 0x00, 0x02, 0},
        {"extended WRITEBLOCK", 0x00, 0x00, 0x02, 0}, {"ProDOS WRITE", 0x00, -1, -1, 0},
        {"locked WRITEBLOCK", 0x2B, -1, -1, 1}, {"DiskCopy WRITEBLOCK", 0x00, 0x00, 0x02, 0},
        {"STATUS", 0x00, 0x04, 0x00, 0},
    };
    for (size_t i = 0; i < std::size(calls); i++) {
        SCOPED_TRACE(calls[i].name);
        EXPECT_EQ(record[i * 4], calls[i].a);
        if (calls[i].x >= 0) {
            EXPECT_EQ(record[i * 4 + 1], calls[i].x);
        }
        if (calls[i].y >= 0) {
            EXPECT_EQ(record[i * 4 + 2], calls[i].y);
        }
        EXPECT_EQ(record[i * 4 + 3], calls[i].carry);
    }
    const std::vector<uint8_t> status(record.begin() + 256, record.begin() + 261);
    EXPECT_EQ(status, (std::vector<uint8_t>{0xF8, k_boot_blocks, 0, 0, 0}));

    EXPECT_EQ(read_file(r.locked), r.locked_file);
    // The DiskCopy image: block 5 holds block 1 of the boot image, the
    // checksum at 72 matches the data, the tags are as they were.
    auto dc_want = r.dc_file;
    auto b1 = r.boot_block(1);
    std::copy(b1.begin(), b1.end(), dc_want.begin() + 84 + 5 * 512);
    put_be(dc_want, 72, diskcopy_checksum(dc_want.data() + 84, 16 * 512), 4);
    auto dc_got = read_file(r.dc);
    EXPECT_EQ(get_be32(dc_got, 72), get_be32(dc_want, 72));
    EXPECT_EQ(dc_got, dc_want);
}

// The boot block writes three blocks and spins; the moment the last one
// shows in the file the program is killed, and all three are there: a
// write is in the kernel's hands before the call returns, and 1.5 KB would
// sit in a stream buffer otherwise.
TEST(SmartPortRun, KilledAfterItsWritesTheImageHoldsThemAll) {
    smartport_run r(1);
    ASSERT_TRUE(r.q.start()) << r.q.error();
    ASSERT_TRUE(r.q.dialog_ok()) << r.q.error();
    const auto boot_block = r.boot_block(0);
    bool shown = false;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shown && std::chrono::steady_clock::now() < limit && r.q.running()) {
        shown = pread_bytes(r.boot, 12 * 512, 512) == boot_block;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(shown) << "block 12 never reached the file\n" << r.q.log();
    r.q.send_signal(SIGKILL);
    qor_exit end = r.q.wait_exit(10000);
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.signal, SIGKILL);
    auto got = read_file(r.boot);
    auto want = r.boot_file;
    for (uint32_t n : {10u, 11u, 12u}) std::copy(boot_block.begin(), boot_block.end(), want.begin() + n * 512);
    EXPECT_EQ(got, want);
}

// Under a file-size limit the write past it fails as any failed write
// does: a log line with the reason, an I/O error to the program, the file's
// bytes kept; the program goes on and quits by itself.
TEST(SmartPortRun, AWritePastTheFileSizeLimitFailsAndTheRunGoesOn) {
    smartport_run r(2, 256);  // 128 KB, the limit half of it
    r.q.limit_file_size(64 * 1024);
    ASSERT_TRUE(r.q.start()) << r.q.error();
    ASSERT_TRUE(r.q.dialog_ok()) << r.q.error();
    qor_exit end = r.q.wait_exit(30000);
    ASSERT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << end.log;
    EXPECT_EQ(end.status, 0);
    EXPECT_NE(end.log.find("\n    - Writing image \"" + r.boot + "\": Failed (write: File too large)\n"),
              std::string::npos)
        << end.log;
    EXPECT_TRUE(end.log.ends_with("\nShutting down emulator memory\n")) << end.log;
    auto got = read_file(r.boot);
    ASSERT_EQ(got.size(), r.boot_file.size());
    EXPECT_EQ(got[6 * 512], 0x27) << "A: I/O error";
    EXPECT_EQ(got[6 * 512 + 3], 1) << "carry";
    auto want = r.boot_file;
    std::copy(got.begin() + 6 * 512, got.begin() + 7 * 512, want.begin() + 6 * 512);
    EXPECT_EQ(got, want) << "bytes outside the record changed";
}

}  // namespace
