// The half-line tick, the per-frame work and the speed regulation, driven
// directly with a clock of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "devices/adb.h"
#include "devices/clock.h"
#include "devices/iwm.h"
#include "devices/smartport.h"
#include "devices/video.h"

namespace {

int fake_now;
int fake_clock() { return fake_now; }

std::vector<uint8_t> slow_ram(0x20000);

class Timing : public ::testing::Test {
protected:
    void SetUp() override {
        saved_clock_ = core_clock;
        saved_slow_ram_ = mem_slow_ram;
        // The device modules' frame work is no part of these tests.
        saved_steps_.assign(core_frame_steps.begin(), core_frame_steps.end());
        for (auto& step : core_frame_steps) step = [] {};
        core_clock = fake_clock;
        fake_now = 5000;
        std::fill(slow_ram.begin(), slow_ram.end(), 0);
        mem_slow_ram = slow_ram.data();
        cpu_clear_irq();
        mem_intflag = 0;
        vid_vgc_int = 0;
        restart();
    }
    void TearDown() override {
        core_clock = saved_clock_;
        mem_slow_ram = saved_slow_ram_;
        std::copy(saved_steps_.begin(), saved_steps_.end(), core_frame_steps.begin());
        cpu_clear_irq();
        core_timing_start();
    }

    // The timing state as the start-up leaves it, with the counter at 0.
    static void restart() {
        cpu_cycles = 0;
        core_timing_start();
    }

    // One frame's end after the given processor cycles and host milliseconds.
    static void frame(uint32_t cycles, int ms) {
        cpu_cycles += cycles;
        fake_now += ms;
        core_frame_update();
    }

