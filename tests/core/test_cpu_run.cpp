// The run loop with a recording dispatch table: order of priority, slice
// test and its wrap, overrun, idle passes, the fetch and the IRQ line.
#include <gtest/gtest.h>

#include "tests/support/recording_table.h"
#include "tests/support/run_fixture.h"
#include "tests/support/support.h"

using namespace qor_test;

namespace {

// Recorded calls are indexes into the dispatch table, so -1 cannot be mistaken for an opcode or an
// entry.
constexpr int k_idle = -1;
constexpr uint8_t k_nop = 0xEA;

// The recording handlers log their table index in calls and carry out no instruction. The tests
// can therefore use any byte as an opcode, and the registers change only through the run loop and
// the entries.
class RunLoop : public RunTest<> {
protected:
    flat_ram ram{true};
    void SetUp() override {
        RunTest::SetUp();
        // This replaces the real dispatch table. Anything that selects a table again, such as
        // cpu_run_start, drops it, and the test must put it back before its next pass.
        cpu_table = recording_table.data();
        // A flat cost of 2 keeps the sums simple: a slice of 64 cycles holds 32 instructions.
        // Tests that need an overrun change single entries.
        op_cycles.fill(2);
        calls.clear();
        cpu_pc = 0x1000;
        cpu_p = CPU_M | CPU_X;
        for (int i = 0; i < 0x1000; i++) ram[0x1000 + i] = k_nop;
        core_half_line = 0;
    }
    // What one pass did: the entry it called, or k_idle.
    int one_pass() {
        calls.clear();
        cpu_run_pass();
        // A pass takes an entry, fetches one instruction or idles; it never does two of these.
        EXPECT_LE(calls.size(), 1u);
        return calls.empty() ? k_idle : calls[0];
    }
};

// One row sets the request lines and flags before a single pass, then names the call expected and
// the wait flag left behind.
struct request_case {
    const char* name;
    int reset, stopped, abort, nmi, irq, i_flag, waiting;
    int expected;
    int waiting_after;
};

TEST_F(RunLoop, OrderOfPriority) {
    const request_case cases[] = {
        {"nothing: fetch", 0, 0, 0, 0, 0, 0, 0, k_nop, 0},
        {"reset beats all", 1, 1, 1, 1, 1, 0, 1, CPU_ENTRY_RESET, 0},
        {"reset ends a stop", 1, 1, 0, 0, 0, 1, 0, CPU_ENTRY_RESET, 0},
        {"stopped takes no abort", 0, 1, 1, 0, 0, 0, 0, k_idle, 0},
        {"stopped takes no NMI", 0, 1, 0, 1, 0, 0, 0, k_idle, 0},
        {"stopped takes no IRQ", 0, 1, 0, 0, 1, 0, 0, k_idle, 0},
        {"abort beats NMI and IRQ", 0, 0, 1, 1, 1, 0, 0, CPU_ENTRY_ABORT, 0},
        {"NMI beats IRQ", 0, 0, 0, 1, 1, 0, 0, CPU_ENTRY_NMI, 0},
        {"NMI with I set", 0, 0, 0, 1, 0, 1, 0, CPU_ENTRY_NMI, 0},
        {"IRQ with I clear", 0, 0, 0, 0, 1, 0, 0, CPU_ENTRY_IRQ, 0},
        {"IRQ masked by I: fetch", 0, 0, 0, 0, 1, 1, 0, k_nop, 0},
        {"waiting idles", 0, 0, 0, 0, 0, 0, 1, k_idle, 1},
        {"waiting with I set idles", 0, 0, 0, 0, 0, 1, 1, k_idle, 1},
        {"waiting takes abort", 0, 0, 1, 0, 0, 1, 1, CPU_ENTRY_ABORT, 0},
        {"waiting takes NMI", 0, 0, 0, 1, 0, 1, 1, CPU_ENTRY_NMI, 0},
        {"waiting takes IRQ with I clear", 0, 0, 0, 0, 1, 0, 1, CPU_ENTRY_IRQ, 0},
        {"masked line ends a wait, no IRQ", 0, 0, 0, 0, 1, 1, 1, k_nop, 0},
    };
    for (const request_case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu_reset_request = c.reset;
        cpu_stopped = c.stopped;
        cpu_abort_request = c.abort;
        cpu_nmi_request = c.nmi;
        // The IRQ line is a level held per source, so it is dropped before a row decides whether
        // to raise it; otherwise a row without an IRQ could inherit one.
        cpu_clear_irq();
        if (c.irq) cpu_raise_irq(CPU_IRQ_VBL);
        cpu_p = uint8_t(CPU_M | CPU_X | (c.i_flag ? CPU_I : 0));
        cpu_waiting = c.waiting;
        cpu_pc = 0x1000;
        // The difference is taken in unsigned arithmetic, so it holds even if the counter wraps.
        const uint32_t before = cpu_cycles;
        const int got = one_pass();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(cpu_waiting, c.waiting_after);
        if (got == k_idle) {
            EXPECT_EQ(cpu_cycles - before, uint32_t(CPU_IDLE_CYCLES));
        }
        // Only a fetch moves the program counter. The recorded entries load no vector, so after an
        // entry or an idle pass it still reads 0x1000.
        EXPECT_EQ(cpu_pc, got == k_nop ? 0x1001u : 0x1000u);
        clear_run_state();
    }
}

TEST_F(RunLoop, StartTakesTheRequestedResetFirst) {
    // The flags and the cycle count start with values that differ from the ones expected below, so
    // the checks pass only if cpu_run_start writes them.
    cpu_e = 0;
    cpu_p = 0;
    cpu_cycles = 12345;
    // The slice length is set before the start and must survive it: with the clock back at 0, the
    // first slice ends at 100.
    cpu_set_slice(100);
    cpu_request_reset();
    cpu_run_start();
    EXPECT_EQ(cpu_e, 1);
    EXPECT_EQ(cpu_p, CPU_M | CPU_X);
    EXPECT_EQ(cpu_cycles, 0u);
    EXPECT_EQ(cpu_last_tick, 0u);
    EXPECT_EQ(cpu_slice_end, 100u);
    EXPECT_EQ(cpu_table, tbl_emu);
    // The start has just selected tbl_emu, so the recording table goes back in before any pass
    // runs.
    cpu_table = recording_table.data();
    // The start leaves the reset request pending. The first pass takes it and uses it up, so the
    // second pass fetches.
    EXPECT_EQ(one_pass(), CPU_ENTRY_RESET);
    EXPECT_EQ(one_pass(), k_nop);
}

// The pass indexes at which the tick ran, for 40 passes of 2-cycle
// instructions starting at `start` with the slice end 32 cycles on.
std::vector<int> tick_passes(uint32_t start) {
    cpu_cycles = start;
    cpu_last_tick = start;
    cpu_slice_end = start + 32;
    core_half_line = 0;
    std::vector<int> ticks;
    for (int pass = 0; pass < 40; pass++) {
        // A change in the half-line counter is the sign that this pass ran the tick.
        const int before = core_half_line;
        const uint32_t end_before = cpu_slice_end;
        // The program counter is rewound so that each pass fetches the same 2-cycle instruction.
        cpu_pc = 0x1000;
        cpu_run_pass();
        if (core_half_line != before) {
            ticks.push_back(pass);
            // Steps of 2 land exactly on the slice end, so there is no overrun and the new end is
            // exactly 64 after the old one.
            EXPECT_EQ(cpu_slice_end, end_before + 64) << "pass " << pass;
        } else {
            EXPECT_EQ(cpu_slice_end, end_before) << "pass " << pass;
        }
    }
    return ticks;
}

TEST_F(RunLoop, SliceTestAcrossTheCycleWrap) {
    const std::vector<int> plain = tick_passes(0x1000);
    // Here the slice ends at 0xFFFFFFF0 + 32, which wraps to 0x10. A plain "cycles >= end" test
    // would tick at pass 0; the test has to look at the wrapped difference.
    const std::vector<int> wrapped = tick_passes(0xFFFFFFF0u);
    // Passes 0 to 15 use up the slice and pass 16 ticks before its instruction. The next end is 96
    // cycles from the start, beyond the 80 that 40 passes cover, so there is one tick.
    ASSERT_EQ(plain, (std::vector<int>{16}));  // 16 passes of 2 cycles fill 32
    EXPECT_EQ(wrapped, plain);
    EXPECT_EQ(cpu_cycles, 0xFFFFFFF0u + 80);
}

TEST_F(RunLoop, OverrunStartsTheNextSliceAtTheInstructionsEnd) {
    op_cycles[0x42] = 9;
    ram[0x1000] = 0x42;
    cpu_cycles = 60;  // slice end 64: the instruction ends at 69
    cpu_run_pass();
    EXPECT_EQ(cpu_cycles, 69u);
    // The slice test comes at the head of a pass, so the pass that runs over the end does not tick
    // itself.
    EXPECT_EQ(core_half_line, 0);
    cpu_run_pass();  // the tick runs first, then the next instruction
    EXPECT_EQ(core_half_line, 1);
    EXPECT_EQ(cpu_last_tick, 69u);
    EXPECT_EQ(cpu_slice_end, 69u + 64);
    // The next tick comes 64 cycles after 69, not after 128.
    while (core_half_line == 1) cpu_run_pass();
    EXPECT_EQ(cpu_last_tick, 69u + 64);  // 2-cycle steps from 71 meet 133
}

TEST_F(RunLoop, OneTickPerPassAndTheSliceReadAfterIt) {
    cpu_cycles = 1000;  // far past the slice end of 64
    cpu_run_pass();
    EXPECT_EQ(core_half_line, 1);
    EXPECT_EQ(cpu_last_tick, 1000u);
    // A new length applies from the next tick on. The slice already running still ends at 1064,
    // and only the one after it is 20 long.
    cpu_set_slice(20);
    cpu_run_pass();
    EXPECT_EQ(core_half_line, 1);  // not a burst of the missed ticks
    while (core_half_line == 1) cpu_run_pass();
    EXPECT_EQ(cpu_last_tick, 1000u + 64);
    EXPECT_EQ(cpu_slice_end, 1000u + 64 + 20);
}

TEST_F(RunLoop, IdlePassesKeepTimeRunning) {
    for (int* flag : {&cpu_stopped, &cpu_waiting}) {
        *flag = 1;
        calls.clear();
        core_half_line = 0;
        const uint32_t start = cpu_cycles;
        // The idle passes must advance the clock by themselves, or this call would never return.
        cpu_run_cycles(64 * 100);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(cpu_pc, 0x1000u);
        EXPECT_GE(cpu_cycles - start, 6400u);
        // The run ends with the first pass that reaches the count, so it can go over by at most
        // one cycle less than an idle pass.
        EXPECT_LT(cpu_cycles - start, 6400u + CPU_IDLE_CYCLES);
        // 6400 cycles make 100 slices of 64. One more or less is allowed, since the run need not
        // begin on a slice boundary.
        EXPECT_GE(core_half_line, 99);
        EXPECT_LE(core_half_line, 101);
        *flag = 0;
    }
}

TEST_F(RunLoop, RunCyclesStopsAtTheFirstPassPastTheCount) {
    op_cycles[k_nop] = 3;
    // The clock starts 256 cycles before the wrap, so the count of 1000 is measured across it; the
    // final value is 1002 - 256 = 746.
    cpu_cycles = 0xFFFFFF00u;
    cpu_slice_end = cpu_cycles + 64;
    cpu_run_cycles(1000);
    EXPECT_EQ(calls.size(), 334u);  // 333 * 3 = 999 is one short
    EXPECT_EQ(cpu_cycles, 0xFFFFFF00u + 1002);
    calls.clear();
    cpu_run_cycles(0);
    EXPECT_TRUE(calls.empty());
}

// A request raised by an instruction in the middle of a slice is taken
// right after it, not at the slice end.
TEST_F(RunLoop, RequestRaisedByAnInstructionIsTakenNext) {
    struct raise_case {
        const char* name;
        op_handler raise;
        int expected;
    };
    const raise_case cases[] = {
        {"reset", cpu_request_reset, CPU_ENTRY_RESET},
        {"abort", cpu_request_abort, CPU_ENTRY_ABORT},
        {"NMI", cpu_request_nmi, CPU_ENTRY_NMI},
        {"IRQ", [] { cpu_raise_irq(CPU_IRQ_VBL); }, CPU_ENTRY_IRQ},
    };
    constexpr uint8_t k_raise = 0x42;
    // A lambda that captures nothing converts to a plain function pointer, as the table needs. The
    // row's request therefore reaches it through a static variable.
    static op_handler raise_now;
    // The change is made in a copy, so the shared recording table keeps its own handler for 0x42.
    std::array<op_handler, 260> table = recording_table;
    table[k_raise] = [] {
        calls.push_back(k_raise);
        cpu_cycles += 2;
        raise_now();
    };
    // Eight NOPs run first, from 0x1000 to 0x1007. The request then comes at cycle 18, far from
    // the slice end at 64.
    ram[0x1008] = k_raise;
    for (const raise_case& c : cases) {
        SCOPED_TRACE(c.name);
        raise_now = c.raise;
        cpu_table = table.data();
        cpu_p = CPU_M | CPU_X;
        cpu_pc = 0x1000;
        cpu_cycles = 0;
        cpu_last_tick = 0;
        cpu_slice_end = 64;
        calls.clear();
        cpu_run_cycles(40);
        std::vector<int> expected(8, k_nop);
        expected.push_back(k_raise);
        expected.push_back(c.expected);
        while (expected.size() < calls.size()) expected.push_back(k_nop);
        EXPECT_EQ(calls, expected);
        clear_run_state();
    }
}

// cpu_run_cycles runs the very passes that cpu_run_pass runs one by one:
// the same instructions, and the ticks at the same cycles.
TEST_F(RunLoop, RunCyclesMatchesSinglePasses) {
    // A fixed seed gives the same byte sequence on every run, so a mismatch can be reproduced.
    uint32_t seed = 12345;
    for (int i = 0; i < 0x1000; i++) {
        seed = seed * 1103515245u + 12345u;
        ram[0x1000 + i] = uint8_t(0x40 + ((seed >> 16) & 0x3F));
    }
    // Costs run from 1 to 9 cycles, so instructions cross the slice end by varying amounts and the
    // two ways of running must agree on each overrun.
    for (int op = 0x40; op < 0x80; op++) op_cycles[op] = 1 + op % 9;
    struct outcome {
        std::vector<int> calls;
        uint32_t cycles, last_tick, slice_end;
        int ticks;
    };
    auto run = [&](bool single, uint32_t start) {
        cpu_pc = 0x1000;
        cpu_cycles = start;
        cpu_last_tick = start;
        cpu_slice_end = start + 64;
        core_half_line = 0;
        calls.clear();
        if (single) {
            while (cpu_cycles - start < 20000) cpu_run_pass();
        } else {
            cpu_run_cycles(20000);
        }
        // Cycle values are returned relative to the start, so they stay comparable when the
        // counter wraps.
        return outcome{calls, cpu_cycles - start, cpu_last_tick - start, cpu_slice_end - start,
                       core_half_line};
    };
    // The second start lies 16384 cycles before the wrap, so a run of 20000 crosses it.
    for (uint32_t start : {0u, 0xFFFFC000u}) {
        SCOPED_TRACE(start);
        const outcome a = run(true, start);
        const outcome b = run(false, start);
        // An overrun adds at most 8 cycles to a slice of 64, and 20000 / 72 still gives 277 ticks.
        // The bound guards against two runs that agree because neither ticked.
        EXPECT_GT(a.ticks, 250);
        EXPECT_EQ(a.calls, b.calls);
        EXPECT_EQ(a.cycles, b.cycles);
        EXPECT_EQ(a.ticks, b.ticks);
        EXPECT_EQ(a.last_tick, b.last_tick);
        EXPECT_EQ(a.slice_end, b.slice_end);
    }
}

TEST_F(RunLoop, FetchWrapsWithinTheProgramBank) {
    ram[0x12FFFF] = 0x11;
    ram[0x120000] = 0x22;
    ram[0x130000] = 0x33;  // where a fetch that left the bank would go
    cpu_pc = 0x12FFFF;
    cpu_run_pass();
    // Only the low 16 bits advance: 0xFFFF becomes 0x0000 and the bank stays 0x12.
    EXPECT_EQ(cpu_pc, 0x120000u);
    cpu_run_pass();
    EXPECT_EQ(cpu_pc, 0x120001u);
    EXPECT_EQ(calls, (std::vector<int>{0x11, 0x22}));
}

TEST_F(RunLoop, IrqLineIsOwnedPerSource) {
    cpu_raise_irq(CPU_IRQ_VBL);
    cpu_raise_irq(CPU_IRQ_VBL);  // already asserted: one count
    cpu_raise_irq(CPU_IRQ_DOC);
    EXPECT_EQ(cpu_irq_lines, 2);
    cpu_lower_irq(CPU_IRQ_VBL);
    cpu_lower_irq(CPU_IRQ_VBL);  // the DOC's count stays
    EXPECT_EQ(cpu_irq_lines, 1);
    EXPECT_EQ(one_pass(), CPU_ENTRY_IRQ);
    // Taking the interrupt set I, which would mask the line on the next pass, so the test clears
    // it by hand.
    cpu_p &= uint8_t(~CPU_I);
    EXPECT_EQ(one_pass(), CPU_ENTRY_IRQ);  // taken on every pass while asserted
    cpu_lower_irq(CPU_IRQ_DOC);
    // This source was never raised. Lowering it must leave the count at 0, not take it to -1.
    cpu_lower_irq(CPU_IRQ_QSEC);
    EXPECT_EQ(cpu_irq_lines, 0);
    cpu_p &= uint8_t(~CPU_I);
    EXPECT_EQ(one_pass(), k_nop);
    cpu_raise_irq(CPU_IRQ_SCANLINE);
    cpu_clear_irq();
    EXPECT_EQ(cpu_irq_lines, 0);
    EXPECT_EQ(cpu_irq_sources, 0u);
}

struct table_case {
    int e;
    uint8_t p;
    const op_handler* table;
    uint16_t x_after, y_after;
};

// Bit 0x20 of P selects an 8-bit accumulator and bit 0x10 8-bit index registers. They count only
// when cpu_e is 0.
TEST(CpuSelectTable, FromEmulationFlagAndWidths) {
    const table_case cases[] = {
        {1, 0x00, tbl_emu, 0x1234, 0xABCD},  // emulation leaves X and Y alone
        {1, 0x30, tbl_emu, 0x1234, 0xABCD},
        {0, 0x30, tbl_m8x8, 0x0034, 0x00CD},
        {0, 0x20, tbl_m8x16, 0x1234, 0xABCD},
        {0, 0x10, tbl_m16x8, 0x0034, 0x00CD},
        {0, 0x00, tbl_m16x16, 0x1234, 0xABCD},
        {0, 0xCF, tbl_m16x16, 0x1234, 0xABCD},  // the other flags play no part
        {0, 0xFF, tbl_m8x8, 0x0034, 0x00CD},
    };
    for (const table_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "e=" << c.e << " p=" << int(c.p));
        cpu_e = c.e;
        cpu_p = c.p;
        // Both registers start with a high byte that is not zero, so clearing it shows: 0x1234
        // becomes 0x0034 when the index registers are 8 bits wide.
        cpu_x = 0x1234;
        cpu_y = 0xABCD;
        cpu_select_table();
        EXPECT_EQ(cpu_table, c.table);
        EXPECT_EQ(cpu_x, c.x_after);
        EXPECT_EQ(cpu_y, c.y_after);
        EXPECT_EQ(cpu_p, c.p);
    }
    // The table pointer is global, so it is left on the emulation table instead of the last row's
    // native one.
    cpu_e = 1;
    cpu_select_table();
}

}  // namespace
