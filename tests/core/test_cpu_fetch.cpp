// The run loop's fetch over the real memory map: an instruction that remaps
// the page it runs in is followed by the next instruction of the new
// mapping, in a run (where handlers may go on by themselves and the fetch
// keeps PC's page) as in single passes.
#include <gtest/gtest.h>

#include <functional>

#include "core/core.h"
#include "tests/support/mem_fixture.h"
#include "tests/support/run_fixture.h"

namespace {

class Fetch : public qor_test::RunTest<qor_test::MemTest> {
protected:
    void SetUp() override {
        RunTest::SetUp();
        cpu_a = 0;
    }
};

// Bytes into a host buffer, as the page table maps it.
void put(uint8_t* at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) *at++ = b;
}

uint8_t* main() { return mem_fast_ram; }
uint8_t* aux() { return mem_fast_ram + 0x10000; }

struct remap_case {
    const char* what;
    uint32_t pc;
    // Writes the switch instruction at pc and, after it, LDA #$11 where the
    // old mapping reads and LDA #$22 where the new one does, each followed
    // by BRA to itself.
    std::function<void()> load;
};

TEST_F(Fetch, InstructionAfterARemapComesFromTheNewMapping) {
    const remap_case cases[] = {
        {"RAMRD on at $1000", 0x1000,
         [] {
             put(main() + 0x1000, {0x8D, 0x03, 0xC0, 0xA9, 0x11, 0x80, 0xFE});  // STA $C003
             put(aux() + 0x1003, {0xA9, 0x22, 0x80, 0xFE});
         }},
        {"language card bank 2 to bank 1 at $D000", 0xD000,
         [] {
             io_rd(0x83);  // read RAM bank 2
             // Bank 2's $D000 lies at $C000 of the 64 KB, bank 1's at $D000.
             put(main() + 0xC000, {0xAD, 0x8B, 0xC0, 0xA9, 0x11, 0x80, 0xFE});  // LDA $C08B
             put(main() + 0xD003, {0xA9, 0x22, 0x80, 0xFE});
         }},
        {"PAGE2 with 80STORE in the text page", 0x0400,
         [] {
             io_wr(0x01, 0);  // 80STORE on
             put(main() + 0x0400, {0x8D, 0x55, 0xC0, 0xA9, 0x11, 0x80, 0xFE});  // STA $C055
             put(aux() + 0x0403, {0xA9, 0x22, 0x80, 0xFE});
         }},
    };
    for (bool single : {true, false}) {
        for (const remap_case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (single ? ", single passes" : ", one run"));
            mem_shutdown();
            start(131072);
            qor_test::clear_run_state();
            cpu_run_start();
            cpu_a = 0;
            c.load();
            cpu_pc = c.pc;
            if (single) {
                for (int i = 0; i < 3; i++) cpu_run_pass();
            } else {
                cpu_run_cycles(40);
            }
            EXPECT_EQ(cpu_a & 0xFF, 0x22);
            EXPECT_EQ(cpu_pc, c.pc + 5);
        }
    }
}

// Waiting and stopped passes inside a run: the run ends with the same count,
// ticks, frames and state as single passes.
TEST_F(Fetch, IdlePassesInARunMatchSinglePasses) {
    const struct {
        const char* what;
        std::initializer_list<uint8_t> code;
    } cases[] = {
        // SEI, WAI, INC $10, BRA back to WAI: the VBL line ends the first
        // wait without an interrupt, and every wait after it at once.
        {"WAI with I set", {0x78, 0xCB, 0xE6, 0x10, 0x80, 0xFB}},
        {"STP", {0xDB}},
    };
    int (*saved_clock)() = core_clock;
    // A clock that stands still: the slice of every frame is the minimum.
    core_clock = [] { return 1000; };
    struct outcome {
        uint32_t cycles, pc, slice_end, frames;
        int half_line, waiting, stopped, counter;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = [&](bool single) {
            mem_shutdown();
            start(131072);
            qor_test::clear_run_state();
            core_timing_start();
            core_vbl_int_enable = 1;
            cpu_set_slice(64);
            cpu_run_start();
            put(main_ram() + 0x1000, c.code);
            cpu_pc = 0x1000;
            constexpr uint32_t k_cycles = 80'000;
            if (single) {
                while (cpu_cycles < k_cycles) cpu_run_pass();
            } else {
                cpu_run_cycles(k_cycles);
            }
            const outcome o{cpu_cycles, cpu_pc, cpu_slice_end, core_frame_count, core_half_line,
                            cpu_waiting, cpu_stopped, main_ram()[0x10]};
            core_vbl_int_enable = 0;
            mem_intflag = 0;
            return o;
        };
        const outcome a = run(true), b = run(false);
        EXPECT_GE(a.frames, 2u);
        EXPECT_EQ(a.cycles, b.cycles);
        EXPECT_EQ(a.pc, b.pc);
        EXPECT_EQ(a.slice_end, b.slice_end);
        EXPECT_EQ(a.half_line, b.half_line);
        EXPECT_EQ(a.frames, b.frames);
        EXPECT_EQ(a.waiting, b.waiting);
        EXPECT_EQ(a.stopped, b.stopped);
        EXPECT_EQ(a.counter, b.counter);
    }
    core_clock = saved_clock;
    core_timing_start();
}

// With threaded dispatch a run of one long slice is one chain of handlers:
// it runs in constant stack only if every handler jumps to the next.
TEST_F(Fetch, ALongSliceRunsInConstantStack) {
    put(main_ram() + 0x1000, {0x80, 0xFE});  // BRA to itself: 3 cycles
    cpu_set_slice(CORE_SLICE_MAX);
    cpu_run_start();
    cpu_pc = 0x1000;
    cpu_run_cycles(CORE_SLICE_MAX - 3);
    EXPECT_EQ(cpu_pc, 0x1000u);
    EXPECT_GE(cpu_cycles, uint32_t(CORE_SLICE_MAX - 3));
    cpu_set_slice(64);
}

}  // namespace
