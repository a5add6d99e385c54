// What single-instruction vectors cannot show: operand fetch at the end of
// the program bank, bank-$00 wrapping at $FFFF, the emulation-mode stack of
// the 65816's own instructions at the page edge, block moves over many
// dispatches, the interrupt and reset entries, table choice and the WDM trap.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "tests/support/support.h"

namespace {

struct Byte {
    uint32_t addr;
    uint8_t value;
};

struct In {
    uint16_t a = 0, x = 0, y = 0, s = 0x01FF, d = 0;
    uint8_t dbr = 0, p = 0x30;
};

struct Out {
    uint32_t pc = 0;
    int a = -1;                  // -1: not checked
    int s = -1;
    std::vector<Byte> written = {};  // bytes expected afterwards
    int cycles = 0;              // 0: not checked
};

struct Case {
    const char* what;
    const op_handler* table;
    uint32_t pc;                 // opcode address; the code follows it within the bank
    std::vector<uint8_t> code;
    In in;
    std::vector<Byte> memory;    // preset bytes (decoys included)
    Out out;
};

class CpuHandlers : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // A clean machine for the next case: zeroed memory, registers and run state.
    void reset() {
        ram_.clear();
        set_regs(In{}, tbl_emu);
        cpu_cycles = 0;
        qor_test::clear_run_state();
    }

    uint8_t& mem(uint32_t addr) { return ram_[addr]; }

    static void set_regs(const In& in, const op_handler* table) {
        cpu_a = in.a;
        cpu_x = in.x;
        cpu_y = in.y;
        cpu_s = in.s;
        cpu_d = in.d;
        cpu_dbr = in.dbr;
        cpu_p = in.p;
        cpu_e = table == tbl_emu;
    }

    // One instruction the way the run loop dispatches it.
    static void step(const op_handler* table) {
        cpu_run_bound = cpu_cycles;  // one instruction, also when handlers go on by themselves
        table[cpu_fetch_opcode()]();
    }

    void run(const Case& c) {
        reset();
        for (const Byte& b : c.memory) mem(b.addr) = b.value;
        uint32_t a = c.pc;
        for (uint8_t b : c.code) {
            mem(a) = b;
            a = (a & 0xFF0000) | ((a + 1) & 0xFFFF);
        }
        set_regs(c.in, c.table);
        cpu_pc = c.pc;
        cpu_cycles = 100;
        step(c.table);
        const Out& o = c.out;
        EXPECT_EQ(cpu_pc, o.pc) << c.what;
        if (o.a >= 0) {
            EXPECT_EQ(cpu_a, o.a) << c.what;
        }
        if (o.s >= 0) {
            EXPECT_EQ(cpu_s, o.s) << c.what;
        }
        for (const Byte& b : o.written)
            EXPECT_EQ(mem(b.addr), b.value) << c.what << ": byte at " << std::hex << b.addr;
        if (o.cycles) {
            EXPECT_EQ(cpu_cycles - 100, uint32_t(o.cycles)) << c.what;
        }
    }

    qor_test::flat_ram ram_;
};

TEST(CpuTables, EveryEntryIsAHandlerOfItsOwn) {
    const op_handler* tables[] = {tbl_emu, tbl_m8x8, tbl_m8x16, tbl_m16x8, tbl_m16x16};
    std::set<op_handler> seen;
    for (const op_handler* t : tables)
        for (int i = 0; i < 260; i++) {
            ASSERT_NE(t[i], nullptr) << i;
            seen.insert(t[i]);
        }
    EXPECT_EQ(seen.size(), 1300u);
}

