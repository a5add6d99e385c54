// The write path: ignored pages, I/O pages, slow RAM change masks and the
// shadow copies of banks $00 and $01 into banks $E0 and $E1.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/mem_fixture.h"

using qor_test::MemTest;

namespace {

uint32_t dirty_sum() {
    uint32_t any = 0;
    for (uint32_t m : mem_video_dirty) any |= m;
    return any;
}

TEST_F(MemTest, WritesToRomAndUnmappedPagesChangeNothing) {
    const std::vector<uint8_t> before(mem_rom, mem_rom + mem_rom_size);
    for (uint32_t addr : {0xFF0000u, 0xFFD000u, 0xFEFFFFu, 0x200000u, 0xDF1234u, 0xE20000u, 0xFD0000u}) {
        wr(addr, 0xAB);
        EXPECT_EQ(rd(addr), addr >= 0xFE0000u ? rom[addr - 0xFE0000u] : 0) << std::hex << addr;
    }
    EXPECT_EQ(std::memcmp(before.data(), mem_rom, mem_rom_size), 0);
    for (uint8_t b : mem_filler_page) ASSERT_EQ(b, 0);
    EXPECT_EQ(dirty_sum(), 0u);
}

TEST_F(MemTest, SlotPagesAndProtectedLanguageCardIgnoreWrites) {
    wr(0x00C700, 0x12);
    EXPECT_EQ(rd(0x00C700), smpt_firmware_page[0]);
    EXPECT_EQ(smpt_firmware_page[0], 0xA5);
    wr(0xE1C7FF, 0x12);
    EXPECT_EQ(smpt_firmware_page[0xFF], 0xFF ^ 0xA5);
    wr(0x00C300, 0x12);
    wr(0x00CFFF, 0x12);
    EXPECT_EQ(rd(0x00C300), rom_ff()[0xC300]);
    EXPECT_EQ(main_ram()[0xC300], 0);
    EXPECT_EQ(main_ram()[0xCFFF], 0);

    // Reading RAM with writing not yet enabled.
    (void)rd(0x00C08B);
    for (uint32_t addr : {0x00D000u, 0x00DFFFu, 0x00E000u, 0x00FFFFu, 0x01E000u, 0xE0D000u, 0xE1FFFFu})
        wr(addr, 0x34);
    EXPECT_EQ(rd(0x00D000), 0);
    EXPECT_EQ(rd(0x00FFFF), 0);
    EXPECT_EQ(rd(0xE0D000), 0);
    EXPECT_EQ(main_ram()[0xD000], 0);
    EXPECT_EQ(aux_ram()[0xE000], 0);
    EXPECT_EQ(mem_slow_ram[0xD000], 0);
    for (uint8_t b : mem_filler_page) ASSERT_EQ(b, 0);
}

// A store into banks $E0/$E1 marks the 8-byte group only when the byte changes.
struct DirtyCase {
    uint32_t addr;
    int index;     // mem_video_dirty entry
    uint32_t bit;  // mask bit of the offset's group
};

class SlowRamDirtyTest : public MemTest, public ::testing::WithParamInterface<DirtyCase> {};

TEST_P(SlowRamDirtyTest, MarksOnlyChanges) {
    const DirtyCase& c = GetParam();
    wr(c.addr, 0x5A);
    EXPECT_EQ(rd(c.addr), 0x5A);
    EXPECT_EQ(mem_video_dirty[c.index], c.bit);
    for (int i = 0; i < 512; i++) {
        if (i == c.index) continue;
        ASSERT_EQ(mem_video_dirty[i], 0u) << i;
    }
    mem_video_dirty[c.index] = 0;
    wr(c.addr, 0x5A);
    EXPECT_EQ(mem_video_dirty[c.index], 0u);
    wr(c.addr, 0x5B);
    EXPECT_EQ(mem_video_dirty[c.index], c.bit);
    EXPECT_EQ(mem_slow_ram[c.addr & 0x1FFFF], 0x5B);
}

INSTANTIATE_TEST_SUITE_P(Groups, SlowRamDirtyTest,
                         ::testing::Values(DirtyCase{0xE12000, 0x120, 1u << 0}, DirtyCase{0xE12007, 0x120, 1u << 0},
                                           DirtyCase{0xE12008, 0x120, 1u << 1}, DirtyCase{0xE000FF, 0x000, 1u << 31},
                                           DirtyCase{0xE09F80, 0x09F, 1u << 16}, DirtyCase{0xE1BF3C, 0x1BF, 1u << 7}));

TEST_F(MemTest, TextPageShadowCopiesIntoE0) {
    wr(0x000400, 0x41);
    EXPECT_EQ(main_ram()[0x0400], 0x41);
    EXPECT_EQ(mem_slow_ram[0x0400], 0x41);
    EXPECT_EQ(mem_video_dirty[0x004], 1u);
    EXPECT_EQ(mem_slow_ram[0x10400], 0);

    // The same byte again: bank $00 is stored, the copy marks nothing.
    mem_video_dirty[0x004] = 0;
    wr(0x000400, 0x41);
    EXPECT_EQ(mem_video_dirty[0x004], 0u);

    // The copy compares with the shadow byte, not with bank $00's.
    mem_slow_ram[0x0401] = 0x42;
    wr(0x000401, 0x42);
    EXPECT_EQ(main_ram()[0x0401], 0x42);
    EXPECT_EQ(mem_video_dirty[0x004], 0u);
    EXPECT_EQ(dirty_sum(), 0u);
}

TEST_F(MemTest, RamwrtSendsTextWritesToAuxAndE1) {
    (void)io_rd(0x05);
    wr(0x000400, 0x43);
    EXPECT_EQ(aux_ram()[0x0400], 0x43);
    EXPECT_EQ(main_ram()[0x0400], 0);
    EXPECT_EQ(mem_slow_ram[0x10400], 0x43);
    EXPECT_EQ(mem_slow_ram[0x00400], 0);
    EXPECT_EQ(mem_video_dirty[0x104], 1u);
    EXPECT_EQ(mem_video_dirty[0x004], 0u);
}

TEST_F(MemTest, SuperHiresShadowCopiesAuxIntoE1) {
    io_wr(0x35, 0x00);
    wr(0x012008, 0x61);
    EXPECT_EQ(aux_ram()[0x2008], 0x61);
    EXPECT_EQ(mem_slow_ram[0x12008], 0x61);
    EXPECT_EQ(mem_video_dirty[0x120], 1u << 1);
    wr(0x019FFF, 0x62);
    EXPECT_EQ(mem_slow_ram[0x19FFF], 0x62);
    EXPECT_EQ(mem_video_dirty[0x19F], 1u << 31);
    // Main's $6000-$9FFF is not a shadowed page.
    wr(0x006000, 0x63);
    EXPECT_EQ(main_ram()[0x6000], 0x63);
    EXPECT_EQ(mem_slow_ram[0x06000], 0);
}

// Which bank a write of each video region is copied into, by $C035 value.
struct ShadowCase {
    int c035;
    uint32_t addr;
    int copied_to;  // 0: no copy, else 0xE0 or 0xE1
};

class ShadowRegisterTest : public MemTest, public ::testing::WithParamInterface<ShadowCase> {};

TEST_P(ShadowRegisterTest, CopiesWhereEnabled) {
    const ShadowCase& c = GetParam();
    io_wr(0x35, uint8_t(c.c035));
    wr(c.addr, 0x7E);
    uint32_t off = c.addr & 0xFFFF;
    EXPECT_EQ(mem_slow_ram[off], c.copied_to == 0xE0 ? 0x7E : 0);
    EXPECT_EQ(mem_slow_ram[0x10000 + off], c.copied_to == 0xE1 ? 0x7E : 0);
    EXPECT_EQ(dirty_sum() != 0, c.copied_to != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, ShadowRegisterTest,
    ::testing::Values(ShadowCase{0x08, 0x000400, 0xE0}, ShadowCase{0x09, 0x000400, 0}, ShadowCase{0x09, 0x010700, 0},
                      ShadowCase{0x08, 0x0107FF, 0xE1}, ShadowCase{0x08, 0x002000, 0xE0},
                      ShadowCase{0x0A, 0x002000, 0}, ShadowCase{0x08, 0x012000, 0xE1}, ShadowCase{0x18, 0x012000, 0},
                      ShadowCase{0x10, 0x012000, 0xE1}, ShadowCase{0x0A, 0x012000, 0},
                      ShadowCase{0x02, 0x012000, 0xE1}, ShadowCase{0x08, 0x004000, 0xE0},
                      ShadowCase{0x0C, 0x004000, 0}, ShadowCase{0x1C, 0x014000, 0},
                      ShadowCase{0x08, 0x015FFF, 0xE1}, ShadowCase{0x08, 0x016000, 0}, ShadowCase{0x00, 0x016000, 0xE1},
                      ShadowCase{0x00, 0x006000, 0}, ShadowCase{0x00, 0x000800, 0}, ShadowCase{0x00, 0x01A000, 0},
                      ShadowCase{0x00, 0x000300, 0}));

TEST_F(MemTest, WritePathTakesTwentyFourBitAddresses) {
    mem_write_slow(0x7FE10400u, 0x21);
    EXPECT_EQ(mem_slow_ram[0x10400], 0x21);
    cpu_write_byte(0x01E00500u, 0x22);
    EXPECT_EQ(mem_slow_ram[0x00500], 0x22);
    // Bits above 23 do not turn an ignored page into another one.
    mem_write_slow(0x01FFD000u, 0x23);
    EXPECT_EQ(rom_ff()[0xD000], rom[0x1D000]);
}

TEST_F(MemTest, IoPageWritesReachTheirHandler) {
    wr(0x00C035, 0x01);
    EXPECT_EQ(mem_shadow_text, 0);
    mem_write_slow(0xE1C035, 0x00);
    EXPECT_EQ(mem_shadow_text, 1);
    // An unclaimed address does nothing; its page's RAM is not touched.
    const page_entry before = mem_page_table[0xC0];
    wr(0x00C0FF, 0x99);
    wr(0xE0C0FF, 0x99);
    EXPECT_EQ(main_ram()[0xC0FF], 0);
    EXPECT_EQ(mem_slow_ram[0xC0FF], 0);
    EXPECT_EQ(io_rd(0xFF), 0);
    EXPECT_EQ(mem_page_table[0xC0].write_flags, before.write_flags);
}

}  // namespace

// Text page 2 ($0800-$0BFF of banks $00 and $01) reaches banks $E0/$E1 on
// ROM 03 only, and not while $C035 bit 5 inhibits it.
TEST_F(MemTest, TextPage2ShadowsOnRom03Only) {
    struct { size_t rom; int inhibit; bool copied; } cases[] = {
        {131072, 0, false}, {262144, 0, true}, {262144, 0x20, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.rom << " bytes, $C035 bit 5 " << (c.inhibit ? 1 : 0));
        start(c.rom);
        io_wr(0x35, uint8_t(0x08 | c.inhibit));
        EXPECT_EQ(io_rd(0x35), 0x08 | (c.rom == 262144 ? c.inhibit : 0));
        wr(0x000A10, 0x5A);
        wr(0x010B08, 0xA5);
        EXPECT_EQ(mem_slow_ram[0x0A10], c.copied ? 0x5A : 0);
        EXPECT_EQ(mem_slow_ram[0x10B08], c.copied ? 0xA5 : 0);
        EXPECT_EQ(mem_video_dirty[0x0A], c.copied ? 1u << 2 : 0u);
        EXPECT_EQ(mem_video_dirty[256 + 0x0B], c.copied ? 1u << 1 : 0u);
    }
}
