// The run loop with the real dispatch tables: table choice after the
// instructions that change E, m or x, WAI and STP keeping time running, and
// the I/O page read once per byte.
#include <gtest/gtest.h>

#include "tests/support/recording_table.h"
#include "tests/support/run_fixture.h"
#include "tests/support/support.h"

using namespace qor_test;

namespace {

class RunMachine : public RunTest<> {
protected:
    flat_ram ram{true};
    void SetUp() override {
        RunTest::SetUp();
        cpu_pc = 0x1000;
        core_half_line = 0;
    }
    void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) ram[at++] = b;
    }
    void vector(uint16_t at, uint16_t target) {
        ram[at] = uint8_t(target);
        ram[at + 1] = uint8_t(target >> 8);
    }
};

struct step {
    const char* name;
    const op_handler* table;
};

TEST_F(RunMachine, TableChoiceAfterTheInstructionsThatChangeModes) {
    load(0x1000, {
                     0x18,              // CLC
                     0xFB,              // XCE          native, m = x = 1
                     0xC2, 0x30,        // REP #$30
                     0xA2, 0x34, 0x12,  // LDX #$1234
                     0xA0, 0xCD, 0xAB,  // LDY #$ABCD
                     0xE2, 0x10,        // SEP #$10     X.hi and Y.hi cleared
                     0xC2, 0x10,        // REP #$10
                     0xE2, 0x20,        // SEP #$20
                     0xA9, 0x10,        // LDA #$10
                     0x48,              // PHA
                     0x28,              // PLP          P = $10: m = 0, x = 1
                     0x4B,              // PHK          RTI frame: PBR,
                     0xF4, 0x00, 0x20,  // PEA $2000    PC,
                     0xE2, 0x20,        // SEP #$20
                     0xA9, 0x20,        // LDA #$20
                     0x48,              // PHA          and P = $20: m = 1, x = 0
                     0x40,              // RTI
                 });
    load(0x2000, {
                     0x38,  // SEC
                     0xFB,  // XCE                emulation
                     0xA9, 0x00,  // LDA #$00
                     0x48,        // PHA
                     0x28,        // PLP          m and x stay 1 in emulation
                 });
    const step steps[] = {
        {"CLC", tbl_emu},       {"XCE", tbl_m8x8},     {"REP #$30", tbl_m16x16},
        {"LDX", tbl_m16x16},    {"LDY", tbl_m16x16},   {"SEP #$10", tbl_m16x8},
        {"REP #$10", tbl_m16x16}, {"SEP #$20", tbl_m8x16}, {"LDA", tbl_m8x16},
        {"PHA", tbl_m8x16},     {"PLP", tbl_m16x8},    {"PHK", tbl_m16x8},
        {"PEA", tbl_m16x8},     {"SEP #$20", tbl_m8x8}, {"LDA", tbl_m8x8},
        {"PHA", tbl_m8x8},      {"RTI", tbl_m8x16},    {"SEC", tbl_m8x16},
        {"XCE", tbl_emu},       {"LDA", tbl_emu},      {"PHA", tbl_emu},
        {"PLP", tbl_emu},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.name);
        cpu_run_pass();
        EXPECT_EQ(cpu_table, s.table);
        if (s.table == tbl_m16x8 && std::string(s.name) == "SEP #$10") {
            EXPECT_EQ(cpu_x, 0x0034);
            EXPECT_EQ(cpu_y, 0x00CD);
        }
    }
    EXPECT_EQ(cpu_pc, 0x002006u);
    EXPECT_EQ(cpu_p & (CPU_M | CPU_X), CPU_M | CPU_X);
}

// The same changes in the middle of a slice in one cpu_run_cycles: each
// instruction after a change is decoded with the new widths.
TEST_F(RunMachine, TableChangeInsideARunTakesEffectAtTheNextInstruction) {
    load(0x1000, {
                     0xEA, 0xEA,        // NOP NOP
                     0x18,              // CLC
                     0xFB,              // XCE          native
                     0xC2, 0x30,        // REP #$30
                     0xA9, 0x34, 0x12,  // LDA #$1234
                     0x8D, 0x10, 0x00,  // STA $0010    two bytes
                     0xE2, 0x30,        // SEP #$30
                     0xA9, 0x56,        // LDA #$56
                     0x8D, 0x12, 0x00,  // STA $0012    one byte
                     0x80, 0xFE,        // BRA *
                 });
    ram[0x13] = 0xEE;
    cpu_run_cycles(60);
    EXPECT_EQ(ram[0x10], 0x34);
    EXPECT_EQ(ram[0x11], 0x12);
    EXPECT_EQ(ram[0x12], 0x56);
    EXPECT_EQ(ram[0x13], 0xEE);
    EXPECT_EQ(cpu_a, 0x1256);
    EXPECT_EQ(cpu_table, tbl_m8x8);
    EXPECT_EQ(cpu_pc, 0x1013u);
}

TEST_F(RunMachine, StopKeepsTimeRunningUntilReset) {
    load(0x1000, {0xDB});  // STP
    load(0x3000, {0xEA, 0xEA});
    vector(0xFFFC, 0x3000);
    cpu_run_pass();
    ASSERT_EQ(cpu_stopped, 1);
    const uint32_t start = cpu_cycles;
    const int ticks_before = core_half_line;
    cpu_run_cycles(64 * 200);
    EXPECT_EQ(cpu_pc, 0x1001u);  // nothing fetched
    EXPECT_GE(cpu_cycles - start, 64u * 200);
    EXPECT_GE(core_half_line - ticks_before, 199);
    cpu_request_nmi();  // a stopped processor takes no interrupt
    cpu_run_cycles(640);
    EXPECT_EQ(cpu_pc, 0x1001u);
    cpu_request_reset();
    cpu_run_pass();
    EXPECT_EQ(cpu_stopped, 0);
    EXPECT_EQ(cpu_pc, 0x3000u);
    cpu_run_pass();
    EXPECT_EQ(cpu_pc, 0x3001u);
}

