// The core's main: options, the start-up chain with its unwinding, the
// start-up drives and the log of a start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/core_main.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "devices/adb.h"
#include "devices/clock.h"
#include "devices/iwm.h"
#include "devices/smartport.h"
#include "devices/sound.h"
#include "tests/support/fake_audio.h"
#include "devices/video.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

// An argument vector that lives as long as the object, as the core expects.
struct arg_vector {
    // The program name goes in first, so options start at argv[1]. Pointers are collected only
    // after that insert, which moves the strings; for the same reason `text` must not change
    // later, and a copy of the object would still point into the first one.
    explicit arg_vector(std::vector<std::string> args) : text(std::move(args)) {
        text.insert(text.begin(), "qor");
        for (auto& s : text) ptrs.push_back(s.data());
        // The closing null follows the C convention for argv and is not counted by argc, which
        // goes by `text`.
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(text.size()); }
    char** argv() { return ptrs.data(); }
    std::vector<std::string> text;
    std::vector<char*> ptrs;
};

// Matched against standard error, where death tests look. Both ends are anchored, so an extra line
// before or after the usage fails the test.
const char* const k_usage =
    "^\nUsage: qor \\[-s5d1 filename \\] \\[-s5d2 filename \\] \\[-s6d1 filename \\] "
    "\\[-s6d2 filename \\] \\[-smpt# filename \\] \\[-ram # \\] \\[-trace\\]\n$";

// One command line and the whole state it must leave; `paths` names just the drives that are set.
struct option_case {
    std::vector<std::string> args;
    int ram;
    int sound;
    int trace;
    std::map<std::string, std::string> paths;  // "s5d1", ..., "smpt0" .. "smpt13"
};

// Drives with a null path are left out, so comparing the map with a short list also proves that
// the other drives are unset.
std::map<std::string, std::string> drive_paths() {
    std::map<std::string, std::string> got;
    auto put = [&got](const std::string& key, const char* p) {
        if (p) got[key] = p;
    };
    put("s5d1", core_s5d1_path);
    put("s5d2", core_s5d2_path);
    put("s6d1", core_s6d1_path);
    put("s6d2", core_s6d2_path);
    for (int u = 0; u < 14; u++) put("smpt" + std::to_string(u), core_smpt_paths[u]);
    return got;
}

}  // namespace

TEST(CoreOptions, ArgumentVectorsGiveTheirState) {
    // The ram column is the raw parsed number, not yet clamped: 16 stays 16, text without digits
    // gives 0 and "6MB" gives 6. 4294967298 is 2^32 + 2, so a value cut to 32 bits would show up
    // as 2 instead of INT_MAX.
    const std::vector<option_case> cases = {
        {{}, 2, 1, 0, {}},
        {{"-trace"}, 2, 1, 1, {}},
        {{"-nosound"}, 2, 0, 0, {}},
        {{"-ram", "4"}, 4, 1, 0, {}},
        {{"-ram", "16"}, 16, 1, 0, {}},
        {{"-ram", "0"}, 0, 1, 0, {}},
        {{"-ram", "lots"}, 0, 1, 0, {}},
        {{"-ram", "6MB"}, 6, 1, 0, {}},
        {{"-ram", " 3"}, 3, 1, 0, {}},
        // Beyond the int range the value is held at the range's end; the
        // memory map then clamps it like any other value above 8 or below 1.
        {{"-ram", "99999999999999999999"}, INT_MAX, 1, 0, {}},
        {{"-ram", "4294967298"}, INT_MAX, 1, 0, {}},
        {{"-ram", "-99999999999999999999"}, INT_MIN, 1, 0, {}},
        {{"-s5d1", "a.po", "-s5d2", "b.po", "-s6d1", "c.dsk", "-s6d2", "d.do"},
         2, 1, 0, {{"s5d1", "a.po"}, {"s5d2", "b.po"}, {"s6d1", "c.dsk"}, {"s6d2", "d.do"}}},
        {{"-s5d1", "first.po", "-s5d1", "second.po"}, 2, 1, 0, {{"s5d1", "second.po"}}},
        {{"-smpt13", "hd.po"}, 2, 1, 0, {{"smpt13", "hd.po"}}},
        {{"-smpt", "hd.po"}, 2, 1, 0, {{"smpt0", "hd.po"}}},
        {{"-smpt2b", "hd.po"}, 2, 1, 0, {{"smpt2", "hd.po"}}},
        {{"-smpt007", "hd.po"}, 2, 1, 0, {{"smpt7", "hd.po"}}},
        // The path is taken as it stands, even when it looks like an option.
        {{"-s6d2", "-trace"}, 2, 1, 0, {{"s6d2", "-trace"}}},
        {{"-nosound", "-ram", "8", "-smpt10", "/img/x.2mg", "-trace", "-smpt0", "y.po"},
         8, 0, 1, {{"smpt10", "/img/x.2mg"}, {"smpt0", "y.po"}}},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += "[" + a + "]";
        SCOPED_TRACE(label);
        // Leftovers of another start must not show through.
        cpu_trace = 0;
        // 77 occurs in no row and sound is set opposite to its default of 1, so a parser that
        // merely leaves the defaults alone fails.
        mem_fast_ram_mb = 77;
        snd_enabled = 0;
        // One path of each kind is made stale: a 3.5-inch slot, a 5.25-inch slot and a SmartPort
        // unit.
        core_s5d1_path = core_s6d2_path = core_smpt_paths[5] = "stale";
        // Must live until the comparison below, since the core's paths point into it.
        arg_vector av(c.args);
        core_parse_options(av.argc(), av.argv());
        EXPECT_EQ(mem_fast_ram_mb, c.ram);
        EXPECT_EQ(snd_enabled, c.sound);
        EXPECT_EQ(cpu_trace, c.trace);
        EXPECT_EQ(drive_paths(), c.paths);
    }
    // The last row switches tracing on, and later tests share the same global.
    cpu_trace = 0;
}

