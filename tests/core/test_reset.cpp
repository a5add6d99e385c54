// The machine reset, the orderly quit (from the machine and from outside)
// and the WDM traps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "devices/adb.h"
#include "devices/clock.h"
#include "devices/iwm.h"
#include "devices/smartport.h"
#include "devices/sound.h"
#include "devices/video.h"
#include "tests/support/log_capture.h"
#include "tests/support/quit_frame.h"
#include "tests/support/support.h"

namespace {

struct named_step {
    void (*fn)();
    const char* name;
};
// A module's reset and shut-down functions share one name, so the same lookup serves both step
// tables.
const named_step module_steps[] = {
    {mem_reset, "mem"},         {vid_reset, "vid"},        {snd_reset, "snd"},
    {adb_reset, "adb"},         {clk_reset, "clk"},        {iwm_reset, "iwm"},
    {smpt_reset, "smpt"},       {smpt_shutdown, "smpt"},   {iwm_shutdown, "iwm"},
    {clk_shutdown, "clk"},      {adb_shutdown, "adb"},     {snd_shutdown, "snd"},
    {vid_shutdown, "vid"},      {mem_shutdown, "mem"},
};

// Replaces the seven steps of a table by recorders that note the name of
// the module function they stand for; restores the table when destroyed.
std::vector<std::string> calls;
// Kept at file scope because a core_step is a plain function pointer and cannot carry its own
// name. The constructor of recorded_steps fills it.
const char* step_names[7];
bool print_steps;  // the quit's recorders also log, for the death tests
// One instance per table position: the index is part of the function, which takes no argument.
template <int I>
void record_step() {
    // The suffix marks a step that ran with the processor's reset already requested. The reset
    // test expects names without it, so the request has to come after the last module.
    calls.push_back(std::string(step_names[I]) + (cpu_reset_request ? "+req" : ""));
    if (print_steps) std::printf("%s ", step_names[I]);
}

class recorded_steps {
public:
    // The span refers to the live table, while saved_ takes a copy before the loop below
    // overwrites the entries.
    explicit recorded_steps(std::span<core_step> table)
        : table_(table), saved_(table.begin(), table.end()) {
        core_step recorders[] = {record_step<0>, record_step<1>, record_step<2>, record_step<3>,
                                 record_step<4>, record_step<5>, record_step<6>};
        // A table of another length fails the test rather than run past
        // the recorders.
        EXPECT_EQ(table.size(), std::size(recorders));
        const size_t n = std::min(table.size(), std::size(recorders));
        for (size_t i = 0; i < n; i++) {
            // A step that is not in module_steps keeps the question mark, so the order check fails
            // and shows its position.
            step_names[i] = "?";
            for (const auto& m : module_steps)
                if (table_[i] == m.fn) step_names[i] = m.name;
            table_[i] = recorders[i];
        }
        calls.clear();
    }
    ~recorded_steps() { std::copy(saved_.begin(), saved_.end(), table_.begin()); }

private:
    std::span<core_step> table_;
    std::vector<core_step> saved_;
};

using qor_test::read_text;
using qor_test::stdout_to_file;
using qor_test::temp_path;

TEST(Reset, ModulesInOrderThenTheProcessorsRequest) {
    recorded_steps steps(core_reset_steps);
    cpu_reset_request = 0;
    core_half_line = 123;
    core_frame_count = 45;
    core_frame_in_second = 6;
    core_reset();
    EXPECT_EQ(calls, std::vector<std::string>({"mem", "vid", "snd", "adb", "clk", "iwm", "smpt"}));
    EXPECT_EQ(cpu_reset_request, 1);
    // The timing state is left as it was.
    EXPECT_EQ(core_half_line, 123);
    EXPECT_EQ(core_frame_count, 45u);
    EXPECT_EQ(core_frame_in_second, 6);
    cpu_reset_request = 0;
    core_timing_start();
}

// What core_quit logs in a death test's child over the recorders, with
// `first` in place of the first step when given; the child must exit with 0.
std::string quit_log(core_step first = nullptr) {
    const std::string path = temp_path("quit.log");
    EXPECT_EXIT(
        {
            stdout_to_file to(path);
            print_steps = true;
            recorded_steps steps(core_quit_steps);
            if (first) core_quit_steps[0] = first;
            core_quit();
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = read_text(path);
    std::filesystem::remove(path);
    return log;
}

TEST(Quit, ShutsDownInOrderAndExitsWithZero) { EXPECT_EQ(quit_log(), "smpt iwm clk adb snd vid mem "); }

// The host's thread that met the display's loss may call the quit while the
// main thread runs it: the chain runs once.
std::atomic<bool> second_call_made;
void step_with_a_second_call() {
    std::thread([] {
        second_call_made = true;
        core_quit();
    }).detach();
    while (!second_call_made) std::this_thread::yield();
    // Room for the second call to run the chain, were it to.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("first ");
}

TEST(Quit, ASecondCallWhileTheChainRunsLeavesItToTheFirst) {
    EXPECT_EQ(quit_log(step_with_a_second_call), "first iwm clk adb snd vid mem ");
}

TEST(Quit, TrapFFEndsWithTheMemoryShutDown) {
    const std::string path = temp_path("trap.log");
    ASSERT_EQ(qor_test::start_memory(qor_test::pattern_rom(131072)), 0);
    const std::string data_dir = std::getenv("QOR_PATH");
    // Both operands have $FF as their low byte. No recorders are installed, so the modules' real
    // shut-downs run and log their headings.
    for (int operand : {0xFF, 0x7FF}) {
        EXPECT_EXIT(
            {
                stdout_to_file to(path);
            print_steps = true;
                core_wdm_trap(operand);
                std::_Exit(7);
            },
            ::testing::ExitedWithCode(0), "");
        const std::string log = read_text(path);
        const std::string last = "\nShutting down emulator memory\n";
        // A shorter log would make the subtraction below wrap around.
        ASSERT_GE(log.size(), last.size());
        EXPECT_EQ(log.substr(log.size() - last.size()), last);
        size_t at = 0;
        for (const char* heading :
             {"\nShutting down SmartPort emulation\n", "\nShutting down IWM emulation\n",
              "\nShutting down the clock and battery RAM\n", "\nShutting down ADB subsystem\n",
              "\nShutting down sound system\n", "\nShutting down emulator console\n"}) {
            // Each search starts where the last heading was found, so a heading that comes too
            // early counts as missing. After a miss the position stays, and the remaining headings
            // are still checked.
            size_t found = log.find(heading, at);
            EXPECT_NE(found, std::string::npos) << heading;
            if (found != std::string::npos) at = found;
        }
    }
    // Only the child shut its memory down; the parent still holds the map it started above.
    mem_shutdown();
    std::filesystem::remove(path);
    std::filesystem::remove_all(data_dir);
}

// A request from outside (the host's signal handlers, the window's close
// button) is acted on at the next frame end, with the same orderly shut-down.
TEST(Quit, ARequestFromOutsideWaitsForTheFrameEnd) {
    const std::string path = temp_path("outside.log");
    EXPECT_EXIT(
        {
            stdout_to_file to(path);
            print_steps = true;
            core_timing_start();
            recorded_steps steps(core_quit_steps);
            core_request_quit();
            qor_test::run_frame_after_quit_request();
        },
        ::testing::ExitedWithCode(0), "");
    // The word in front of the first step's name shows that no step ran before it.
    EXPECT_EQ(read_text(path), "requested smpt iwm clk adb snd vid mem ");
    std::filesystem::remove(path);
}

TEST(Trap, TraceFlag) {
    cpu_trace = 0;
    core_wdm_trap(0xFE);
    EXPECT_EQ(cpu_trace, 1);
    // Repeating the operand must leave the flag at 1: the service sets it and does not toggle it.
    core_wdm_trap(0xFE);
    EXPECT_EQ(cpu_trace, 1);
    core_wdm_trap(0x3FD);  // only the low 8 bits select the service
    EXPECT_EQ(cpu_trace, 0);
    core_wdm_trap(0x1FE);
    EXPECT_EQ(cpu_trace, 1);
    core_wdm_trap(0xFD);
    EXPECT_EQ(cpu_trace, 0);
}

// Stands in for the first quit step and ends the whole test program with status 3, so the real
// shut-downs behind it never run. The flush is needed because _Exit does not write out buffered
// output.
void quit_is_a_fault() {
    std::printf("unexpected quit\n");
    std::fflush(stdout);
    std::_Exit(3);
}

TEST(Trap, OtherOperandsDoNothing) {
    void (*saved)() = core_quit_steps[0];
    core_quit_steps[0] = quit_is_a_fault;
    // Run with the flag clear and set, so that an operand which sets it and one which clears it
    // are both noticed.
    for (int trace : {0, 1}) {
        for (int op = 0; op < 0x100; op++) {
            // $FD to $FF are the trace and quit services tested above; $C7 and $C8 are not covered
            // by this test.
            if (op == 0xC7 || op == 0xC8 || op >= 0xFD) continue;
            cpu_trace = trace;
            // Set again for each operand, so that a failure names the operand that changed
            // something. The registers hold different values, which would also reveal a swap.
            cpu_a = 0x1234, cpu_x = 0x5678, cpu_y = 0x9ABC, cpu_s = 0x01F0, cpu_d = 0x2000;
            cpu_pc = 0x12ABCD, cpu_p = 0x30, cpu_dbr = 0x7E, cpu_cycles = 1000;
            cpu_reset_request = 0;
            core_wdm_trap(op);
            ASSERT_EQ(cpu_trace, trace) << op;
            ASSERT_EQ(cpu_pc, 0x12ABCDu) << op;
            ASSERT_EQ(cpu_cycles, 1000u) << op;
            ASSERT_EQ(std::vector<int>({cpu_a, cpu_x, cpu_y, cpu_s, cpu_d, cpu_p, cpu_dbr}),
                      std::vector<int>({0x1234, 0x5678, 0x9ABC, 0x01F0, 0x2000, 0x30, 0x7E}))
                << op;
            ASSERT_EQ(cpu_reset_request, 0) << op;
        }
    }
    core_quit_steps[0] = saved;
    cpu_trace = 0;
}

}  // namespace
