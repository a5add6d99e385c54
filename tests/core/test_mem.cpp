// Memory blocks, the ROM image and the start map of the page table, seen
// through the processor's own byte read and write.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/mem.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

// Starts the emulator memory on a generated ROM image and checks the status, the exact log text,
// the blocks and the page table. The fixture runs a start with its output captured and shuts
// memory down after the test; two tests alter the data directory themselves and call mem_init
// directly. What they examine is global state, such as mem_rom and mem_page_table, so a start must
// be undone before the next test relies on it. The parameterized tests repeat over RAM and ROM
// sizes and go through cpu_read_byte and cpu_write_byte, so the table is exercised the way the
// processor uses it.
uint32_t addr(int bank, int offset) { return uint32_t(bank) << 16 | uint32_t(offset); }

// The tests compare this with the whole captured text, so wording, spacing and the order of the
// lines all count. rom is a single digit placed after the literal 0, so 3 gives "ROM 03".
std::string ok_log(int mb, int rom) {
    return "    - Allocating 128 KB for slow RAM: Done\n"
           "    - Allocating " + std::to_string(mb) + " MB for fast RAM: Done\n"
           "    - Allocating 128 KB save RAM: Done\n"
           "    - Loading ROM image: Done\n"
           "    - ROM 0" + std::to_string(rom) + " emulation mode\n"
           "\nInitializing emulator memory\n";
}

// The failed start's log, with the reason line that names the image.
std::string rom_failed_log(const std::string& rom_name, const std::string& reason) {
    // The fast RAM line is fixed at 2 MB, so a test that compares with this text has to ask for 2
    // MB. QOR_PATH must be set by then, because a std::string can't be built from a null pointer.
    return "    - Allocating 128 KB for slow RAM: Done\n"
           "    - Allocating 2 MB for fast RAM: Done\n"
           "    - Allocating 128 KB save RAM: Done\n"
           "    - Loading ROM image: Failed\n"
           "        " + std::string(std::getenv("QOR_PATH")) + "/" + rom_name + ": " + reason + "\n";
}

struct memory_fixture : testing::Test {
    // Runs even when an ASSERT has left the test early, so the global blocks don't leak into the
    // next test. Capturing the call keeps the shutdown line out of the test output.
    void TearDown() override { qor_test::capture_stdout(mem_shutdown); }
    int start(const std::vector<uint8_t>& rom, int mb, std::string* log = nullptr) {
        // -1 is a value that no test expects, so a status that was never assigned can't pass for a
        // result.
        int status = -1;
        std::string text = qor_test::capture_stdout([&] { status = qor_test::start_memory(rom, mb); });
        // start_memory shuts any earlier map down first; that line is not
        // part of this start.
        const std::string down = "\nShutting down emulator memory\n";
        // Only a prefix is removed. A shutdown line anywhere later in the text stays and makes the
        // log comparison fail.
        if (text.compare(0, down.size(), down) == 0) text.erase(0, down.size());
        if (log) *log = text;
        return status;
    }
};

}  // namespace

using MemoryRom = memory_fixture;

