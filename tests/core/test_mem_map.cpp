// Bank mapping, the language card, the memory soft switches and the
// registers of the map: speed, interrupt enables and flags, the ROM bytes
// after $C070.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>
#include <string>

#include "core/core.h"
#include "devices/adb.h"
#include "devices/iwm.h"
#include "tests/support/mem_fixture.h"

using qor_test::MemTest;

namespace {

// The machine's switches as software sets them, and the page entry that each
// page of banks $00, $01, $E0 and $E1 must have for them. It knows nothing of
// the implementation's state: it follows the accesses on its own.
struct MapModel {
    // The fields hold 0 or 1, and their starting values are the state expected right after a
    // start. The first comparison of the random test depends on that.
    int store80 = 0, ramrd = 0, ramwrt = 0, altzp = 0, page2 = 0, hires = 0;
    // lc_last is the low byte of the latest language card access, and 0 when there has been none
    // since the reset. No card switch has the low byte 0, so a first access can never look like a
    // repeat.
    int bank2 = 0, lc_ram = 0, lc_write = 0, lc_last = 0;
    int text = 1, hgr1 = 1, hgr2 = 1, shr = 0, auxhgr = 1, iolc = 1;
    int text2 = 1;  // text page 2 shadowing: a ROM 03 machine only
    int rom03 = 0;
    int intcxrom = 0, rombank = 0, slotc3 = 0;
    // 1 hides the internal ROM page of that slot number.
    int slot[8] = {0, 0, 0, 0, 0, 0, 0, 1};

    // page2, hires, intcxrom, rombank, slotc3 and slots 5 and 6 are left alone on purpose: they
    // are expected to survive a reset. rom03 belongs to the machine and stays too.
    void reset() {
        store80 = ramrd = ramwrt = altzp = 0;
        bank2 = lc_ram = lc_write = lc_last = 0;
        text = hgr1 = hgr2 = auxhgr = iolc = text2 = 1;
        shr = 0;
        for (int n : {0, 1, 2, 3, 4}) slot[n] = 0;
        slot[7] = 1;
    }

    // One access to $C0lo that reached the I/O page.
    void access(int lo, bool write, int v) {
        // Apart from the cases that test write, a read flips a switch just as a write does. $C000
        // is one of those because a read there is the keyboard and must not turn store80 off.
        switch (lo) {
        case 0x00: if (write) store80 = 0; break;
        case 0x01: store80 = 1; break;
        case 0x02: ramrd = 0; break;
        case 0x03: ramrd = 1; break;
        case 0x04: ramwrt = 0; break;
        case 0x05: ramwrt = 1; break;
        case 0x06: intcxrom = 0; break;
        case 0x07: intcxrom = 1; break;
        case 0x08: altzp = 0; break;
        case 0x09: altzp = 1; break;
        case 0x0A: slotc3 = 0; break;
        case 0x0B: slotc3 = 1; break;
        case 0x54: page2 = 0; break;
        case 0x55: page2 = 1; break;
        case 0x56: hires = 0; break;
        case 0x57: hires = 1; break;
        case 0x2D:
            if (write)
                for (int n = 0; n < 8; n++) slot[n] = (v >> n) & 1;
            break;
        case 0x35:
            if (write) {
                // These bits are inverted, a set bit turning its function off, except that shr
                // also starts off. Writing 0x08 gives the reset state: shr is 0 and the others are
                // 1.
                text = !(v & 1), hgr1 = !(v & 2), hgr2 = !(v & 4), shr = !(v & 8);
                auxhgr = !(v & 0x10), iolc = !(v & 0x40), text2 = !(v & 0x20);
            }
            break;
        case 0x68:
            if (write) {
                // One write replaces eight switches together, but not lc_write or lc_last, so
                // write enabling of the language card is unaffected. Bit 3 is inverted: set means
                // that ROM is read.
                intcxrom = v & 1, rombank = (v >> 1) & 1, bank2 = (v >> 2) & 1, lc_ram = !(v & 8);
                ramwrt = (v >> 4) & 1, ramrd = (v >> 5) & 1, page2 = (v >> 6) & 1, altzp = (v >> 7) & 1;
            }
            break;
        default:
            // Addresses with bit 2 set, $C084 to $C087 and $C08C to $C08F, are no switches here.
            // They don't touch lc_last either, so they can fall between two equal accesses without
            // breaking the pair.
            if ((lo & 0xF0) == 0x80 && (lo & 0x04) == 0) {
                int n = lo & 3;
                bank2 = !(lo & 8);
                lc_ram = n == 0 || n == 3;
                // An even address protects at once. An odd one enables writing only when the same
                // address was the previous card access, and otherwise leaves lc_write as it was.
                // So 81, 81, 8B stays writable, while 81, 80, 81 ends protected, because the 80
                // replaced lc_last.
                if (!(n & 1))
                    lc_write = 0;
                else if (lc_last == lo)
                    lc_write = 1;
                lc_last = lo;
            }
        }
    }