    int (*saved_clock_)();
    uint8_t* saved_slow_ram_;
    std::vector<core_step> saved_steps_;
};

TEST_F(Timing, StartValues) {
    core_half_line = 77;
    core_vbl = 0x80;
    core_frame_ms[3] = 9;
    core_frame_cycles[59] = 9;
    core_cycle_sum = 9;
    core_vbl_int_enable = core_scanline_int_enable = 1;
    core_target_mhz = 7.0;
    fake_now = 123456;
    core_timing_start();
    EXPECT_EQ(core_prev_frame_ms, 123456);
    EXPECT_EQ(core_half_line, 0);
    EXPECT_EQ(core_vbl, 0);
    EXPECT_EQ(core_frame_ms[3], 0);
    EXPECT_EQ(core_frame_cycles[59], 0u);
    EXPECT_EQ(core_cycle_sum, 0);
    EXPECT_EQ(core_ms_sum, 0);
    EXPECT_EQ(core_vbl_int_enable + core_qsec_int_enable + core_second_int_enable +
                  core_scanline_int_enable,
              0);
    EXPECT_EQ(core_target_mhz, 2.5);
    EXPECT_EQ(core_speed_fast, 1);
}

TEST_F(Timing, VblAndScanLineFollowTheHalfLines) {
    int high = 0;
    for (int i = 1; i <= 2 * 524; i++) {
        core_half_line_tick();
        const int h = i % 524;
        ASSERT_EQ(core_half_line, h);
        ASSERT_EQ(core_rd_vbl(0, 0), h >= 400 ? 0x80 : 0) << "half-line " << h;
        ASSERT_EQ(vid_scan_line, h >> 1) << "half-line " << h;
        high += core_rd_vbl(0, 0) != 0;
    }
    EXPECT_EQ(high, 2 * 124);
    EXPECT_EQ(core_frame_count, 2u);
}

enum ack_mode {
    k_no_ack,        // the pending bit stays set
    k_ack_each,      // the program clears it after every half-line
    k_ack_line_end,  // ... only after each line's second half-line
    k_line_only,     // the line is released but the pending bit stays set
};

// Runs one whole frame from half-line 0 (the tick that ends the previous
// frame) to 523 and returns the half-lines on which the scan-line source
// was raised.
std::vector<int> scan_line_raises(ack_mode ack) {
    std::vector<int> raised;
    core_half_line = 523;
    for (int i = 0; i < 524; i++) {
        const bool before = cpu_irq_sources & CPU_IRQ_SCANLINE;
        core_half_line_tick();
        if (!before && (cpu_irq_sources & CPU_IRQ_SCANLINE)) {
            raised.push_back(core_half_line);
            EXPECT_EQ(vid_vgc_int & 0xE0, 0xA0);
        }
        if (ack == k_ack_each || (ack == k_ack_line_end && core_half_line % 2 == 1)) {
            vid_vgc_int &= ~0xA0;
            cpu_lower_irq(CPU_IRQ_SCANLINE);
        }
        if (ack == k_line_only) cpu_lower_irq(CPU_IRQ_SCANLINE);
    }
    return raised;
}

TEST_F(Timing, ScanLineInterruptFromTheLinesControlByte) {
    // Bytes past line 199 are no control bytes: their bit 6 must not count.
    for (int n = 200; n < 262; n++) slow_ram[0x19D00 + n] = 0x40;
    for (int n : {0, 5, 199}) {
        SCOPED_TRACE(n);
        slow_ram[0x19D00 + n] = 0x4F;
        slow_ram[0x19D00 + (n + 1) % 200] = 0xBF;  // every bit but 6

        vid_vgc_int = 0;
        cpu_clear_irq();
        EXPECT_EQ(scan_line_raises(k_ack_each), std::vector<int>()) << "disabled";

        core_scanline_int_enable = 1;
        vid_vgc_int = 0;
        cpu_clear_irq();
        EXPECT_EQ(scan_line_raises(k_no_ack), std::vector<int>({2 * n}));
        EXPECT_EQ(cpu_irq_lines, 1);
        vid_vgc_int = 0;
        cpu_clear_irq();
        EXPECT_EQ(scan_line_raises(k_line_only), std::vector<int>({2 * n}));
        vid_vgc_int = 0;
        cpu_clear_irq();
        EXPECT_EQ(scan_line_raises(k_ack_each), std::vector<int>({2 * n, 2 * n + 1}));

        core_scanline_int_enable = 0;
        slow_ram[0x19D00 + n] = 0;
        slow_ram[0x19D00 + (n + 1) % 200] = 0;
    }
}

TEST_F(Timing, ScanLineInterruptOncePerLineWhenAcknowledgedAtLineEnd) {
    for (int n : {3, 5, 7, 150}) slow_ram[0x19D00 + n] = 0x40;
    core_scanline_int_enable = 1;
    EXPECT_EQ(scan_line_raises(k_ack_line_end), std::vector<int>({6, 10, 14, 300}));
}

TEST_F(Timing, VblInterruptOnlyWhenItsPendingBitGoesFromClearToSet) {
    frame(1000, 16);
    EXPECT_EQ(mem_intflag, 0) << "disabled";
    EXPECT_EQ(cpu_irq_lines, 0);

    core_vbl_int_enable = 1;
    frame(1000, 16);
    EXPECT_EQ(mem_intflag, 0x08);
    EXPECT_EQ(cpu_irq_sources, uint32_t(CPU_IRQ_VBL));
    EXPECT_EQ(cpu_irq_lines, 1);

    // Never acknowledged: the pending bit blocks the source, even when the
    // line was released behind its back (as the RESET entry does).
    cpu_clear_irq();
    for (int i = 0; i < 5; i++) frame(1000, 16);
    EXPECT_EQ(cpu_irq_lines, 0);

    mem_intflag &= ~0x08;
    frame(1000, 16);
    EXPECT_EQ(mem_intflag, 0x08);
    EXPECT_EQ(cpu_irq_lines, 1);
}

TEST_F(Timing, QuarterSecondAndOneSecondInterruptsByFrame) {
    core_qsec_int_enable = 1;
    core_second_int_enable = 1;
    std::vector<int> qsec, second;
    for (int f = 0; f < 120; f++) {
        frame(1000, 16);
        if (cpu_irq_sources & CPU_IRQ_QSEC) {
            EXPECT_EQ(mem_intflag & 0x10, 0x10);
            qsec.push_back(f);
            mem_intflag &= ~0x10;
            cpu_lower_irq(CPU_IRQ_QSEC);
        }
        if (cpu_irq_sources & CPU_IRQ_SECOND) {
            EXPECT_EQ(vid_vgc_int, 0xC0);
            second.push_back(f);
            vid_vgc_int = 0;
            cpu_lower_irq(CPU_IRQ_SECOND);
        }
    }
    EXPECT_EQ(qsec, std::vector<int>({0, 15, 30, 45, 60, 75, 90, 105}));
    EXPECT_EQ(second, std::vector<int>({0, 60}));
    EXPECT_EQ(cpu_irq_lines, 0);
}

TEST_F(Timing, OneSecondPendingBitBlocksTheSource) {
    core_second_int_enable = 1;
    vid_vgc_int = 0x40;
    frame(1000, 16);
    EXPECT_EQ(cpu_irq_lines, 0);
    EXPECT_EQ(vid_vgc_int, 0x40);
}

// The per-frame calls of the modules, recorded with the interrupt state
// that each sees.
std::vector<std::string> frame_calls;
struct named_step {
    void (*fn)();
    const char* name;
};
const named_step module_frames[] = {{vid_frame, "vid"},     {mem_frame, "mem"},
                                    {adb_frame, "adb"},     {clk_frame, "clk"},
                                    {iwm_flush_tracks, "iwm"}, {smpt_frame, "smpt"}};
const char* frame_step_names[6];
template <int I>
void record_frame_step() {
    frame_calls.push_back(std::string(frame_step_names[I]) + ((mem_intflag & 0x08) ? "+vbl" : "") +
                          ((mem_intflag & 0x10) ? "+qsec" : ""));
}

TEST_F(Timing, FrameWorkOrder) {
    core_step recorders[] = {record_frame_step<0>, record_frame_step<1>, record_frame_step<2>,
                             record_frame_step<3>, record_frame_step<4>, record_frame_step<5>};
    ASSERT_EQ(core_frame_steps.size(), std::size(recorders));
    for (size_t i = 0; i < std::size(recorders); i++) {
        frame_step_names[i] = "?";
        for (const auto& m : module_frames)
            if (saved_steps_[i] == m.fn) frame_step_names[i] = m.name;
    }
    std::copy(std::begin(recorders), std::end(recorders), core_frame_steps.begin());

    core_vbl_int_enable = core_qsec_int_enable = 1;
    frame_calls.clear();
    frame(1000, 16);

    // The VBL interrupt comes before the module calls, the quarter-second
    // one after them.
    EXPECT_EQ(frame_calls, std::vector<std::string>({"vid+vbl", "mem+vbl", "adb+vbl", "clk+vbl",
                                                     "iwm+vbl", "smpt+vbl"}));
    EXPECT_EQ(mem_intflag, 0x18);
}

struct speed_case {
    uint32_t cycles_per_frame;
    int ms_per_frame;
    int slice;
};

TEST_F(Timing, SliceFromTheMeasuredSpeed) {
    const speed_case cases[] = {
        {300 * 16, 16, 15},         // 0.3 MHz: 9.6 is below the minimum
        {2500 * 16, 16, 80},        // 2.5 MHz
        {1030 * 16, 16, 32},        // 1.03 MHz: 32.96 truncates
        {468 * 16, 16, 15},         // 14.976
        {500 * 16, 16, 16},         // 0.5 MHz
        {100000 * 16, 16, 3200},    // 100 MHz
        {40000, 0, 15},             // no elapsed time
        {0, 0, 15},                 // nothing measured at all
        {0, 16, 15},                // no cycles
        {0xFFFFFFFFu, 1, CORE_SLICE_MAX},  // far beyond any host
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cycles_per_frame << " cycles in " << c.ms_per_frame
                                        << " ms");
        restart();
        frame(c.cycles_per_frame, c.ms_per_frame);
        EXPECT_EQ(cpu_slice_cycles, c.slice) << "first frame";
        for (int f = 1; f < 75; f++) frame(c.cycles_per_frame, c.ms_per_frame);
        EXPECT_EQ(cpu_slice_cycles, c.slice) << "full window";
        EXPECT_EQ(core_cycle_sum, 60 * int64_t(c.cycles_per_frame));
        EXPECT_EQ(core_ms_sum, 60 * int64_t(c.ms_per_frame));
    }
}

