// The I/O dispatch tables: the handlers of every address, the I/O page of
// every mapped bank, and what the unclaimed addresses do.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/core.h"
#include "devices/adb.h"
#include "devices/clock.h"
#include "devices/iwm.h"
#include "devices/sound.h"
#include "tests/support/mem_fixture.h"

using qor_test::MemTest;

namespace {

// One row of the expected map. A null handler means that this direction is unclaimed, and the test
// then expects mem_io_null in the table; $C032, for example, has a write handler but no read
// handler.
struct Claim {
    // The low byte of the address, which is also the index into both dispatch tables: 0x35 stands
    // for $C035.
    int addr;
    io_handler rd, wr;
};

// The machine's $C000-$C0FF map; every address not named here is unclaimed.
const Claim k_map[] = {
    {0x00, adb_rd_keyboard, mem_wr_80store_off},
    {0x01, mem_rw_80store_on, mem_rw_80store_on},
    {0x02, mem_rw_ramrd_off, mem_rw_ramrd_off},
    {0x03, mem_rw_ramrd_on, mem_rw_ramrd_on},
    {0x04, mem_rw_ramwrt_off, mem_rw_ramwrt_off},
    {0x05, mem_rw_ramwrt_on, mem_rw_ramwrt_on},
    {0x06, mem_rw_intcxrom_off, mem_rw_intcxrom_off},
    {0x07, mem_rw_intcxrom_on, mem_rw_intcxrom_on},
    {0x08, mem_rw_altzp_off, mem_rw_altzp_off},
    {0x09, mem_rw_altzp_on, mem_rw_altzp_on},
    {0x0A, mem_rw_slotc3rom_off, mem_rw_slotc3rom_off},
    {0x0B, mem_rw_slotc3rom_on, mem_rw_slotc3rom_on},
    {0x0C, vid_rw_80col_off, vid_rw_80col_off},
    {0x0D, vid_rw_80col_on, vid_rw_80col_on},
    {0x0E, vid_rw_altchar_off, vid_rw_altchar_off},
    {0x0F, vid_rw_altchar_on, vid_rw_altchar_on},
    {0x10, adb_rw_kbd_strobe, adb_rw_kbd_strobe},
    {0x11, mem_rd_lcbnk2, nullptr},
    {0x12, mem_rd_lcram, nullptr},
    {0x13, mem_rd_ramrd, nullptr},
    {0x14, mem_rd_ramwrt, nullptr},
    {0x15, mem_rd_intcxrom, nullptr},
    {0x16, mem_rd_altzp, nullptr},
    {0x17, mem_rd_slotc3rom, nullptr},
    {0x18, mem_rd_80store, nullptr},
    {0x19, core_rd_vbl, nullptr},
    {0x1A, vid_rd_text, nullptr},
    {0x1B, vid_rd_mixed, nullptr},
    {0x1C, vid_rd_page2, nullptr},
    {0x1D, vid_rd_hires, nullptr},
    {0x1E, vid_rd_altchar, nullptr},
    {0x1F, vid_rd_80col, nullptr},
    {0x22, vid_rd_text_colors, vid_wr_text_colors},
    {0x23, vid_rd_vgc_int, vid_wr_vgc_int},
    {0x24, adb_rd_mouse_data, nullptr},
    {0x25, adb_rd_modifiers, nullptr},
    {0x26, adb_rd_data, adb_wr_command},
    {0x27, adb_rd_status, adb_wr_status},
    {0x29, vid_rd_newvideo, vid_wr_newvideo},
    {0x2D, mem_rd_sltromsel, mem_wr_sltromsel},
    {0x2E, vid_rd_vert_count, nullptr},
    {0x2F, vid_rd_horiz_count, nullptr},
    {0x30, snd_rw_speaker, snd_rw_speaker},
    {0x31, iwm_rd_disk_reg, iwm_wr_disk_reg},
    {0x32, nullptr, vid_wr_clear_vgc_int},
    {0x33, clk_rd_data, clk_wr_data},
    {0x34, clk_rd_control, clk_wr_control},
    {0x35, mem_rd_shadow, mem_wr_shadow},
    {0x36, mem_rd_speed, mem_wr_speed},
    {0x3C, snd_rd_control, snd_wr_control},
    {0x3D, snd_rd_data, snd_wr_data},
    {0x3E, snd_rd_addr_lo, snd_wr_addr_lo},
    {0x3F, snd_rd_addr_hi, snd_wr_addr_hi},
    {0x41, mem_rd_inten, mem_wr_inten},
    {0x44, adb_rd_mega2_mouse_dx, nullptr},
    {0x45, adb_rd_mega2_mouse_dy, nullptr},
    {0x46, mem_rd_intflag, nullptr},
    {0x47, nullptr, mem_wr_clrvblint},
    {0x50, vid_rw_text_off, vid_rw_text_off},
    {0x51, vid_rw_text_on, vid_rw_text_on},
    {0x52, vid_rw_mixed_off, vid_rw_mixed_off},
    {0x53, vid_rw_mixed_on, vid_rw_mixed_on},
    {0x54, vid_rw_page2_off, vid_rw_page2_off},
    {0x55, vid_rw_page2_on, vid_rw_page2_on},
    {0x56, vid_rw_hires_off, vid_rw_hires_off},
    {0x57, vid_rw_hires_on, vid_rw_hires_on},
    {0x5E, vid_rw_dhires_on, vid_rw_dhires_on},
    {0x5F, vid_rw_dhires_off, vid_rw_dhires_off},
    {0x61, adb_rd_button0, nullptr},
    {0x62, adb_rd_button1, nullptr},
    {0x64, adb_rd_paddle0, nullptr},
    {0x65, adb_rd_paddle1, nullptr},
    {0x66, adb_rd_paddle2, nullptr},
    {0x67, adb_rd_paddle3, nullptr},
    {0x68, mem_rd_statereg, mem_wr_statereg},
    {0x70, adb_rw_paddle_trigger, adb_rw_paddle_trigger},
    {0x71, mem_rd_rom_c071, nullptr},
    {0x72, mem_rd_rom_c072, nullptr},
    {0x73, mem_rd_rom_c073, nullptr},
    {0x74, mem_rd_rom_c074, nullptr},
    {0x75, mem_rd_rom_c075, nullptr},
    {0x76, mem_rd_rom_c076, nullptr},
    {0x77, mem_rd_rom_c077, nullptr},
    {0x78, mem_rd_rom_c078, nullptr},
    {0x79, mem_rd_rom_c079, nullptr},
    {0x7A, mem_rd_rom_c07a, nullptr},
    {0x7B, mem_rd_rom_c07b, nullptr},
    {0x7C, mem_rd_rom_c07c, nullptr},
    {0x7D, mem_rd_rom_c07d, nullptr},
    {0x7E, mem_rd_rom_c07e, nullptr},
    {0x7F, mem_rd_rom_c07f, nullptr},
    {0x80, mem_rw_lc_c080, mem_rw_lc_c080},
    {0x81, mem_rw_lc_c081, mem_rw_lc_c081},
    {0x82, mem_rw_lc_c082, mem_rw_lc_c082},
    {0x83, mem_rw_lc_c083, mem_rw_lc_c083},
    {0x88, mem_rw_lc_c088, mem_rw_lc_c088},
    {0x89, mem_rw_lc_c089, mem_rw_lc_c089},
    {0x8A, mem_rw_lc_c08a, mem_rw_lc_c08a},
    {0x8B, mem_rw_lc_c08b, mem_rw_lc_c08b},
    {0xE0, iwm_rd_c0e0, iwm_wr_c0e0}, {0xE1, iwm_rd_c0e1, iwm_wr_c0e1},
    {0xE2, iwm_rd_c0e2, iwm_wr_c0e2}, {0xE3, iwm_rd_c0e3, iwm_wr_c0e3},
    {0xE4, iwm_rd_c0e4, iwm_wr_c0e4}, {0xE5, iwm_rd_c0e5, iwm_wr_c0e5},
    {0xE6, iwm_rd_c0e6, iwm_wr_c0e6}, {0xE7, iwm_rd_c0e7, iwm_wr_c0e7},
    {0xE8, iwm_rd_c0e8, iwm_wr_c0e8}, {0xE9, iwm_rd_c0e9, iwm_wr_c0e9},
    {0xEA, iwm_rd_c0ea, iwm_wr_c0ea}, {0xEB, iwm_rd_c0eb, iwm_wr_c0eb},
    {0xEC, iwm_rd_c0ec, iwm_wr_c0ec}, {0xED, iwm_rd_c0ed, iwm_wr_c0ed},
    {0xEE, iwm_rd_c0ee, iwm_wr_c0ee}, {0xEF, iwm_rd_c0ef, iwm_wr_c0ef},
};

// The check covers all 256 slots of both tables, not just the rows of k_map, so a handler
// installed at an address that the map leaves out fails too. A change to the machine's tables
// needs the same change in k_map.
TEST(IoTables, EveryAddressHasItsHandler) {
    std::map<int, Claim> claims;
    // The second member of emplace's result is false when the key is already there. A duplicate
    // address therefore stops the test here, where otherwise the later row would be dropped
    // without notice.
    for (const Claim& c : k_map) ASSERT_TRUE(claims.emplace(c.addr, c).second) << std::hex << c.addr;
    for (int a = 0; a < 256; a++) {
        auto it = claims.find(a);
        // The test against end() has to come first, since the iterator may be dereferenced only
        // when the address was found. A missing address and a null handler both fall through to
        // mem_io_null.
        io_handler want_rd = it != claims.end() && it->second.rd ? it->second.rd : mem_io_null;
        io_handler want_wr = it != claims.end() && it->second.wr ? it->second.wr : mem_io_null;
        EXPECT_EQ(mem_io_read_table[a], want_rd) << "read $C0" << std::hex << a;
        EXPECT_EQ(mem_io_write_table[a], want_wr) << "write $C0" << std::hex << a;
    }
}

// The page flags alone would not show that an access arrives at a handler, so the test also writes
// and reads the shadow register at $C035 through each bank.
TEST_F(MemTest, IoPageOfEveryMappedBankReachesTheTables) {
    for (uint32_t bank : {0x00u, 0x01u, 0xE0u, 0xE1u}) {
        // The page table has 256 entries per bank, one for each 256-byte page. Bank 0xE1 gives
        // 0xE1 * 256 + 0xC0 = 0xE1C0, the entry for $E1C000 to $E1C0FF.
        const page_entry& e = mem_page_table[bank * 256 + 0xC0];
        EXPECT_EQ(e.read_flags, MEM_RF_IO) << bank;
        EXPECT_EQ(e.write_flags, MEM_WF_IO) << bank;
        // The flag is forced to 1 so that the 0 expected below can only come from the write that
        // follows.
        mem_shadow_text = 1;
        // The shift binds tighter than the OR, so bank 0xE1 gives address 0xE1C035. Bit 0 of the
        // value 0x09 turns text shadowing off.
        wr(bank << 16 | 0xC035, 0x09);
        EXPECT_EQ(mem_shadow_text, 0) << bank;
        EXPECT_EQ(rd(bank << 16 | 0xC035), 0x09) << bank;
        // The register goes back to 0x08, with bit 0 clear, before the next bank is tried. This
        // keeps one bank's write from passing for the next one's.
        io_wr(0x35, 0x08);
    }
}

TEST_F(MemTest, UnclaimedAddressesReadZeroAndChangeNothing) {
    // A copy of the whole page table, 256 banks of 256 pages, is taken before the first access.
    // Any remapping caused by the accesses below then shows, whichever bank it touches.
    std::vector<page_entry> before(mem_page_table, mem_page_table + 65536);
    // The language card remembers the last switch that was read, and this can change without any
    // change to the page table, so it is compared separately.
    const int lc_last = mem_lc_last;
    // The first four addresses lie next to the language-card switches at $C080 to $C083 and $C088
    // to $C08B. If they acted as copies of those switches, the mapping or mem_lc_last could
    // change.
    for (int lo : {0x84, 0x87, 0x8C, 0x8F, 0x20, 0x40, 0x60, 0x69, 0x90, 0xDF, 0xF0, 0xFF}) {
        EXPECT_EQ(io_rd(lo), 0) << std::hex << lo;
        // All bits are set in the value written, so a handler that stored any of them would have
        // something to show.
        io_wr(lo, 0xFF);
    }
    // Read-only addresses ignore writes; write-only ones read 0.
    io_wr(0x11, 0xFF);
    io_wr(0x18, 0xFF);
    io_wr(0x46, 0xFF);
    io_wr(0x71, 0xFF);
    // $C047 and $C032 have only write handlers in k_map, so their reads go to mem_io_null and give
    // 0.
    EXPECT_EQ(io_rd(0x47), 0);
    EXPECT_EQ(io_rd(0x32), 0);
    // mem_page_table is an array here, so sizeof gives the size of all its entries, and the
    // comparison covers the same 65536 that were copied.
    EXPECT_EQ(std::memcmp(before.data(), mem_page_table, sizeof mem_page_table), 0);
    EXPECT_EQ(mem_lc_last, lc_last);
}

}  // namespace