    // Returns the write flag of a shadowed page: 1 copies the write to slow RAM bank $E0, 2 to
    // bank $E1, 0 to neither. aux_written tells where the write really lands, not which bank was
    // addressed, so bank $00 can yield 2.
    uint16_t shadow(int page, int aux_written) const {
        if (page >= 0x04 && page < 0x08) return text ? (aux_written ? 2 : 1) : 0;
        if (page >= 0x08 && page < 0x0C) return rom03 && text2 ? (aux_written ? 2 : 1) : 0;
        if (page >= 0x20 && page < 0x60) {
            int on = page < 0x40 ? hgr1 : hgr2;
            if (!aux_written) return on ? 1 : 0;
            // For the aux side two routes lead to shadowing: the hi-res switch together with
            // auxhgr, or shr alone. With the register at 0x08 aux page $30 still gives 2 through
            // the first route, while page $60, which only shr covers, gives 0.
            return (on && auxhgr) || shr ? 2 : 0;
        }
        if (page >= 0x60 && page < 0xA0) return aux_written && shr ? 2 : 0;
        return 0;
    }

    // read and write point at the start of the page in host memory; rf and wf are the flags that
    // page_entry must carry.
    struct Entry {
        uint8_t* read;
        uint8_t* write;
        uint16_t rf, wf;
        bool io;  // the pointers of an I/O page are not looked at
    };

    // The four pointers are bases of 64 KB banks (slow covers two), so adding the page offset
    // gives the address directly. The caller passes them in because the model keeps no memory of
    // its own.
    Entry expect(int bank, int page, uint8_t* main, uint8_t* aux, uint8_t* slow, uint8_t* rom_ff) const {
        const uint32_t at = uint32_t(page) * 256;
        if (page < 0xC0) {
            if (bank == 0xE0 || bank == 0xE1) {
                uint8_t* p = slow + (bank & 1) * 0x10000 + at;
                return {p, p, 0, 8, false};
            }
            // Bank $01 is the aux bank whatever the switches say; only its shadowing varies.
            if (bank == 0x01) return {aux + at, aux + at, 0, shadow(page, 1), false};
            int ar = ramrd, aw = ramwrt;
            // The order matters, since a later line overrides an earlier one. ramrd and ramwrt are
            // the general rule, altzp replaces them for pages 0 and 1, and store80 lets page2
            // replace them for the text page. With hires on as well, pages $20 to $3F follow page2
            // too.
            if (page < 2) ar = aw = altzp;
            if (page >= 0x04 && page < 0x08 && store80) ar = aw = page2;
            if (page >= 0x20 && page < 0x40 && store80 && hires) ar = aw = page2;
            return {(ar ? aux : main) + at, (aw ? aux : main) + at, 0, shadow(page, aw), false};
        }
        // Has to come before the language card part: with iolc off nothing from page $C0 up is I/O
        // or ROM. Bank $00 then follows ramrd and ramwrt, and altzp has no say.
        if (bank <= 0x01 && !iolc) {
            if (bank == 0x01) return {aux + at, aux + at, 0, 0, false};
            return {(ramrd ? aux : main) + at, (ramwrt ? aux : main) + at, 0, 0, false};
        }
        // The 64 KB whose top serves as language card RAM. Banks $E0 and $E1 use their own slow
        // RAM, bank $01 uses aux, and bank $00 goes by altzp.
        uint8_t* l = bank == 0xE0 ? slow : bank == 0xE1 ? slow + 0x10000 : bank == 0x01 ? aux : altzp ? aux : main;
        uint8_t* filler = mem_filler_page;
        if (page == 0xC0) return {nullptr, nullptr, MEM_RF_IO, MEM_WF_IO, true};
        // Page $C7 shows the firmware page whatever slot[7] holds, so it must be handled before
        // the slot test below.
        if (page == 0xC7) return {smpt_firmware_page, filler, 0, MEM_WF_IGNORE, false};
        if (page < 0xC7) return {slot[page & 7] ? filler : rom_ff + at, filler, 0, MEM_WF_IGNORE, false};
        if (page < 0xD0) return {rom_ff + at, filler, 0, MEM_WF_IGNORE, false};
        // Bank 2 of the $D000 range is stored 4 KB lower, in the RAM that the I/O area covers:
        // page $D0 with bank2 set points at 0xC000. Pages from $E0 up have one bank and are never
        // moved.
        uint8_t* ram = l + at - (page < 0xE0 && bank2 ? 0x1000 : 0);
        // Reading and writing are chosen independently, so a page can read ROM while its writes
        // reach the RAM beneath.
        return {lc_ram ? ram : rom_ff + at, lc_write ? ram : filler, 0,
                uint16_t(lc_write ? 0 : MEM_WF_IGNORE), false};
    }