TEST_F(Timing, WindowSlidesOverTheLastSixtyFrames) {
    for (int f = 0; f < 60; f++) frame(2500 * 16, 16);
    EXPECT_EQ(cpu_slice_cycles, 80);
    // 30 frames at 5 MHz replace half the window: 3.75 MHz.
    for (int f = 0; f < 30; f++) frame(5000 * 16, 16);
    EXPECT_EQ(cpu_slice_cycles, 120);
    for (int f = 0; f < 30; f++) frame(5000 * 16, 16);
    EXPECT_EQ(cpu_slice_cycles, 160);
}

TEST_F(Timing, FrameCyclesAcrossTheCounterWrap) {
    core_prev_frame_cycles = 0xFFFFFFF0u;
    cpu_cycles = 0x10;
    fake_now += 16;
    core_frame_update();
    EXPECT_EQ(core_frame_cycles[0], 0x20u);
    EXPECT_EQ(core_prev_frame_cycles, 0x10u);
}

// Past the int range and past 2^32 the count steps on by one, defined.
TEST_F(Timing, FrameCountAcrossItsWraps) {
    for (uint32_t before : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(before);
        core_frame_count = before;
        frame(40000, 16);
        // As a number, the count of frames modulo 2^32: never negative.
        EXPECT_EQ(int64_t(core_frame_count), int64_t((uint64_t(before) + 1) & 0xFFFFFFFFu));
        EXPECT_EQ(int32_t(core_frame_count - before), 1);
    }
}