TEST(CoreOptions, PathsPointIntoTheCallersVector) {
    arg_vector av({"-s5d2", "disk.po"});
    core_parse_options(av.argc(), av.argv());
    // Both sides are char pointers, so this compares addresses, not text: the core keeps the
    // caller's pointer and the vector must outlive its use. Index 2 is the value after "qor" and
    // the option.
    EXPECT_EQ(core_s5d2_path, av.argv()[2]);
}

TEST(CoreOptionsDeathTest, WrongCommandLinesPrintUsageAndExit1) {
    // The rows cover a missing value, a unit outside 0 to 13, wrong case, near misses of an option
    // and stray words. 4294967309 is 2^32 + 13 and would pass as unit 13 if cut to 32 bits.
    const std::vector<std::vector<std::string>> cases = {
        {"-ram"},
        {"-s5d1"},
        {"-s5d2"},
        {"-s6d1"},
        {"-s6d2"},
        {"-smpt3"},
        {"-nosound", "-ram"},
        {"-smpt14", "x.po"},
        {"-smpt-1", "x.po"},
        {"-smpt99999999999999999999", "x.po"},
        // Read in 32 bits these would wrap onto a unit in range.
        {"-smpt4294967296", "x.po"},
        {"-smpt4294967309", "x.po"},
        {"-smpt2147483648", "x.po"},
        {"-tracex"},
        {"-TRACE"},
        {"-Nosound"},
        {"-RAM", "4"},
        {"-s5d3", "x.po"},
        {"-smp", "x.po"},
        {"disk.po"},
        {"-ram", "4", "extra"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c) label += "[" + a + "]";
        SCOPED_TRACE(label);
        arg_vector av(c);
        // The parse runs in a child process, so its exit ends neither the loop nor the test
        // program, and what it stored does not reach the next row.
        EXPECT_EXIT(core_parse_options(av.argc(), av.argv()), testing::ExitedWithCode(1), k_usage);
    }
}

TEST(CoreOptionsDeathTest, UsageNamesTheProgram) {
    // A name other than the usual one shows that the text uses its argument; the option list is
    // left to the pattern above.
    EXPECT_EXIT(core_usage("emu"), testing::ExitedWithCode(1), "^\nUsage: emu \\[-s5d1 filename");
}

// A chain of recording steps; `fail_at` names the step that fails.
namespace {
std::vector<std::string> g_calls;
// Steps count from 0, so -1 lets them all succeed.
int g_fail_at = -1;

// A step function takes no argument, so the template number gives each step a function of its own
// that knows its place.
template <int N>
int rec_init() {
    // Recorded before the result is decided, so a failing step still leaves its "init" in the
    // list.
    g_calls.push_back("init" + std::to_string(N));
    // 10 + N differs from success even for step 0 and tells which step failed: step 3 gives 13.
    return N == g_fail_at ? 10 + N : 0;
}
template <int N>
void rec_shutdown() {
    g_calls.push_back("shutdown" + std::to_string(N));
}

// Seven rows must match CORE_START_STEPS; with a larger constant the missing rows would hold null
// function pointers.
const core_start_step k_recording[CORE_START_STEPS] = {
    {"0", rec_init<0>, rec_shutdown<0>}, {"1", rec_init<1>, rec_shutdown<1>},
    {"2", rec_init<2>, rec_shutdown<2>}, {"3", rec_init<3>, rec_shutdown<3>},
    {"4", rec_init<4>, rec_shutdown<4>}, {"5", rec_init<5>, rec_shutdown<5>},
    {"6", rec_init<6>, rec_shutdown<6>},
};

// Puts the recording chain in for one scope. The destructor restores the default chain and clears
// the shared record even when a test returns early, so the next test starts from an empty list and
// no failing step.
struct chain_swap {
    chain_swap() { core_start_steps = k_recording; }
    ~chain_swap() {
        core_start_steps = core_default_steps;
        g_fail_at = -1;
        g_calls.clear();
    }
};
}  // namespace