TEST_F(MemoryRom, ImageSizesDecideTheMachineOrFail) {
    struct rom_case {
        // The sizes one byte below and above the two valid ones show that the check is for
        // equality, not a range or rounding. rom03 is looked at only where status is 0.
        size_t size;
        int status;
        int rom03;
    };
    const rom_case cases[] = {
        {131072, 0, 0}, {262144, 0, 1}, {131071, 2, 0}, {131073, 2, 0},
        {262143, 2, 0}, {262145, 2, 0}, {0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        std::string log;
        EXPECT_EQ(start(qor_test::pattern_rom(c.size), 2, &log), c.status);
        if (c.status == 0) {
            EXPECT_EQ(log, ok_log(2, c.rom03 ? 3 : 1));
            EXPECT_EQ(mem_rom03, c.rom03);
            EXPECT_EQ(mem_rom_size, c.size);
            // An ASSERT, since the next line reads c.size bytes through this pointer.
            ASSERT_NE(mem_rom, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(mem_rom, mem_rom + c.size), qor_test::pattern_rom(c.size));
        } else {
            EXPECT_EQ(log, rom_failed_log("QOR01.ROM", std::to_string(c.size) +
                                                           " bytes, not 131072 (ROM 01) or 262144 (ROM 03)"));
        }
    }
}

TEST_F(MemoryRom, AMissingImageFailsWithStatus2) {
    std::string dir = qor_test::make_data_dir(qor_test::pattern_rom(131072), 1);
    std::filesystem::remove(dir + "/QOR01.ROM");
    // start() isn't used here because it would take an image to install; the RAM size that it
    // normally passes on is set by hand, to the 2 MB that rom_failed_log expects.
    mem_fast_ram_mb = 2;
    int status = -1;
    std::string log = qor_test::capture_stdout([&] { status = mem_init(); });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(log, rom_failed_log("QOR01.ROM", "No such file or directory"));

    // A directory of that name is no image either.
    std::filesystem::create_directory(dir + "/QOR01.ROM");
    // The second mem_init gets a clean start, and the shutdown text is dropped so that log holds
    // the output of that start alone.
    qor_test::capture_stdout(mem_shutdown);
    log = qor_test::capture_stdout([&] { status = mem_init(); });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(log, rom_failed_log("QOR01.ROM", "not a regular file"));
}

TEST_F(MemoryRom, TheImageIsFoundByTheRomNameUnderTheDataDirectory) {
    // QOR03.ROM holds a ROM 03 image; asked for ROM 01 the start fails.
    std::string dir = qor_test::make_data_dir(qor_test::pattern_rom(262144), 3);
    // The name is changed after the directory exists, so the file on disk and the name asked for
    // disagree. Only the name is corrected below, which shows that the lookup follows
    // host_rom_name and not what the directory happens to hold.
    std::snprintf(host_rom_name, sizeof host_rom_name, "QOR01");
    mem_fast_ram_mb = 2;
    EXPECT_EQ(qor_test::capture_stdout([] { EXPECT_EQ(mem_init(), 2); }),
              rom_failed_log("QOR01.ROM", "No such file or directory"));
    std::snprintf(host_rom_name, sizeof host_rom_name, "QOR03");
    qor_test::capture_stdout(mem_shutdown);
    EXPECT_EQ(qor_test::capture_stdout([] { EXPECT_EQ(mem_init(), 0); }), ok_log(2, 3));
}

TEST_F(MemoryRom, RamSizeIsClampedToOneToEightMegabytes) {
    // Pairs of asked and resulting megabytes. INT_MIN and INT_MAX would overflow an int if they
    // were turned into bytes before the clamp.
    const int cases[][2] = {{0, 1}, {-3, 1}, {INT_MIN, 1}, {1, 1}, {5, 5}, {8, 8}, {16, 8}, {INT_MAX, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE("asked " + std::to_string(c[0]));
        std::string log;
        ASSERT_EQ(start(qor_test::pattern_rom(131072), c[0], &log), 0);
        // The clamped number is written back to the global, so asking for 16 leaves 8 there, and
        // the log names 8 too.
        EXPECT_EQ(mem_fast_ram_mb, c[1]);
        EXPECT_EQ(log, ok_log(c[1], 1));
    }
}

TEST_F(MemoryRom, ShutdownLogsAndFreesEverything) {
    ASSERT_EQ(start(qor_test::pattern_rom(131072), 2), 0);
    // TearDown calls mem_shutdown once more after this, so a shutdown with nothing allocated has
    // to work as well.
    EXPECT_EQ(qor_test::capture_stdout(mem_shutdown), "\nShutting down emulator memory\n");
    EXPECT_EQ(mem_fast_ram, nullptr);
    EXPECT_EQ(mem_slow_ram, nullptr);
    EXPECT_EQ(mem_save_ram, nullptr);
    EXPECT_EQ(mem_rom, nullptr);
}

TEST_F(MemoryRom, TheC070PointerShowsTheTopBanksC070) {
    for (size_t size : {size_t(131072), size_t(262144)}) {
        SCOPED_TRACE(size);
        auto rom = qor_test::pattern_rom(size);
        ASSERT_EQ(start(rom, 2), 0);
        // The top bank is the last 64 KB of the image: 0x20000 - 0x10000 + 0xC070 = 0x1C070 for
        // the small image and 0x3C070 for the large one.
        size_t off = size - 0x10000 + 0xC070;
        EXPECT_EQ(mem_rom_c070, mem_rom + off);
        EXPECT_EQ(cpu_read_byte(addr(0xFF, 0xC070)), rom[off]);
    }
}

// Which banks hold what, for both RAM extremes and both ROM sizes.
struct map_case {
    int mb;
    size_t rom_size;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// map_case. Without it a failure would show the parameter as raw bytes.
void PrintTo(const map_case& c, std::ostream* os) { *os << c.mb << " MB, " << c.rom_size << "-byte ROM"; }

class MemoryMap : public memory_fixture, public testing::WithParamInterface<map_case> {};

TEST_P(MemoryMap, BanksReadAndWriteAsTheirBlocks) {
    const map_case c = GetParam();
    auto rom = qor_test::pattern_rom(c.rom_size);
    ASSERT_EQ(start(rom, c.mb), 0);
    // A bank is 64 KB, so 1 MB fills banks $00 to $0F and 8 MB fills $00 to $7F.
    const int ram_banks = 16 * c.mb;
    const int first_rom_bank = c.rom_size == 262144 ? 0xFC : 0xFE;

    // A different byte at a few offsets of every bank, written through the
    // processor's path.
    const int offsets[] = {0x0000, 0x00FF, 0x1234, 0xC000, 0xFFFF};
    // At a given offset no two banks share a value, because the bank is XORed in. Bank 2, offset
    // 0x1234: 0x5A ^ 0x02 ^ 0x123 ^ 1 = 0x17A, cut to 0x7A.
    auto value = [](int bank, int off) { return uint8_t(0x5A ^ bank ^ (off >> 4) ^ 1); };
    // The writes to the whole address space finish before the first read. If two banks shared
    // memory by mistake, the later write would replace the earlier value and the read would show
    // it.
    for (int bank = 0; bank < 256; bank++)
        for (int off : offsets) cpu_write_byte(addr(bank, off), value(bank, off));

    for (int bank = 0; bank < 256; bank++) {
        for (int off : offsets) {
            SCOPED_TRACE("bank " + std::to_string(bank) + " offset " + std::to_string(off));
            uint8_t got = cpu_read_byte(addr(bank, off));
            // The table has one entry per 256-byte page: bank $E0, offset 0x1234 is entry 0xE012.
            const page_entry& e = mem_page_table[bank * 256 + (off >> 8)];
            EXPECT_EQ(e.read_flags, 0);
            if (bank < ram_banks) {
                EXPECT_EQ(got, value(bank, off));
                EXPECT_EQ(mem_fast_ram[size_t(bank) * 0x10000 + size_t(off)], value(bank, off));
                EXPECT_EQ(e.write_flags, 0);
            } else if (bank == 0xE0 || bank == 0xE1) {
                // Slow RAM takes its writes through the write path, which
                // marks the video pages.
                EXPECT_EQ(e.read, mem_slow_ram + size_t(bank - 0xE0) * 0x10000 + size_t(off & 0xFF00));
                EXPECT_EQ(e.write, e.read);
                EXPECT_EQ(e.write_flags, MEM_WF_SLOW);
            } else if (bank == 0xE8 || bank == 0xE9) {
                EXPECT_EQ(got, value(bank, off));
                EXPECT_EQ(mem_save_ram[size_t(bank - 0xE8) * 0x10000 + size_t(off)], value(bank, off));
                EXPECT_EQ(e.write_flags, 0);
            } else if (bank >= first_rom_bank) {
                // The bank is counted from the first ROM bank, so $FE is the start of a 128 KB
                // image but the third bank of a 256 KB one.
                EXPECT_EQ(got, rom[size_t(bank - first_rom_bank) * 0x10000 + size_t(off)]);
                EXPECT_EQ(e.write_flags, MEM_WF_IGNORE);
            } else {
                EXPECT_EQ(got, 0);
                // The unmapped pages share one zero page, so a write that got through would appear
                // in every one of them. MEM_WF_IGNORE prevents that, and the loop at the end
                // confirms the page is still zero.
                EXPECT_EQ(e.read, mem_filler_page);
                EXPECT_EQ(e.write_flags, MEM_WF_IGNORE);
            }
        }
    }
    // Writes to ROM and to unmapped pages changed nothing anywhere.
    EXPECT_EQ(std::vector<uint8_t>(mem_rom, mem_rom + c.rom_size), rom);
    for (int i = 0; i < 256; i++) ASSERT_EQ(mem_filler_page[i], 0) << i;
}

TEST_P(MemoryMap, RamBeyondTheWrittenBytesStartsZero) {
    const map_case c = GetParam();
    ASSERT_EQ(start(qor_test::pattern_rom(c.rom_size), c.mb), 0);
    const size_t fast = size_t(c.mb) << 20;
    size_t nonzero = 0;
    // Counting first and comparing once keeps a failure to one message instead of millions.
    for (size_t i = 0; i < fast; i++) nonzero += mem_fast_ram[i] != 0;
    for (size_t i = 0; i < 0x20000; i++) nonzero += (mem_slow_ram[i] != 0) + (mem_save_ram[i] != 0);
    EXPECT_EQ(nonzero, 0u);
}

INSTANTIATE_TEST_SUITE_P(RamAndRom, MemoryMap,
                         testing::Values(map_case{1, 131072}, map_case{1, 262144}, map_case{8, 131072},
                                         map_case{8, 262144}, map_case{2, 131072}),
                         [](const testing::TestParamInfo<map_case>& info) {
                             // Gives names such as 8MB_ROM03. GoogleTest wants them unique and
                             // made of letters, digits and underscores.
                             return std::to_string(info.param.mb) + "MB_ROM" +
                                    (info.param.rom_size == 262144 ? "03" : "01");
                         });

// A ROM 03 image is the top four banks; with 1 MB no page above it takes writes.
TEST(Memory, RomImageMapsTopBanks) {
    auto rom = qor_test::pattern_rom(262144);
    ASSERT_EQ(qor_test::start_memory(rom, 1), 0);
    EXPECT_EQ(mem_rom03, 1);
    // Entry 0xFC00 is page 0 of bank $FC, and the last byte of entry 0xFFFF is the last byte of
    // the image. Entry 0x1000 is bank $10, the first one above 1 MB.
    EXPECT_EQ(mem_page_table[0xFC00].read, mem_rom);
    EXPECT_EQ(mem_page_table[0xFFFF].read[0xFF], rom[0x3FFFF]);
    EXPECT_EQ(mem_page_table[0x1000].write_flags, MEM_WF_IGNORE);
    // This is a plain TEST without the fixture, so it has to shut memory down itself.
    mem_shutdown();
}