    // Packs the switches back in the layout that access() takes apart for $C068; the two must stay
    // in step. After a reset only bit 3 is set, giving 0x08.
    int statereg() const {
        return intcxrom | rombank << 1 | bank2 << 2 | (!lc_ram) << 3 | ramwrt << 4 | ramrd << 5 | page2 << 6 |
               altzp << 7;
    }
    int shadowreg() const {
        // Bit 5 can read as set only on a ROM 03 machine, where text2 exists.
        return (!text) | (!hgr1) << 1 | (!hgr2) << 2 | (!shr) << 3 | (!auxhgr) << 4 | (rom03 && !text2) << 5 |
               (!iolc) << 6;
    }
    int sltromsel() const {
        int v = 0;
        for (int n = 0; n < 8; n++) v |= slot[n] << n;
        return v;
    }
};

// The switch addresses that the random sequences use: every memory switch,
// PAGE2 and HIRES, and neighbours that must change nothing.
const int k_switches[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x11,
                          0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x2D, 0x35, 0x68, 0x50, 0x51, 0x54,
                          0x55, 0x56, 0x57, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
                          0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x54, 0x55, 0x56, 0x57, 0x01, 0x00};

// Says whether the pointers agree instead of printing them, as host addresses change from run to
// run and tell the reader nothing.
std::string mismatch(const MapModel::Entry& want, const page_entry& got, int bank, int page) {
    std::ostringstream s;
    s << std::hex << "bank $" << bank << " page $" << page << ": want rf " << want.rf << " wf " << want.wf
      << ", got rf " << got.read_flags << " wf " << got.write_flags;
    if (!want.io)
        s << "; read " << (want.read == got.read ? "same" : "differs") << ", write "
          << (want.write == got.write ? "same" : "differs");
    return s.str();
}

class MapModelTest : public MemTest, public ::testing::WithParamInterface<std::tuple<size_t, unsigned>> {
protected:
    // Replaces the inherited SetUp, which C++ does not call by itself, so the only start is the
    // one with the ROM size from the parameter.
    void SetUp() override { start(std::get<0>(GetParam())); }

    // The first page that differs from the model, or an empty string.
    std::string compare(const MapModel& m) {
        // Checks the full 1024 entries of the four banks after one access, so a page changed by
        // mistake is found as well as one that was not remapped.
        for (int bank : {0x00, 0x01, 0xE0, 0xE1}) {
            for (int page = 0; page < 256; page++) {
                auto want = m.expect(bank, page, main_ram(), aux_ram(), mem_slow_ram, rom_ff());
                const page_entry& got = mem_page_table[bank * 256 + page];
                bool same = want.rf == got.read_flags && want.wf == got.write_flags &&
                            (want.io || (want.read == got.read && want.write == got.write));
                if (!same) return mismatch(want, got, bank, page);
            }
        }
        return "";
    }
};

TEST_P(MapModelTest, RandomSwitchSequencesMatchTheModel) {
    // The seed is part of the test parameter, so a failing sequence can be repeated. Raw rng()
    // values with % are used because the standard fixes the engine's output but not that of its
    // distributions.
    std::mt19937 rng(std::get<1>(GetParam()));
    MapModel m;
    // Must be set before the first comparison, since it decides whether text page 2 is shadowed.
    m.rom03 = std::get<0>(GetParam()) == 262144;
    ASSERT_EQ(compare(m), "") << "after reset";
    std::vector<std::string> log;
    for (int step = 0; step < 3000; step++) {
        std::ostringstream act;
        // One step in 200 is a reset, so about 15 fall in a run of 3000.
        int pick = int(rng() % 200);
        if (pick == 0) {
            mem_reset();
            m.reset();
            act << "reset";
        } else {
            // $00, $01 and $54 to $57 are in the table twice and so come up twice as often, which
            // exercises the combinations of 80STORE, PAGE2 and HIRES more.
            int lo = k_switches[rng() % (sizeof k_switches / sizeof k_switches[0])];
            bool write = rng() & 1;
            // Keep I/O and language card off rare enough that the low banks
            // spend most of the run with their I/O page.
            int v = int(rng() & 0xFF);
            // Bit 6 is cleared in three cases of four, so about one write in eight to $C035 turns
            // iolc off.
            if (lo == 0x35 && (rng() % 4)) v &= ~0x40;
            uint32_t bank = std::array<uint32_t, 4>{0x00, 0x01, 0xE0, 0xE1}[rng() % 4];
            uint32_t addr = bank << 16 | 0xC000u | uint32_t(lo);
            if (write)
                cpu_write_byte(addr, uint8_t(v));
            else
                (void)cpu_read_byte(addr);
            // With iolc off an access through bank $00 or $01 hits plain RAM, so the model must
            // not see it. The test uses the state before the access, which matters when the access
            // itself is the one that changes iolc.
            if (bank >= 0xE0 || m.iolc) m.access(lo, write, v);
            act << std::hex << (write ? "write $" : "read $") << addr << " $" << v;
        }
        log.push_back(act.str());
        std::string diff = compare(m);
        if (!diff.empty()) {
            std::string tail;
            // Shows the last 12 accesses at most. The size is compared first because size() - 12
            // would wrap to a huge number early in the run.
            for (size_t i = log.size() > 12 ? log.size() - 12 : 0; i < log.size(); i++) tail += log[i] + "\n";
            FAIL() << "step " << step << ": " << diff << "\nlast accesses:\n" << tail;
        }
        // Reading these four registers changes nothing in the model, so the checks can follow each
        // step without a matching call of access().
        ASSERT_EQ(io_rd(0x68), m.statereg()) << "step " << step;
        ASSERT_EQ(io_rd(0x35), m.shadowreg()) << "step " << step;
        ASSERT_EQ(io_rd(0x2D), m.sltromsel()) << "step " << step;
        ASSERT_EQ(io_rd(0x18), m.store80 ? 0x80 : 0) << "step " << step;
    }
}

// Two ROM sizes and six seeds give twelve runs.
INSTANTIATE_TEST_SUITE_P(Seeds, MapModelTest,
                         ::testing::Combine(::testing::Values(size_t(131072), size_t(262144)),
                                            ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u)));