TEST(CoreChain, StepsRunInOrderAndEveryStepStarts) {
    chain_swap swap;
    EXPECT_EQ(core_start_chain(), 0);
    // No shutdown may appear: after a full start the devices stay up.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"init0", "init1", "init2", "init3", "init4", "init5", "init6"}));
}

TEST(CoreChain, AFailingStepShutsDownTheStepsBeforeItInReverse) {
    chain_swap swap;
    for (int fail = 0; fail < CORE_START_STEPS; fail++) {
        SCOPED_TRACE("failing step " + std::to_string(fail));
        // One swap spans the whole loop, so the record of the previous round has to be emptied
        // here.
        g_calls.clear();
        g_fail_at = fail;
        EXPECT_EQ(core_start_chain(), 10 + fail);
        std::vector<std::string> want;
        // The failing step is included here but not in the shutdowns: it must clean up after
        // itself. For step 2 the list is init0, init1, init2, shutdown1, shutdown0, with status
        // 12.
        for (int i = 0; i <= fail; i++) want.push_back("init" + std::to_string(i));
        for (int i = fail - 1; i >= 0; i--) want.push_back("shutdown" + std::to_string(i));
        EXPECT_EQ(g_calls, want);
    }
}

TEST(CoreChain, CoreMainReturnsTheFailedStepsStatus) {
    chain_swap swap;
    g_fail_at = 3;
    arg_vector av({});
    std::string log = qor_test::capture_stdout([&] { EXPECT_EQ(core_main(av.argc(), av.argv()), 13); });
    // The recording steps print nothing, so this is all the core's own output: the version comes
    // before the chain, and a failed chain stops before the next heading.
    EXPECT_EQ(log, "QOR Version 0.50\n");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"init0", "init1", "init2", "init3", "shutdown2", "shutdown1",
                                                 "shutdown0"}));
}

TEST(CoreChain, TheShippedChainIsMemoryThenTheDevices) {
    using init_fn = int (*)();
    using shutdown_fn = void (*)();
    // The order matters, because a failed start unwinds it backwards; memory comes first and so
    // goes down last.
    const init_fn inits[CORE_START_STEPS] = {mem_init, vid_init, snd_init, adb_init, clk_init, iwm_init, smpt_init};
    const shutdown_fn downs[CORE_START_STEPS] = {mem_shutdown, vid_shutdown, snd_shutdown, adb_shutdown,
                                                 clk_shutdown, iwm_shutdown, smpt_shutdown};
    // Also shows that no earlier test left its own chain installed.
    EXPECT_EQ(core_start_steps, core_default_steps);
    for (int i = 0; i < CORE_START_STEPS; i++) {
        EXPECT_EQ(core_default_steps[i].init, inits[i]) << i;
        EXPECT_EQ(core_default_steps[i].shutdown, downs[i]) << i;
    }
}

TEST(CoreChain, AMissingRomFailsTheStartWithStatus2) {
    qor_test::make_data_dir(qor_test::pattern_rom(1000));
    arg_vector av({});
    std::string log = qor_test::capture_stdout([&] { EXPECT_EQ(core_main(av.argc(), av.argv()), 2); });
    // This heading comes after the chain in a full start, so its absence shows that the failure
    // stopped core_main there.
    EXPECT_EQ(log.find("Initializing emulator core"), std::string::npos);
    EXPECT_NE(log.find("    - Loading ROM image: Failed\n"), std::string::npos);
    // The chain does not shut down the step that failed, so what mem_init had set up by then is
    // released here.
    mem_shutdown();
}

namespace {
[[noreturn]] void stop_here() {
    // _exit does not flush stdio, so without this the buffered end of the log would be lost.
    std::fflush(stdout);
    ::_exit(0);
}
}  // namespace