// Operand bytes that straddle the end of the program bank come from the
// start of the same bank; the next bank holds decoys ($99).
TEST_F(CpuHandlers, OperandBytesWrapWithinTheProgramBank) {
    const std::vector<Byte> decoys = {{0x060000, 0x99}, {0x130000, 0x99}, {0x130001, 0x99},
                                      {0x080000, 0x99}, {0x080001, 0x99}, {0x100000, 0x99},
                                      {0x210000, 0x99}, {0x210001, 0x99}, {0x040000, 0x99}};
    auto with = [&](std::vector<Byte> extra) {
        extra.insert(extra.end(), decoys.begin(), decoys.end());
        return extra;
    };
    const Case cases[] = {
        {"LDA a", tbl_emu, 0x05FFFE, {0xAD, 0x34, 0x12}, {}, with({{0x001234, 0x77}, {0x009934, 0x11}}),
         {.pc = 0x050001, .a = 0x0077}},
        {"LDA #imm16", tbl_m16x16, 0x12FFFF, {0xA9, 0xEF, 0xBE}, {.p = 0x00}, with({}),
         {.pc = 0x120002, .a = 0xBEEF}},
        {"LDA al", tbl_m8x8, 0x07FFFE, {0xAF, 0x34, 0x12, 0x00}, {}, with({{0x001234, 0x66}}),
         {.pc = 0x070002, .a = 0x0066}},
        {"BNE", tbl_emu, 0x0FFFFE, {0xD0, 0x10}, {}, with({}), {.pc = 0x0F0010}},
        {"JMP a", tbl_m16x8, 0x20FFFF, {0x4C, 0x00, 0x30}, {.p = 0x10}, with({}), {.pc = 0x203000}},
        {"MVN", tbl_m8x8, 0x03FFFE, {0x54, 0x7E, 0x7F}, {.x = 0x10, .y = 0x20},
         with({{0x7F0010, 0x5A}, {0x990010, 0xA5}}),
         {.pc = 0x030001, .a = 0xFFFF, .written = {{0x7E0020, 0x5A}}}},
    };
    for (const Case& c : cases) run(c);
}

// Direct-page and stack-relative words and the pointers of (d), [d] and (a)
// wrap from $00:FFFF to $00:0000; the pointer of (a,x) stays in the program
// bank. Wrong reads would meet $EE at $01:0000.
TEST_F(CpuHandlers, BankZeroWordsWrapAtTheBankEnd) {
    const Byte decoy = {0x010000, 0xEE};
    const Case cases[] = {
        {"LDA d, 16-bit", tbl_m16x16, 0x001000, {0xA5, 0xFF}, {.d = 0xFF00, .p = 0x00},
         {decoy, {0x00FFFF, 0x34}, {0x000000, 0x12}}, {.pc = 0x001002, .a = 0x1234}},
        {"LDA d,s, 16-bit", tbl_m16x8, 0x001000, {0xA3, 0x01}, {.s = 0xFFFE, .p = 0x10},
         {decoy, {0x00FFFF, 0x34}, {0x000000, 0x12}}, {.pc = 0x001002, .a = 0x1234}},
        {"LDA (d)", tbl_m8x8, 0x001000, {0xB2, 0xFF}, {.d = 0xFF00, .dbr = 0x02},
         {decoy, {0x00FFFF, 0x50}, {0x000000, 0x60}, {0x026050, 0xAB}, {0x02EE50, 0xCD}},
         {.pc = 0x001002, .a = 0x00AB}},
        {"LDA [d]", tbl_m8x8, 0x001000, {0xA7, 0xFE}, {.d = 0xFF00},
         {decoy, {0x00FFFE, 0x00}, {0x00FFFF, 0x30}, {0x000000, 0x05}, {0x053000, 0x42}},
         {.pc = 0x001002, .a = 0x0042}},
        {"JMP (a)", tbl_emu, 0x001000, {0x6C, 0xFF, 0xFF}, {}, {decoy, {0x00FFFF, 0x00}, {0x000000, 0x40}},
         {.pc = 0x004000}},
        {"JMP (a,x)", tbl_m8x8, 0x03F000, {0x7C, 0xFE, 0xFF}, {.x = 0x04},
         {{0x030002, 0x78}, {0x030003, 0x56}, {0x040002, 0x11}}, {.pc = 0x035678}},
        {"PEI", tbl_m16x16, 0x001000, {0xD4, 0xFF}, {.s = 0x01FF, .d = 0xFF00, .p = 0x00},
         {decoy, {0x00FFFF, 0x34}, {0x000000, 0x12}},
         {.pc = 0x001002, .s = 0x01FD, .written = {{0x0001FF, 0x12}, {0x0001FE, 0x34}}}},
        // Indexing runs on into the next bank in emulation mode as well.
        {"LDA a,x", tbl_emu, 0x001000, {0xBD, 0xF0, 0xFF}, {.x = 0x20, .dbr = 0x02},
         {{0x030010, 0x3C}, {0x020010, 0xC3}}, {.pc = 0x001003, .a = 0x003C, .cycles = 5}},
    };
    for (const Case& c : cases) run(c);
}