// Language card: what $00/D000 and $00/E000 show and where a write lands.
enum LcReads { ROM, BANK1, BANK2 };
// reads and writable are separate because the card can show ROM and still accept writes. With
// writable false, bank2 matters only for the status read.
struct LcCase {
    const char* name;
    std::vector<std::pair<char, int>> accesses;  // 'r' or 'w', low byte of $C0xx
    LcReads reads;
    bool writable;
    bool bank2;  // where writes to $D000 land
};

class LanguageCardTest : public MemTest, public ::testing::WithParamInterface<LcCase> {};

TEST_P(LanguageCardTest, AccessSequence) {
    const LcCase& c = GetParam();
    // Set directly in the block, past the map. The three bytes mark where RAM lives: 0x11 for bank
    // 2 of $D000, 0x22 for bank 1 and 0x33 for $E000, which has no banks.
    main_ram()[0xC000] = 0x11;
    main_ram()[0xD000] = 0x22;
    main_ram()[0xE000] = 0x33;
    // Copied before the writes, so the later checks can show that neither write reached the ROM.
    const uint8_t rom_d0 = rom_ff()[0xD000], rom_e0 = rom_ff()[0xE000];
    for (auto [kind, lo] : c.accesses) {
        if (kind == 'r')
            (void)rd(0x00C000u | uint32_t(lo));
        else
            wr(0x00C000u | uint32_t(lo), 0);
    }
    // With the card reading RAM the marker tells which bank is mapped: 0x22 is bank 1 and 0x11 is
    // bank 2.
    uint8_t want_d0 = c.reads == ROM ? rom_d0 : c.reads == BANK1 ? 0x22 : 0x11;
    EXPECT_EQ(rd(0x00D000), want_d0);
    EXPECT_EQ(rd(0x00E000), c.reads == ROM ? rom_e0 : 0x33);

    wr(0x00D000, 0x99);
    wr(0x00E000, 0x98);
    // The write to $D000 must change exactly one of the two bank bytes, or neither when the card
    // is protected, so both are checked in every case.
    EXPECT_EQ(main_ram()[0xC000], c.writable && c.bank2 ? 0x99 : 0x11);
    EXPECT_EQ(main_ram()[0xD000], c.writable && !c.bank2 ? 0x99 : 0x22);
    EXPECT_EQ(main_ram()[0xE000], c.writable ? 0x98 : 0x33);
    EXPECT_EQ(rom_ff()[0xD000], rom_d0);
    EXPECT_EQ(rom_ff()[0xE000], rom_e0);
    EXPECT_EQ(io_rd(0x11), c.bank2 ? 0x80 : 0);
    EXPECT_EQ(io_rd(0x12), c.reads == ROM ? 0 : 0x80);
}

// The names become the test names, hence letters, digits and underscores only. In the last
// sequence 84 and 8C are skipped, so the second 81 still follows an 81 and writing is enabled;
// reads stay on ROM because 81 selects it.
INSTANTIATE_TEST_SUITE_P(
    Sequences, LanguageCardTest,
    ::testing::Values(
        LcCase{"reset", {}, ROM, false, false},
        LcCase{"c083_twice", {{'r', 0x83}, {'r', 0x83}}, BANK2, true, true},
        LcCase{"c083_once", {{'r', 0x83}}, BANK2, false, true},
        LcCase{"c083_c081_c081", {{'r', 0x83}, {'r', 0x81}, {'r', 0x81}}, ROM, true, true},
        LcCase{"c08b_write_then_read", {{'w', 0x8B}, {'r', 0x8B}}, BANK1, true, false},
        LcCase{"read_modify_write_c08b", {{'r', 0x8B}, {'w', 0x8B}}, BANK1, true, false},
        LcCase{"c081_twice_then_c080", {{'r', 0x81}, {'r', 0x81}, {'r', 0x80}}, BANK2, false, true},
        LcCase{"c081_twice_then_c082", {{'r', 0x81}, {'r', 0x81}, {'w', 0x82}}, ROM, false, true},
        LcCase{"c08b_then_c083", {{'r', 0x8B}, {'r', 0x83}}, BANK2, false, true},
        LcCase{"c089_twice_then_c08b_keeps", {{'r', 0x89}, {'r', 0x89}, {'r', 0x8B}}, BANK1, true, false},
        LcCase{"c088_reads_bank1", {{'r', 0x88}}, BANK1, false, false},
        LcCase{"c084_is_no_switch", {{'r', 0x81}, {'r', 0x84}, {'w', 0x8C}, {'r', 0x81}}, ROM, true, true}),
    [](const ::testing::TestParamInfo<LcCase>& info) { return std::string(info.param.name); });

TEST_F(MemTest, ResetWriteProtectsTheLanguageCardAgain) {
    (void)rd(0x00C083);
    (void)rd(0x00C083);
    mem_reset();
    // The value written differs from the one in place, so a write that got through could not go
    // unnoticed.
    uint8_t before = main_ram()[0xD000];
    wr(0x00D000, uint8_t(before + 1));
    EXPECT_EQ(main_ram()[0xD000], before);
    EXPECT_EQ(rd(0x00D000), rom_ff()[0xD000]);
}