TEST_F(Timing, ClockWrapCountsTheForwardStep) {
    fake_now = INT_MAX - 5;
    core_timing_start();
    cpu_cycles += 40000;
    fake_now = INT_MIN + 10;  // 16 ms later, past the top of the int range
    core_frame_update();
    EXPECT_EQ(core_frame_ms[0], 16);
    EXPECT_EQ(cpu_slice_cycles, 80);
}

TEST_F(Timing, ClockSteppingBackGivesTheMinimumSliceAndNoTime) {
    for (int f = 0; f < 10; f++) frame(40000, 16);
    ASSERT_EQ(cpu_slice_cycles, 80);
    frame(40000, -100000);
    EXPECT_EQ(cpu_slice_cycles, 15);
    EXPECT_EQ(core_frame_ms[10], 0);
    EXPECT_EQ(core_ms_sum, 160);
    // The next frame measures from the new reading again.
    frame(40000, 16);
    EXPECT_EQ(core_frame_ms[11], 16);
    EXPECT_EQ(cpu_slice_cycles, 87);  // 12 frames' cycles in 11 frames' time
}

struct status_case {
    double target;
    uint32_t cycles;
    int ms;
    const char* text;
};

TEST_F(Timing, StatusTextOncePerSecond) {
    const status_case cases[] = {
        {2.5, 2500 * 16, 16, "2.5 - 2.5 -  80 "},
        {1.0, 300 * 16, 16, "1.0 - 0.3 -  15 "},
        {2.5, 100000 * 16, 16, "2.5 - 100.0 - 3200 "},
        {2.5, 40000, 0, "2.5 - 0.0 -  15 "},
        {10.0, 0xFFFFFFFFu, 1, "10.0 - 4294967.3 - 4194304 "},
    };
    for (const auto& c : cases) {
        restart();
        core_target_mhz = c.target;
        frame(c.cycles, c.ms);
        EXPECT_STREQ(core_status_text, c.text);
    }
    // Frames 1 to 59 of the second leave the text alone.
    restart();
    frame(2500 * 16, 16);
    for (int f = 1; f < 60; f++) {
        frame(5000 * 16, 16);
        ASSERT_STREQ(core_status_text, "2.5 - 2.5 -  80 ");
    }
    frame(5000 * 16, 16);
    EXPECT_STREQ(core_status_text, "2.5 - 5.0 - 160 ");
}

}  // namespace