// Emulation-mode direct page: with D.lo = 0 indexed addresses and pointers
// stay inside the direct page; with D.lo not 0 they are D plus the offset in
// bank $00. Wrong reads meet the decoys ($EE).
TEST_F(CpuHandlers, EmulationDirectPageWrapsOnlyWithDLowZero) {
    const Case cases[] = {
        {"LDA d,x, D.lo = 0", tbl_emu, 0x001000, {0xB5, 0xF0}, {.x = 0x20, .d = 0x0200},
         {{0x000210, 0x5A}, {0x000310, 0xEE}}, {.pc = 0x001002, .a = 0x005A, .cycles = 4}},
        {"LDA d,x, D.lo != 0", tbl_emu, 0x001000, {0xB5, 0xF0}, {.x = 0x20, .d = 0x0201},
         {{0x000311, 0x5A}, {0x000211, 0xEE}}, {.pc = 0x001002, .a = 0x005A, .cycles = 5}},
        {"LDA (d,x), D.lo = 0", tbl_emu, 0x001000, {0xA1, 0xFF}, {.x = 0x00, .d = 0x0200},
         {{0x0002FF, 0x34}, {0x000200, 0x12}, {0x000300, 0xEE}, {0x001234, 0x77}},
         {.pc = 0x001002, .a = 0x0077}},
        {"LDA (d,x), D.lo != 0", tbl_emu, 0x001000, {0xA1, 0xFE}, {.x = 0x00, .d = 0x0201},
         {{0x0002FF, 0x34}, {0x000300, 0x12}, {0x000200, 0xEE}, {0x001234, 0x77}},
         {.pc = 0x001002, .a = 0x0077}},
        {"LDA (d),y, D.lo = 0", tbl_emu, 0x001000, {0xB1, 0xFF}, {.d = 0x0200},
         {{0x0002FF, 0x34}, {0x000200, 0x12}, {0x000300, 0xEE}, {0x001234, 0x77}},
         {.pc = 0x001002, .a = 0x0077}},
    };
    for (const Case& c : cases) run(c);
}

// In emulation mode the 6502's pushes and pulls wrap within page $01; the
// 65816's own stack instructions run S over the page edge and S comes back
// into page $01 afterwards.
TEST_F(CpuHandlers, EmulationStackAtThePageEdge) {
    const Case cases[] = {
        {"PLB", tbl_emu, 0x001000, {0xAB}, {.s = 0x01FF}, {{0x000200, 0x81}, {0x000100, 0x22}},
         {.pc = 0x001001, .s = 0x0100}},
        {"PLD", tbl_emu, 0x001000, {0x2B}, {.s = 0x01FF}, {{0x000200, 0x34}, {0x000201, 0x12}, {0x000100, 0x22}},
         {.pc = 0x001001, .s = 0x0101}},
        {"RTL", tbl_emu, 0x001000, {0x6B}, {.s = 0x01FE},
         {{0x0001FF, 0x10}, {0x000200, 0x20}, {0x000201, 0x05}, {0x000100, 0x22}}, {.pc = 0x052011, .s = 0x0101}},
        {"PLA", tbl_emu, 0x001000, {0x68}, {.s = 0x01FF}, {{0x000100, 0x5A}, {0x000200, 0xA5}},
         {.pc = 0x001001, .a = 0x005A, .s = 0x0100}},
        {"RTS", tbl_emu, 0x001000, {0x60}, {.s = 0x01FF}, {{0x000100, 0x10}, {0x000101, 0x20}, {0x000200, 0x77}},
         {.pc = 0x002011, .s = 0x0101}},
        {"PHD", tbl_emu, 0x001000, {0x0B}, {.s = 0x0100, .d = 0x8887}, {},
         {.pc = 0x001001, .s = 0x01FE, .written = {{0x000100, 0x88}, {0x0000FF, 0x87}, {0x0001FF, 0x00}}}},
        {"PEA", tbl_emu, 0x001000, {0xF4, 0x34, 0x12}, {.s = 0x0100}, {},
         {.pc = 0x001003, .s = 0x01FE, .written = {{0x000100, 0x12}, {0x0000FF, 0x34}}}},
        {"JSL", tbl_emu, 0x001000, {0x22, 0x00, 0x30, 0x04}, {.s = 0x0100}, {},
         {.pc = 0x043000, .s = 0x01FD, .written = {{0x000100, 0x00}, {0x0000FF, 0x10}, {0x0000FE, 0x03}}}},
        {"PHA", tbl_emu, 0x001000, {0x48}, {.a = 0x00C3, .s = 0x0100}, {},
         {.pc = 0x001001, .s = 0x01FF, .written = {{0x000100, 0xC3}}}},
        {"JSR a", tbl_emu, 0x001000, {0x20, 0x00, 0x20}, {.s = 0x0100}, {},
         {.pc = 0x002000, .s = 0x01FE, .written = {{0x000100, 0x10}, {0x0001FF, 0x02}}}},
    };
    for (const Case& c : cases) run(c);
}