TEST_F(MemTest, AltzpPutsZeroPageStackAndLanguageCardInAux) {
    (void)rd(0x00C009);
    (void)rd(0x00C083);
    (void)rd(0x00C083);
    wr(0x00D000, 0x77);
    wr(0x000010, 0x66);
    wr(0x0001FF, 0x65);
    // With altzp on, banks $00 and $01 share the aux language card, so bank $01 sees the byte that
    // was written through bank $00.
    EXPECT_EQ(rd(0x01D000), 0x77);
    EXPECT_EQ(aux_ram()[0xC000], 0x77);
    // The zero checks on main RAM count on a fresh start having cleared it.
    EXPECT_EQ(main_ram()[0xC000], 0);
    EXPECT_EQ(aux_ram()[0x0010], 0x66);
    EXPECT_EQ(aux_ram()[0x01FF], 0x65);
    EXPECT_EQ(main_ram()[0x0010], 0);
    EXPECT_EQ(io_rd(0x16), 0x80);
    io_wr(0x08, 0);
    EXPECT_EQ(rd(0x000010), 0);
    EXPECT_EQ(rd(0x00D000), 0);  // main's bank-2 RAM, untouched
}

TEST_F(MemTest, LanguageCardOfBankE0IsItsOwnSlowRamAndUnmarked) {
    (void)io_rd(0x83);
    (void)io_rd(0x83);
    wr(0xE0D000, 0x44);
    wr(0xE1E000, 0x45);
    // Bank 2 is selected, so the $D000 write lands at 0xC000, while $E000 of bank $E1 is simply
    // 0x10000 + 0xE000.
    EXPECT_EQ(mem_slow_ram[0xC000], 0x44);
    EXPECT_EQ(mem_slow_ram[0x1E000], 0x45);
    EXPECT_EQ(main_ram()[0xC000], 0);
    // The index counts pages over both slow banks, so page $E0 of bank $E1 is entry 0x1E0.
    // Language card RAM is not on the screen and must not be marked.
    EXPECT_EQ(mem_video_dirty[0xD0], 0u);
    EXPECT_EQ(mem_video_dirty[0x1E0], 0u);
}

TEST_F(MemTest, ReadBacksAfterReset) {
    // 0x08 in $C068 means that the card reads ROM, 0x08 in $C035 that only shr shadowing is off,
    // and 0x80 in $C02D that slot 7 is set.
    EXPECT_EQ(io_rd(0x68), 0x08);
    EXPECT_EQ(io_rd(0x35), 0x08);
    EXPECT_EQ(io_rd(0x2D), 0x80);
    for (int lo = 0x11; lo <= 0x18; lo++) EXPECT_EQ(io_rd(lo), 0) << std::hex << lo;
}

TEST_F(MemTest, StateRegisterReadsBackEveryValue) {
    for (int v = 0; v < 256; v++) {
        io_wr(0x68, uint8_t(v));
        ASSERT_EQ(io_rd(0x68), v);
    }
}

TEST_F(MemTest, StateRegister38MapsBank00ToAuxAndKeepsRom) {
    (void)io_rd(0x55);  // PAGE2 on, 80STORE off
    aux_ram()[0x0300] = 0x5C;
    aux_ram()[0xBF00] = 0x5D;
    // 0x38 sets bits 3, 4 and 5: ROM in the language card, RAMWRT and RAMRD. Bit 6 is clear, so
    // the same write also turns off the PAGE2 switched on above, which vid_page2 and $C01C
    // confirm.
    io_wr(0x68, 0x38);
    EXPECT_EQ(rd(0x000300), 0x5C);
    EXPECT_EQ(rd(0x00BF00), 0x5D);
    wr(0x000400, 0x12);
    EXPECT_EQ(aux_ram()[0x0400], 0x12);
    EXPECT_EQ(main_ram()[0x0400], 0);
    EXPECT_EQ(rd(0x00D000), rom_ff()[0xD000]);
    EXPECT_EQ(io_rd(0x11), 0);  // bank 1
    EXPECT_EQ(io_rd(0x18), 0);
    EXPECT_EQ(vid_page2, 0);
    EXPECT_EQ(io_rd(0x1C), 0);
}

TEST_F(MemTest, SlotRomSelectReadsBackAndKeepsSlots5And6OverReset) {
    for (int v = 0; v < 256; v++) {
        io_wr(0x2D, uint8_t(v));
        ASSERT_EQ(io_rd(0x2D), v);
    }
    // 0x7F sets slots 0 to 6 and clears 7, the opposite of the reset value. The reset clears 0 to
    // 4, keeps 5 and 6 and sets 7: 0x60 + 0x80 = 0xE0.
    io_wr(0x2D, 0x7F);
    mem_reset();
    EXPECT_EQ(io_rd(0x2D), 0xE0);
}

TEST_F(MemTest, SlotRomSelectHidesASlotsInternalRom) {
    EXPECT_EQ(rd(0x00C400), rom_ff()[0xC400]);
    EXPECT_EQ(rd(0x00C4FF), rom_ff()[0xC4FF]);
    // Bit 4 stands for slot 4, so page $C4 turns to zeros in the fast and slow banks alike, while
    // page $C3 keeps its ROM.
    io_wr(0x2D, 0x10);
    EXPECT_EQ(rd(0x00C400), 0);
    EXPECT_EQ(rd(0xE1C4FF), 0);
    EXPECT_EQ(rd(0x00C300), rom_ff()[0xC300]);
    io_wr(0x2D, 0x80);
    EXPECT_EQ(rd(0x00C400), rom_ff()[0xC400]);
    EXPECT_EQ(rd(0x00C700), smpt_firmware_page[0]);
}