TEST_F(RunMachine, WaitWithIClearEndsAtTheVblInterrupt) {
    load(0x1000, {0x58, 0xCB, 0xEA});  // CLI, WAI, NOP
    load(0x4000, {0xEA, 0xEA, 0xEA, 0xEA});
    vector(0xFFFE, 0x4000);
    core_timing_start();
    core_vbl_int_enable = 1;
    mem_intflag = 0;
    cpu_run_pass();
    cpu_run_pass();
    ASSERT_EQ(cpu_waiting, 1);
    // Time keeps running while waiting: a frame of 524 half-lines passes and
    // its VBL interrupt ends the wait.
    const uint32_t frames = core_frame_count;
    uint32_t passes = 0;
    while (cpu_waiting && passes++ < 1000000) cpu_run_pass();
    EXPECT_EQ(core_frame_count, frames + 1u);
    EXPECT_EQ(cpu_waiting, 0);
    EXPECT_EQ(cpu_pc, 0x4000u);  // through the IRQ entry
    EXPECT_TRUE(cpu_p & CPU_I);
    core_vbl_int_enable = 0;
    mem_intflag = 0;
}

TEST_F(RunMachine, MaskedLineEndsTheWaitWithoutTheInterrupt) {
    load(0x1000, {0x78, 0xCB, 0xEA, 0xEA});  // SEI, WAI, NOP, NOP
    vector(0xFFFE, 0x4000);
    cpu_run_pass();
    cpu_run_pass();
    ASSERT_EQ(cpu_waiting, 1);
    cpu_run_cycles(64 * 10);
    EXPECT_EQ(cpu_pc, 0x1002u);
    const uint16_t s = cpu_s;
    cpu_raise_irq(CPU_IRQ_ADB_DATA);
    cpu_run_pass();
    EXPECT_EQ(cpu_waiting, 0);
    EXPECT_EQ(cpu_pc, 0x1003u);  // the NOP after WAI ran
    EXPECT_EQ(cpu_s, s);         // no interrupt frame
    EXPECT_TRUE(cpu_p & CPU_I);
}

TEST_F(RunMachine, WaitWithISetStaysWaitingForAnNmi) {
    load(0x1000, {0x78, 0xCB, 0xEA});  // SEI, WAI
    load(0x5000, {0xEA});
    vector(0xFFFA, 0x5000);
    cpu_run_pass();
    cpu_run_pass();
    cpu_run_cycles(64 * 10);
    EXPECT_EQ(cpu_waiting, 1);
    cpu_request_nmi();
    cpu_run_pass();
    EXPECT_EQ(cpu_waiting, 0);
    EXPECT_EQ(cpu_pc, 0x5000u);
}

// The language-card switch $C08B enables writing on the second of two reads
// in a row, so it tells one read from two.
class RunIoPage : public RunTest<> {
protected:
    void SetUp() override {
        ASSERT_EQ(start_memory(pattern_rom(131072)), 0);
        mem_reset();
        RunTest::SetUp();
    }
    void TearDown() override {
        RunTest::TearDown();
        mem_shutdown();
    }
    void load(uint32_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) cpu_write_byte(at++, b);
    }
};

TEST_F(RunIoPage, OpcodeFetchReadsTheIoPageOnce) {
    ASSERT_NE(mem_lc_last, 0x8B);
    cpu_table = recording_table.data();
    calls.clear();
    cpu_pc = 0xC08B;
    cpu_run_pass();
    EXPECT_EQ(mem_lc_last, 0x8B);
    EXPECT_EQ(mem_lc_write, 0);
    EXPECT_EQ(cpu_pc, 0xC08Cu);
    cpu_pc = 0xC08B;
    cpu_run_pass();
    EXPECT_EQ(mem_lc_write, 1);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RunIoPage, OperandByteInTheIoPageReadOnce) {
    // The switch at $C08A reads 0, a BRK; its signature byte comes from
    // $C08B, read once: not the two reads in a row that enable writing.
    cpu_pc = 0xC08A;
    cpu_run_pass();
    EXPECT_EQ(mem_lc_last, 0x8B);
    EXPECT_EQ(mem_lc_write, 0);
    EXPECT_EQ(cpu_s, 0x01FC);  // the BRK frame
}

TEST_F(RunIoPage, DataBytesReadOnceEach) {
    load(0x1000, {
                     0xAD, 0x8B, 0xC0,  // LDA $C08B
                     0xAD, 0x8B, 0xC0,  // LDA $C08B
                     0x18, 0xFB,        // CLC, XCE
                     0xC2, 0x20,        // REP #$20
                     0xAD, 0x8A, 0xC0,  // LDA $C08A: $C08A, then $C08B once
                 });
    cpu_pc = 0x1000;
    cpu_run_pass();
    EXPECT_EQ(mem_lc_last, 0x8B);
    EXPECT_EQ(mem_lc_write, 0);
    cpu_run_pass();
    EXPECT_EQ(mem_lc_write, 1);
    for (int i = 0; i < 4; i++) cpu_run_pass();
    EXPECT_EQ(cpu_pc, 0x100Du);
    EXPECT_EQ(mem_lc_last, 0x8B);
    EXPECT_EQ(mem_lc_write, 0);
}

}  // namespace