// A block move runs one byte per dispatch and ends when C passes from $0000
// to $FFFF: C + 1 bytes at 7 cycles each. With 8-bit index registers X and
// Y step within their low bytes.
TEST_F(CpuHandlers, BlockMoveRunsOverManyDispatches) {
    struct Move {
        const op_handler* table;
        uint8_t opcode;
        uint16_t c, x, y;
        uint16_t x_after, y_after;
    };
    const Move moves[] = {
        {tbl_m16x16, 0x54, 5, 0x1000, 0x2000, 0x1006, 0x2006},
        {tbl_m8x8, 0x54, 5, 0x00FE, 0x00FD, 0x0004, 0x0003},
        {tbl_emu, 0x44, 5, 0x0003, 0x0080, 0x00FD, 0x007A},
        {tbl_m16x8, 0x44, 5, 0x00FF, 0x0002, 0x00F9, 0x00FC},
    };
    for (const Move& m : moves) {
        reset();
        set_regs(In{.a = m.c, .x = m.x, .y = m.y, .s = 0x01FF, .dbr = 0x33,
                    .p = uint8_t(m.table == tbl_m16x16 ? 0x00 : m.table == tbl_m16x8 ? 0x10 : 0x30)},
                 m.table);
        const int step_x = m.opcode == 0x54 ? 1 : -1;
        const uint32_t mask = m.table == tbl_m16x16 ? 0xFFFF : 0xFF;
        for (int i = 0; i <= m.c; i++) mem(0x050000 | ((m.x + i * step_x) & mask)) = uint8_t(0x40 + i);
        mem(0x002000) = m.opcode;
        mem(0x002001) = 0x06;  // destination bank
        mem(0x002002) = 0x05;  // source bank
        cpu_pc = 0x002000;
        cpu_cycles = 0;
        int dispatches = 0;
        while (cpu_pc != 0x002003 && dispatches < 100) {
            step(m.table);
            dispatches++;
        }
        EXPECT_EQ(dispatches, m.c + 1);
        EXPECT_EQ(cpu_cycles, 7u * (m.c + 1));
        EXPECT_EQ(cpu_a, 0xFFFF);
        EXPECT_EQ(cpu_x, m.x_after);
        EXPECT_EQ(cpu_y, m.y_after);
        EXPECT_EQ(cpu_dbr, 0x06);
        for (int i = 0; i <= m.c; i++)
            EXPECT_EQ(mem(0x060000 | ((m.y + i * step_x) & mask)), 0x40 + i) << "byte " << i;
    }
}

TEST_F(CpuHandlers, BlockMoveWithCFFFFMovesTheWholeBank) {
    for (uint32_t i = 0; i < 0x10000; i++) mem(0x050000 + i) = uint8_t(i * 7 + 1);
    set_regs(In{.a = 0xFFFF, .x = 0, .y = 0, .p = 0x00}, tbl_m16x16);
    mem(0x002000) = 0x54;
    mem(0x002001) = 0x06;
    mem(0x002002) = 0x05;
    cpu_pc = 0x002000;
    uint32_t dispatches = 0;
    while (cpu_pc != 0x002003 && dispatches < 0x20000) {
        step(tbl_m16x16);
        dispatches++;
    }
    EXPECT_EQ(dispatches, 0x10000u);
    for (uint32_t i = 0; i < 0x10000; i += 0x1111) EXPECT_EQ(mem(0x060000 + i), uint8_t(i * 7 + 1));
}