TEST_F(MemTest, ShadowRegisterReadsBackItsSixBits) {
    for (int v = 0; v < 256; v++) {
        io_wr(0x35, uint8_t(v));
        // Bits 5 and 7 are dropped here, so 0xFF reads back as 0x5F. The loop also passes through
        // values with bit 6 set, where the register has to stay readable although the low banks
        // have lost their I/O page.
        ASSERT_EQ(io_rd(0x35), v & 0x5F) << v;
    }
}

TEST_F(MemTest, Store80WithPage2SelectsAuxForTextPage) {
    (void)rd(0x00C001);
    (void)rd(0x00C055);
    aux_ram()[0x0410] = 0x31;
    EXPECT_EQ(rd(0x000410), 0x31);
    wr(0x000400, 0xC1);
    EXPECT_EQ(aux_ram()[0x0400], 0xC1);
    EXPECT_EQ(main_ram()[0x0400], 0);
    // The write went to aux, so its shadow belongs in the second slow bank, at 0x10000 + 0x0400.
    EXPECT_EQ(mem_slow_ram[0x10400], 0xC1);
    EXPECT_EQ(mem_slow_ram[0x00400], 0);
    // RAMRD and RAMWRT reach the rest of bank $00 but not the text page.
    (void)rd(0x00C003);
    EXPECT_EQ(rd(0x000410), 0x31);
    (void)rd(0x00C054);
    (void)rd(0x00C005);
    // RAMWRT is now on and PAGE2 off. The text page obeys PAGE2 and goes to main, while $0801 in
    // the next page group obeys RAMWRT and goes to aux.
    wr(0x000401, 0xC2);
    EXPECT_EQ(main_ram()[0x0401], 0xC2);
    EXPECT_EQ(mem_slow_ram[0x00401], 0xC2);
    wr(0x000801, 0xC3);
    EXPECT_EQ(aux_ram()[0x0801], 0xC3);
    // Without 80STORE, PAGE2 leaves memory alone.
    io_wr(0x00, 0);
    (void)rd(0x00C004);
    (void)rd(0x00C002);
    (void)rd(0x00C055);
    wr(0x000402, 0xC4);
    EXPECT_EQ(main_ram()[0x0402], 0xC4);
}

// HIRES decides whether hi-res page 1 follows PAGE2 under 80STORE; a change
// of HIRES alone must move the pages at once, shadow flags included.
TEST_F(MemTest, HiresWith80StoreRemapsHiresPageAtOnce) {
    (void)io_rd(0x01);
    (void)io_rd(0x55);
    // HIRES is still off, so 80STORE with PAGE2 must not move page $20 yet.
    wr(0x002000, 0x51);
    EXPECT_EQ(main_ram()[0x2000], 0x51);
    EXPECT_EQ(mem_slow_ram[0x02000], 0x51);

    (void)io_rd(0x57);
    EXPECT_EQ(io_rd(0x1D), 0x80);
    wr(0x002001, 0x52);
    EXPECT_EQ(aux_ram()[0x2001], 0x52);
    EXPECT_EQ(main_ram()[0x2001], 0);
    // The shadow target has to move along with the write target; a stale flag would put this byte
    // at 0x02001.
    EXPECT_EQ(mem_slow_ram[0x12001], 0x52);
    EXPECT_EQ(mem_slow_ram[0x02001], 0);
    EXPECT_EQ(rd(0x002001), 0x52);

    io_wr(0x56, 0);
    EXPECT_EQ(io_rd(0x1D), 0);
    wr(0x002002, 0x53);
    EXPECT_EQ(main_ram()[0x2002], 0x53);
    EXPECT_EQ(mem_slow_ram[0x02002], 0x53);
    EXPECT_EQ(aux_ram()[0x2002], 0);
}

// With I/O and language card off the top of banks $00 and $01 is plain RAM,
// flags and all; turning them on again brings the I/O page and ROM back.
TEST_F(MemTest, IoAndLanguageCardOffMakesTopOfLowBanksPlainRam) {
    // Bit 6 turns I/O and language card off, and bit 3 keeps shr shadowing off as after a reset.
    io_wr(0x35, 0x48);
    for (int page = 0xC0; page < 0x100; page++) {
        for (int bank : {0x00, 0x01}) {
            const page_entry& e = mem_page_table[bank * 256 + page];
            ASSERT_EQ(e.read_flags, 0) << bank << " " << page;
            ASSERT_EQ(e.write_flags, 0) << bank << " " << page;
        }
    }
    wr(0x00C035, 0x5A);  // now RAM, not the shadow register
    EXPECT_EQ(rd(0x00C035), 0x5A);
    EXPECT_EQ(main_ram()[0xC035], 0x5A);
    // io_rd still reaches the register while bank $00 shows RAM. The unchanged 0x48 proves that
    // the 0x5A went to memory only.
    EXPECT_EQ(io_rd(0x35), 0x48);
    wr(0x00C700, 0x5B);
    wr(0x00D000, 0x5C);
    wr(0x01FFFF, 0x5D);
    EXPECT_EQ(main_ram()[0xC700], 0x5B);
    EXPECT_EQ(main_ram()[0xD000], 0x5C);
    EXPECT_EQ(aux_ram()[0xFFFF], 0x5D);
    // RAMWRT and RAMRD steer bank $00's top as they steer the pages below.
    (void)io_rd(0x05);
    // Only RAMWRT is on, so the write goes to aux while the read still comes from main, where the
    // byte is 0.
    wr(0x00C100, 0x5E);
    EXPECT_EQ(aux_ram()[0xC100], 0x5E);
    EXPECT_EQ(rd(0x00C100), 0);
    (void)io_rd(0x03);
    EXPECT_EQ(rd(0x00C100), 0x5E);
    io_wr(0x02, 0);
    io_wr(0x04, 0);

    io_wr(0x35, 0x08);
    EXPECT_EQ(rd(0x00C035), 0x08);  // the shadow register again
    EXPECT_EQ(rd(0x00D000), rom_ff()[0xD000]);
    EXPECT_EQ(rd(0x01C700), smpt_firmware_page[0]);
    wr(0x00D000, 0x00);
    // The 0x5C stored while this was plain RAM is still there: returning to ROM hides the RAM
    // without clearing it, and the card is write protected again.
    EXPECT_EQ(main_ram()[0xD000], 0x5C);
}