TEST(CoreStartLogDeathTest, AStartWithNoOptionsLogsExactly) {
    qor_test::fake_audio_reset();
    std::string path = qor_test::temp_path("bootlog.txt");
    // Runs in the death test's child process, so the replaced run entry and the started devices do
    // not reach the other tests.
    auto start = [&] {
        const std::string dir = qor_test::make_data_dir(qor_test::firmware("quit_rom_rom01.bin"));
        qor_test::write_file(dir + "/QOR01.RAM", std::vector<uint8_t>(256));
        // The child's memory is lost to the parent and the death test captures standard error, so
        // the log travels through a file that the parent reads afterwards.
        qor_test::stdout_to_file to(path);
        core_run_entry = stop_here;
        arg_vector av({});
        // Status 3 separates a failed start from the 0 of stop_here.
        if (core_main(av.argc(), av.argv()) != 0) ::_exit(3);
        core_load_drives_and_run();
    };
    EXPECT_EXIT(start(), testing::ExitedWithCode(0), "");
    // The whole text is compared, headings, order and blank lines included, so a changed message
    // in any of the started modules has to be changed here too.
    EXPECT_EQ(qor_test::read_text(path),
              "QOR Version 0.50\n"
              "    - Allocating 128 KB for slow RAM: Done\n"
              "    - Allocating 2 MB for fast RAM: Done\n"
              "    - Allocating 128 KB save RAM: Done\n"
              "    - Loading ROM image: Done\n"
              "    - ROM 01 emulation mode\n"
              "\nInitializing emulator memory\n"
              "\nInitializing emulator console\n"
              "    - Passing to windowed mode 640x480x256 : Passed\n"
              "    - Loading Allegro fonts : Done\n"
              "\nInitializing sound system\n"
              "    - Initialzing sound driver: Using fake Done.\n"
              "    - Sound output is at 28000 Hz.\n"
              "\nInitializing ADB subsystem\n"
              "\nInitialzing clock and battery RAM\n"
              "    - Loading battery RAM: Done\n"
              "\nInitializing IWM emulation\n"
              "\nInitializing SmartPort emulation\n"
              "\nInitializing emulator core\n"
              "\nLoading startup drives\n"
              "\n*** EMULATOR IS RUNNING ***\n");
    std::filesystem::remove(path);
}

TEST(CoreStartLogDeathTest, TheRunLoopStartsWithA64CycleSlice) {
    auto start = [] {
        // The exit status carries the slice out of the child; 64 fits the eight bits that a status
        // has.
        core_run_entry = [] { ::_exit(cpu_slice_cycles); };
        // A different value is set first, so 64 can only come from the call that follows.
        cpu_set_slice(5);
        core_load_drives_and_run();
    };
    // Earlier tests leave paths into argument vectors that no longer exist; they are cleared so
    // that no drive is loaded from them.
    for (auto& p : core_smpt_paths) p = nullptr;
    core_s5d1_path = core_s5d2_path = core_s6d1_path = core_s6d2_path = nullptr;
    EXPECT_EXIT(start(), testing::ExitedWithCode(64), "");
}

TEST(CoreDrives, SmartPortUnitsLoadFirstInAscendingOrderThenTheFloppies) {
    // The command line is shuffled on purpose: the order expected below appears nowhere in it, so
    // loading in the order given would fail.
    arg_vector av({"-s6d2", "d.do", "-smpt3", "three.po", "-s5d1", "a.po", "-smpt0", "zero.po", "-s6d1",
                   "c.dsk", "-smpt13", "last.po", "-s5d2", "b.po"});
    core_parse_options(av.argc(), av.argv());
    std::string log = qor_test::capture_stdout(core_load_drives);
    // The statuses belong to the drive modules; the order and the text are
    // the core's.
    log = std::regex_replace(log, std::regex("Failed \\(err #-?[0-9]+\\)\n"), "<status>\n");
    // Success and failure become the same mark, so the test does not depend on whether these
    // images exist.
    log = std::regex_replace(log, std::regex("Done\n"), "<status>\n");
    // Drops a detail line, known by its eight leading spaces; the drive lines have four and stay.
    log = std::regex_replace(log, std::regex("\n        [^\n]*\n"), "\n");
    EXPECT_EQ(log,
              "\nLoading startup drives\n"
              "    - Loading SmartPort device 0 from \"zero.po\": <status>\n"
              "    - Loading SmartPort device 3 from \"three.po\": <status>\n"
              "    - Loading SmartPort device 13 from \"last.po\": <status>\n"
              "    - Loading S5, D1 from \"a.po\": <status>\n"
              "    - Loading S5, D2 from \"b.po\": <status>\n"
              "    - Loading S6, D1 from \"c.dsk\": <status>\n"
              "    - Loading S6, D2 from \"d.do\": <status>\n");
}

TEST(CoreDrives, NoDrivesLogOnlyTheHeading) {
    arg_vector av({});
    // Parsing an empty command line also clears the drive paths that an earlier test left set.
    core_parse_options(av.argc(), av.argv());
    EXPECT_EQ(qor_test::capture_stdout(core_load_drives), "\nLoading startup drives\n");
}