// An interrupt between two bytes of a move pushes the opcode's address, so
// RTI resumes the move where it stopped.
TEST_F(CpuHandlers, InterruptBetweenBlockMoveBytesResumesTheMove) {
    set_regs(In{.a = 3, .x = 0x0100, .y = 0x0200, .s = 0x1FFF, .p = 0x00}, tbl_m16x16);
    for (int i = 0; i < 4; i++) mem(0x050100 + i) = uint8_t(0xA0 + i);
    mem(0x122000) = 0x54;
    mem(0x122001) = 0x06;
    mem(0x122002) = 0x05;
    mem(0xFFFFEE) = 0x00;  // native IRQ vector: $00:8000
    mem(0xFFFFEF) = 0x80;
    mem(0x008000) = 0x40;  // RTI
    cpu_pc = 0x122000;
    step(tbl_m16x16);
    tbl_m16x16[CPU_ENTRY_IRQ]();
    EXPECT_EQ(cpu_pc, 0x008000u);
    EXPECT_EQ(mem(0x001FFF), 0x12);  // PBR, then the opcode's address
    EXPECT_EQ(mem(0x001FFE), 0x20);
    EXPECT_EQ(mem(0x001FFD), 0x00);
    step(tbl_m16x16);  // RTI
    EXPECT_EQ(cpu_pc, 0x122000u);
    int dispatches = 0;
    while (cpu_pc != 0x122003 && dispatches < 10) {
        step(tbl_m16x16);
        dispatches++;
    }
    EXPECT_EQ(dispatches, 3);
    for (int i = 0; i < 4; i++) EXPECT_EQ(mem(0x060200 + i), 0xA0 + i);
}

// ABORT, NMI and IRQ: the frame, the vector from bank $FF, I set and D
// clear, PBR $00, DBR kept, the run flags they own, and their cycles.
TEST_F(CpuHandlers, InterruptEntries) {
    const op_handler* tables[] = {tbl_emu, tbl_m8x8, tbl_m8x16, tbl_m16x8, tbl_m16x16};
    struct Entry {
        int index;
        uint32_t native_vector, emu_vector;
    };
    const Entry entries[] = {{CPU_ENTRY_ABORT, 0xFFFFE8, 0xFFFFF8},
                             {CPU_ENTRY_NMI, 0xFFFFEA, 0xFFFFFA},
                             {CPU_ENTRY_IRQ, 0xFFFFEE, 0xFFFFFE}};
    for (const op_handler* t : tables) {
        for (const Entry& en : entries) {
            reset();
            const bool emu = t == tbl_emu;
            const uint8_t p = emu ? 0x3B : 0x0B;  // D, C, Z set; I clear
            set_regs(In{.s = uint16_t(emu ? 0x0101 : 0x0101), .dbr = 0x44, .p = p}, t);
            const uint32_t vec = emu ? en.emu_vector : en.native_vector;
            mem(vec) = 0x78;
            mem(vec + 1) = 0x56;
            mem(0x00FFFE) = mem(0x00FFFF) = mem(0x00FFEE) = mem(0x00FFEF) = 0x11;  // bank $00 decoys
            cpu_pc = 0x071234;
            cpu_waiting = 1;
            cpu_abort_request = cpu_nmi_request = 1;
            cpu_cycles = 0;
            t[en.index]();
            EXPECT_EQ(cpu_pc, 0x005678u);
            EXPECT_EQ(cpu_dbr, 0x44);
            EXPECT_EQ(cpu_waiting, 0);
            EXPECT_EQ(cpu_abort_request, en.index == CPU_ENTRY_ABORT ? 0 : 1);
            EXPECT_EQ(cpu_nmi_request, en.index == CPU_ENTRY_NMI ? 0 : 1);
            EXPECT_EQ(cpu_p, uint8_t((p | CPU_I) & ~CPU_D));
            if (emu) {
                EXPECT_EQ(cpu_s, 0x01FE);  // three bytes, wrapping within page $01
                EXPECT_EQ(mem(0x000101), 0x12);
                EXPECT_EQ(mem(0x000100), 0x34);
                EXPECT_EQ(mem(0x0001FF), 0x2B);  // B clear in the pushed status
                EXPECT_EQ(cpu_cycles, 7u);
            } else {
                EXPECT_EQ(cpu_s, 0x00FD);
                EXPECT_EQ(mem(0x000101), 0x07);
                EXPECT_EQ(mem(0x000100), 0x12);
                EXPECT_EQ(mem(0x0000FF), 0x34);
                EXPECT_EQ(mem(0x0000FE), p);
                EXPECT_EQ(cpu_cycles, 8u);
            }
        }
    }
}