TEST_F(MemTest, SwitchesReadLikeTheyWrite) {
    // A row holds the address that sets the switch, the one that clears it, its status address and
    // the variable behind it.
    struct { int on, off, status; int* state; } cases[] = {
        {0x01, 0x00, 0x18, &mem_80store}, {0x03, 0x02, 0x13, &mem_ramrd},
        {0x05, 0x04, 0x14, &mem_ramwrt},  {0x07, 0x06, 0x15, &mem_intcxrom},
        {0x09, 0x08, 0x16, &mem_altzp},   {0x0B, 0x0A, 0x17, &mem_slotc3rom},
    };
    for (auto& c : cases) {
        // The read is the action here: it returns 0 and flips the switch on the way.
        EXPECT_EQ(io_rd(c.on), 0);
        EXPECT_EQ(*c.state, 1) << std::hex << c.on;
        EXPECT_EQ(io_rd(c.status), 0x80) << std::hex << c.status;
        io_wr(c.status, 0);  // status addresses ignore writes
        EXPECT_EQ(*c.state, 1);
        if (c.off == 0x00) {
            (void)io_rd(0x00);  // the keyboard, not 80STORE
            EXPECT_EQ(*c.state, 1);
            io_wr(0x00, 0);
        } else {
            (void)io_rd(c.off);
        }
        EXPECT_EQ(*c.state, 0) << std::hex << c.off;
        EXPECT_EQ(io_rd(c.status), 0);
    }
}

TEST_F(MemTest, RomBankFfComesFromTheImagesLastBank) {
    // The last bank of the 128 KB image begins at 0x10000 and that of the 256 KB image at 0x30000,
    // so the same address reads image offset 0x1C800 first and 0x3C800 after the restart.
    EXPECT_EQ(rd(0x00C800), rom[0x1C800]);
    EXPECT_EQ(rd(0x00FFFC), rom[0x1FFFC]);
    start(262144);
    EXPECT_EQ(rd(0x00C800), rom[0x3C800]);
    EXPECT_EQ(rd(0xE1FFFC), rom[0x3FFFC]);
    EXPECT_EQ(rd(0x01D123), rom[0x3D123]);
}

// The registers of the memory map among the I/O addresses.

TEST_F(MemTest, RomBytesAfterC070) {
    for (size_t size : {size_t(131072), size_t(262144)}) {
        start(size);
        // These reads go to the I/O page, yet they must return the image bytes at the same offset
        // of its last bank, such as 0x1C071 for n = 1 in the small image.
        for (int n = 1; n < 16; n++) EXPECT_EQ(io_rd(0x70 + n), rom[size - 0x10000 + 0xC070 + n]) << n;
    }
}

struct SpeedCase {
    int value;
    // fast follows bit 7 of the value, and target is 0.0 with it and 1.0 without.
    int fast;
    double target;
    int reads;
};

class SpeedRegisterTest : public MemTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedRegisterTest, StoresSpeedTargetAndMotorBits) {
    const SpeedCase& c = GetParam();
    io_wr(0x36, uint8_t(c.value));
    EXPECT_EQ(core_speed_fast, c.fast);
    EXPECT_EQ(core_target_mhz, c.target);
    // Bits 4 to 6 are not kept: 0x75 reads back as 0x05 and 0xFF as 0x8F.
    EXPECT_EQ(io_rd(0x36), c.reads);
    EXPECT_EQ(iwm_motor_detect2, (c.value >> 2) & 1);
}

INSTANTIATE_TEST_SUITE_P(Values, SpeedRegisterTest,
                         ::testing::Values(SpeedCase{0x80, 1, 0.0, 0x80}, SpeedCase{0x00, 0, 1.0, 0x00},
                                           SpeedCase{0xFF, 1, 0.0, 0x8F}, SpeedCase{0x75, 0, 1.0, 0x05},
                                           SpeedCase{0x84, 1, 0.0, 0x84}));