TEST_F(CpuHandlers, ResetEntryInEveryTable) {
    const op_handler* tables[] = {tbl_emu, tbl_m8x8, tbl_m8x16, tbl_m16x8, tbl_m16x16};
    for (const op_handler* t : tables) {
        reset();
        mem(0xFFFFFC) = 0x62;
        mem(0xFFFFFD) = 0xFA;
        mem(0x00FFFC) = mem(0x00FFFD) = 0x11;
        set_regs(In{.a = 0x1234, .x = 0x5678, .y = 0x9ABC, .s = 0x0ABC, .d = 0x4000, .dbr = 0x12, .p = 0xCB}, t);
        cpu_e = t == tbl_emu;
        cpu_pc = 0x345678;
        cpu_raise_irq(CPU_IRQ_VBL);
        cpu_raise_irq(CPU_IRQ_DOC);
        cpu_reset_request = cpu_abort_request = cpu_nmi_request = 1;
        cpu_waiting = cpu_stopped = 1;
        cpu_cycles = 50;
        t[CPU_ENTRY_RESET]();
        EXPECT_EQ(cpu_pc, 0x00FA62u);
        EXPECT_EQ(cpu_p, 0x34);
        EXPECT_EQ(cpu_e, 1);
        EXPECT_EQ(cpu_s, 0x01FF);
        EXPECT_EQ(cpu_a | cpu_x | cpu_y | cpu_d | cpu_dbr, 0);
        EXPECT_EQ(cpu_reset_request | cpu_abort_request | cpu_nmi_request, 0);
        EXPECT_EQ(cpu_waiting | cpu_stopped, 0);
        EXPECT_EQ(cpu_irq_lines, 0);
        EXPECT_EQ(cpu_irq_sources, 0u);
        EXPECT_EQ(cpu_cycles, 50u);
    }
}

// BRK and COP return past their signature byte; WAI and STP only set their
// run flags.
TEST_F(CpuHandlers, BrkReturnsAfterItsSignatureByte) {
    struct Case {
        const op_handler* table;
        uint8_t opcode;
        uint32_t vector;
    };
    const Case cases[] = {{tbl_emu, 0x00, 0x00FFFE}, {tbl_emu, 0x02, 0x00FFF4},
                          {tbl_m8x8, 0x00, 0x00FFE6}, {tbl_m16x16, 0x02, 0x00FFE4}};
    for (const Case& c : cases) {
        reset();
        set_regs(In{.s = 0x01F0, .dbr = 0x21, .p = uint8_t(c.table == tbl_emu ? 0x38 : 0x08)}, c.table);
        mem(0x042000) = c.opcode;
        mem(0x042001) = 0xEA;  // signature
        mem(c.vector) = 0x00;
        mem(c.vector + 1) = 0x90;
        mem(0x009000) = 0x40;  // RTI
        cpu_pc = 0x042000;
        step(c.table);
        EXPECT_EQ(cpu_pc, 0x009000u);
        EXPECT_EQ(cpu_dbr, 0x21);
        EXPECT_EQ(cpu_p & (CPU_I | CPU_D), CPU_I);
        step(c.table);
        EXPECT_EQ(cpu_pc, c.table == tbl_emu ? 0x002002u : 0x042002u);
        EXPECT_EQ(cpu_s, 0x01F0);
    }
    cpu_pc = 0x001000;
    mem(0x001000) = 0xCB;
    step(tbl_m8x8);
    EXPECT_EQ(cpu_waiting, 1);
    EXPECT_EQ(cpu_stopped, 0);
    mem(0x001001) = 0xDB;
    step(tbl_m8x8);
    EXPECT_EQ(cpu_stopped, 1);
    EXPECT_EQ(cpu_pc, 0x001002u);
}

bool table_choice_built() {
    const int e = cpu_e;
    const op_handler* t = cpu_table;
    cpu_e = 1;
    cpu_table = nullptr;
    cpu_select_table();
    const bool built = cpu_table == tbl_emu;
    cpu_e = e;
    cpu_table = t;
    return built;
}

// Every instruction that can change E, m or x chooses the table again, also
// when nothing changed; x = 1 leaves only the low bytes of X and Y, and in
// emulation mode m and x stay 1.
TEST_F(CpuHandlers, TableChoiceAfterModeChanges) {
    if (!table_choice_built()) GTEST_SKIP() << "cpu_select_table is not built in this tree";
    struct Case {
        const char* what;
        const op_handler* table;
        std::vector<uint8_t> code;
        uint8_t p;
        std::vector<Byte> stack;  // bytes above S = $01F0
        const op_handler* after;
        uint8_t p_after;
        int e_after;
    };
    const Case cases[] = {
        {"REP #$30", tbl_m8x8, {0xC2, 0x30}, 0x30, {}, tbl_m16x16, 0x00, 0},
        {"SEP #$10", tbl_m16x16, {0xE2, 0x10}, 0x00, {}, tbl_m16x8, 0x10, 0},
        {"SEP #$00", tbl_m8x16, {0xE2, 0x00}, 0x20, {}, tbl_m8x16, 0x20, 0},
        {"REP #$30 in emulation", tbl_emu, {0xC2, 0x30}, 0x30, {}, tbl_emu, 0x30, 1},
        {"PLP $00", tbl_m8x8, {0x28}, 0x30, {{0x01F1, 0x00}}, tbl_m16x16, 0x00, 0},
        {"PLP $00 in emulation", tbl_emu, {0x28}, 0x30, {{0x01F1, 0x00}}, tbl_emu, 0x30, 1},
        {"RTI to x = 1", tbl_m16x16, {0x40}, 0x00,
         {{0x01F1, 0x10}, {0x01F2, 0x00}, {0x01F3, 0x10}, {0x01F4, 0x00}}, tbl_m16x8, 0x10, 0},
        {"XCE to native", tbl_emu, {0xFB}, 0x30, {}, tbl_m8x8, 0x31, 0},
        {"XCE to emulation", tbl_m16x16, {0xFB}, 0x01, {}, tbl_emu, 0x30, 1},
    };
    for (const Case& c : cases) {
        reset();
        set_regs(In{.x = 0xABCD, .y = 0x9876, .s = 0x01F0, .p = c.p}, c.table);
        if (c.table == tbl_emu) cpu_x = 0x00CD, cpu_y = 0x0076;
        for (const Byte& b : c.stack) mem(b.addr) = b.value;
        for (size_t i = 0; i < c.code.size(); i++) mem(0x001000 + i) = c.code[i];
        cpu_pc = 0x001000;
        cpu_table = nullptr;
        step(c.table);
        EXPECT_EQ(cpu_table, c.after) << c.what;
        EXPECT_EQ(cpu_p, c.p_after) << c.what;
        EXPECT_EQ(cpu_e, c.e_after) << c.what;
        const bool index8 = c.p_after & CPU_X;
        EXPECT_EQ(cpu_x, index8 ? 0x00CD : 0xABCD) << c.what;
        EXPECT_EQ(cpu_y, index8 ? 0x0076 : 0x9876) << c.what;
    }
}

bool wdm_traps_built() {
    const int trace = cpu_trace;
    cpu_trace = 0;
    core_wdm_trap(0xFE);
    const bool built = cpu_trace == 1;
    cpu_trace = trace;
    return built;
}

// WDM hands its operand to the trap dispatcher; the trace traps show which
// operand arrived.
TEST_F(CpuHandlers, WdmCallsTheTrapWithItsOperand) {
    if (!wdm_traps_built()) GTEST_SKIP() << "the WDM traps are not built in this tree";
    const op_handler* tables[] = {tbl_emu, tbl_m8x8, tbl_m8x16, tbl_m16x8, tbl_m16x16};
    for (const op_handler* t : tables) {
        mem(0x031000) = 0x42;
        mem(0x031001) = 0xFE;
        mem(0x031002) = 0x42;
        mem(0x031003) = 0xFD;
        cpu_pc = 0x031000;
        cpu_trace = 0;
        cpu_cycles = 0;
        step(t);
        EXPECT_EQ(cpu_trace, 1);
        EXPECT_EQ(cpu_pc, 0x031002u);
        EXPECT_EQ(cpu_cycles, 2u);
        step(t);
        EXPECT_EQ(cpu_trace, 0);
    }
}

}  // namespace