TEST_F(MemTest, InterruptEnablesStoreFiveBits) {
    for (int v = 0; v < 256; v++) {
        io_wr(0x41, uint8_t(v));
        // The register is rebuilt from five separate variables owned by different devices; the
        // checks below tie each bit to its variable.
        ASSERT_EQ(io_rd(0x41), v & 0x1F) << v;
        ASSERT_EQ(adb_mega2_mouse_enable, v & 1);
        ASSERT_EQ(adb_mega2_move_int_enable, (v >> 1) & 1);
        ASSERT_EQ(adb_mega2_switch_int_enable, (v >> 2) & 1);
        ASSERT_EQ(core_vbl_int_enable, (v >> 3) & 1);
        ASSERT_EQ(core_qsec_int_enable, (v >> 4) & 1);
    }
    // An enable alone neither raises nor releases the line.
    mem_intflag = 0x08;
    // The flag and the processor's hold are set by hand, as if the interrupt had already happened,
    // so that only the effect of the enable writes is measured.
    cpu_raise_irq(CPU_IRQ_VBL);
    io_wr(0x41, 0x00);
    EXPECT_EQ(cpu_irq_lines, 1);
    io_wr(0x41, 0x18);
    EXPECT_EQ(cpu_irq_lines, 1);
    EXPECT_EQ(io_rd(0x46), 0x08);
    io_wr(0x41, 0);
}

// $C047 releases the line once per pending bit it clears, and only the
// holds of those two sources.
struct ClearCase {
    // intflag holds the pending bits before the write, and asserted the sources that hold the
    // line. The two are set separately because they can disagree.
    int intflag;
    uint32_t asserted;
    int lines_after;
    uint32_t sources_after;
};

class ClearInterruptsTest : public MemTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearInterruptsTest, LowersOnlyItsSources) {
    const ClearCase& c = GetParam();
    mem_intflag = c.intflag;
    // Raises one source per call, so each counts as its own hold. The loop ends when the bit is
    // shifted out of the 32-bit value and s becomes 0.
    for (uint32_t s = 1; s; s <<= 1)
        if (c.asserted & s) cpu_raise_irq(s);
    EXPECT_EQ(io_rd(0x46), c.intflag & 0xFF);
    io_wr(0x47, 0x00);
    EXPECT_EQ(cpu_irq_lines, c.lines_after);
    EXPECT_EQ(cpu_irq_sources, c.sources_after);
    EXPECT_EQ(mem_intflag & 0x18, 0);
    // 0xE7 is the byte without bits 3 and 4, so the other pending flags must survive the write.
    EXPECT_EQ(io_rd(0x46), c.intflag & 0xE7);
}

INSTANTIATE_TEST_SUITE_P(
    Pending, ClearInterruptsTest,
    ::testing::Values(ClearCase{0x18, CPU_IRQ_VBL | CPU_IRQ_QSEC, 0, 0},
                      ClearCase{0x00, 0, 0, 0},
                      ClearCase{0x08, CPU_IRQ_VBL | CPU_IRQ_ADB_MOUSE, 1, CPU_IRQ_ADB_MOUSE},
                      ClearCase{0x10, CPU_IRQ_QSEC | CPU_IRQ_VBL, 1, CPU_IRQ_VBL},
                      // Bits left over a processor reset: the sources are no
                      // longer asserted, so the other holds stay.
                      ClearCase{0x18, CPU_IRQ_ADB_MOUSE | CPU_IRQ_DOC, 2, CPU_IRQ_ADB_MOUSE | CPU_IRQ_DOC},
                      ClearCase{0x00, CPU_IRQ_VBL | CPU_IRQ_SCANLINE, 2, CPU_IRQ_VBL | CPU_IRQ_SCANLINE}));

TEST_F(MemTest, ClearInterruptsAfterResetKeepsOtherSources) {
    mem_intflag = 0x18;
    cpu_raise_irq(CPU_IRQ_VBL);
    cpu_raise_irq(CPU_IRQ_QSEC);
    // Drops the processor's holds while mem_intflag keeps its bits. That leaves pending bits with
    // no hold behind them.
    cpu_clear_irq();  // the processor's reset entry
    mem_reset();      // pending bits are kept
    EXPECT_EQ(io_rd(0x46), 0x18);
    cpu_raise_irq(CPU_IRQ_SECOND);
    io_wr(0x47, 0xFF);
    // Lowering the line once per pending bit, without asking who holds it, would take away the
    // hold of CPU_IRQ_SECOND here.
    EXPECT_EQ(cpu_irq_lines, 1);
    EXPECT_EQ(cpu_irq_sources, CPU_IRQ_SECOND);
}

TEST_F(MemTest, VideoStatusReadsFollowPage2AndHires) {
    EXPECT_EQ(io_rd(0x1C), 0);
    EXPECT_EQ(io_rd(0x1D), 0);
    io_wr(0x55, 0);
    (void)io_rd(0x57);
    EXPECT_EQ(io_rd(0x1C), 0x80);
    EXPECT_EQ(io_rd(0x1D), 0x80);
    EXPECT_EQ(io_rd(0x68) & 0x40, 0x40);
    // The state register carries PAGE2 in bit 6 but has no bit for HIRES, so 0x08 clears the first
    // and leaves the second on.
    io_wr(0x68, 0x08);
    EXPECT_EQ(io_rd(0x1C), 0);
    EXPECT_EQ(io_rd(0x1D), 0x80);
}

}  // namespace
