// The host joystick as paddles and game buttons, the F5 calibration with its
// way out, and a host without a joystick, over a fake stick.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "devices/adb.h"
#include "host/event_queue.h"
#include "host/input.h"
#include "host/input_host.h"
#include "host/keyboard.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

// Replaces the joystick driver, the probe and the calibration screen with fakes, then drives the
// paddles, buttons and hot key by calling the host functions directly. The hooks are plain
// functions and lambdas without captures, so script, counters and results live in variables at
// namespace level that the tests set beforehand and read afterwards. SetUp resets those variables
// and installs the fakes, and TearDown puts the real hooks back. In these tests
// host_joystick_state is 0 for no joystick, 1 for one that is off and 2 for one in use.
host_stick_sample stick;
// Button states handed out one per read; the last one stays.
std::vector<int> button_script;
// Counts the reads made under a script and is not held at the script's end, so comparing it with
// the script's size shows whether the code polled exactly as often as planned.
size_t script_pos;
int stick_reads;

host_stick_sample read_stick() {
    stick_reads++;
    // Works on a copy so that a script overrides the buttons alone; x and y still come from stick.
    host_stick_sample s = stick;
    if (!button_script.empty()) {
        // Past the end the last entry repeats: {0, 1} reads as 0, 1, 1, 1. A script must therefore
        // end in a state that lets the code under test finish, or have another way out.
        s.buttons = button_script[script_pos < button_script.size() ? script_pos : button_script.size() - 1];
        script_pos++;
    }
    return s;
}

std::vector<std::string> shown;
// escape_at is the number of the Esc check that answers yes, counted from 1.
int rests, calibrations, restores, escape_checks, escape_at;
int probes, probe_result;

int probe() {
    probes++;
    return probe_result;
}

class JoystickTest : public ::testing::Test {
protected:
    // The real hooks are saved when the fixture is constructed, not in SetUp, so a test may call
    // SetUp a second time without saving the fakes over them.
    host_stick_sample (*saved_read)() = host_stick_read;
    host_calibration_actions saved_calibration = host_calibration;
    int (*saved_probe)() = host_joystick_probe;

    void SetUp() override {
        host_stick_read = read_stick;
        host_joystick_probe = probe;
        // The entries are matched by position: show a message, rest, check for Esc, calibrate,
        // restore the screen.
        host_calibration = {
            [](const char* top, const char* bottom) { shown.push_back(std::string(top) + " / " + bottom); },
            [] { rests++; },
            [] { return ++escape_checks == escape_at; },
            [] { calibrations++; },
            [] { restores++; },
        };
        stick = {0, 0, 0};
        button_script.clear();
        script_pos = 0;
        stick_reads = rests = calibrations = restores = escape_checks = probes = 0;
        // No count ever equals -1, so by default Esc is not pressed.
        escape_at = -1;
        probe_result = 1;
        shown.clear();
        adb_paddle0 = adb_paddle1 = 128;
        adb_modifiers = 0;
        host_joystick_state = 1;
    }
    void TearDown() override {
        host_stick_read = saved_read;
        host_calibration = saved_calibration;
        host_joystick_probe = saved_probe;
    }
};

// An axis value becomes a paddle by adding 128 and holding the sum within 0 to 256: -128 gives 0,
// 127 gives 255, and 900 is held at 256. Button bit 0 turns into modifier 0x80 and bit 1 into
// 0x40.
TEST_F(JoystickTest, InUseTheStickIsThePaddlesAndItsButtonsOpenAppleAndOption) {
    struct stick_case {
        host_stick_sample s;
        int paddle0, paddle1;
        uint8_t modifiers;
    };
    const stick_case cases[] = {
        {{0, 0, 0}, 128, 128, 0x00},     {{-128, 128, 1}, 0, 256, 0x80}, {{127, -1, 2}, 255, 127, 0x40},
        {{-500, 900, 3}, 0, 256, 0xC0},  // a driver past its range is held at the paddles' ends
    };
    host_joystick_state = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s.x);
        stick = c.s;
        // Sets the three low modifier bits first, so a poll that overwrote the whole byte instead
        // of its two button bits would show.
        adb_modifiers = 0x07;
        host_joystick_step();
        EXPECT_EQ(adb_paddle0, c.paddle0);
        EXPECT_EQ(adb_paddle1, c.paddle1);
        EXPECT_EQ(adb_modifiers, 0x07 | c.modifiers) << "the other modifier bits stay";
    }
    // Alt's Open Apple lasts until the next poll sees button 1 up.
    stick = {0, 0, 0};
    adb_modifiers = 0x80;
    host_joystick_step();
    EXPECT_EQ(adb_modifiers, 0x00);
}

TEST_F(JoystickTest, NotInUseTheStickIsNotRead) {
    for (int state : {0, 1}) {
        SCOPED_TRACE(state);
        host_joystick_state = uint8_t(state);
        // A stick off centre with both buttons down: a stray read would move the paddles and set
        // modifiers as well as raise the count.
        stick = {100, 100, 3};
        host_joystick_step();
        EXPECT_EQ(stick_reads, 0);
        EXPECT_EQ(adb_paddle0, 128);
        EXPECT_EQ(adb_modifiers, 0);
    }
}

TEST_F(JoystickTest, F5CalibratesThenTurnsTheJoystickOffAndOn) {
    // Seven reads serve six waits, a press and a release for each of three steps. The first press
    // takes two reads (0, 1), and after that one read ends each wait: 0, 1, 0, 1, 0.
    button_script = {0, 1, 0, 1, 0, 1, 0};
    std::string log = qor_test::capture_stdout(host_joystick_hotkey);
    EXPECT_EQ(log, "This line isprinted in order to fix the joystick problem......\n");
    EXPECT_EQ(shown, (std::vector<std::string>{"Center the joystick / and press a button",
                                               "Move the joystick to the top / left corner and press a button",
                                               "Move the joystick to the bottom / right corner and press a button"}));
    EXPECT_EQ(probes, 1) << "the centre comes from the driver installed afresh";
    EXPECT_EQ(calibrations, 2);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(host_joystick_state, 2);
    EXPECT_EQ(script_pos, button_script.size()) << "every wait polled until its buttons came";
    EXPECT_GE(rests, 6) << "a rest before each wait and between polls";

    host_joystick_hotkey();
    EXPECT_EQ(host_joystick_state, 1) << "second F5: off";
    EXPECT_EQ(shown.size(), 3u);
    // Rewinds the script. Left at its end it would return 0 for ever, and the third F5 would wait
    // for a press that never comes.
    script_pos = 0;
    qor_test::capture_stdout(host_joystick_hotkey);
    EXPECT_EQ(host_joystick_state, 2) << "third F5: calibrated again";
    EXPECT_EQ(shown.size(), 6u);
}

TEST_F(JoystickTest, EscEndsAnyWaitAndLeavesTheJoystickOff) {
    // The checks of Esc in a calibration whose buttons each come at the
    // second poll: every one of them is a way out.
    button_script = {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0};
    // A run without Esc comes first to count the checks; the loop then repeats the calibration
    // once for each of them, with Esc at that check.
    qor_test::capture_stdout(host_joystick_hotkey);
    ASSERT_EQ(host_joystick_state, 2);
    const int checks = escape_checks;
    for (int at = 1; at <= checks; at++) {
        SCOPED_TRACE(at);
        // Resets the counters and turns the joystick off again for the next pass. It also empties
        // the script, which has to be set afresh afterwards.
        SetUp();
        button_script = {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0};
        escape_at = at;
        qor_test::capture_stdout(host_joystick_hotkey);
        EXPECT_EQ(host_joystick_state, 1);
        EXPECT_EQ(restores, 1) << "the screen is filled and redrawn";
        EXPECT_EQ(escape_checks, at) << "nothing waits after Esc";
    }
}

TEST_F(JoystickTest, AJoystickGoneAtTheCentreStepEndsTheCalibration) {
    // The button never comes up again, so the run can only finish if the failed probe ends it
    // before any wait for the release.
    button_script = {1};
    probe_result = 0;
    qor_test::capture_stdout(host_joystick_hotkey);
    EXPECT_EQ(host_joystick_state, 1);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(restores, 1);
}

// The quit request stays set for the process, so this runs in a child.
TEST_F(JoystickTest, AQuitRequestEndsTheCalibrationForTheFramesEnd) {
    // With Esc out of play too, the quit request is all that can end the first wait.
    button_script = {0};  // no button ever
    auto run = [] {
        core_request_quit();
        qor_test::capture_stdout(host_joystick_hotkey);
        ::_exit(host_joystick_state == 1 && restores == 1 && shown.size() == 1 ? 0 : 1);
    };
    // The child's expectations would not reach the parent's results, so the three conditions are
    // folded into its exit code.
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// Without a joystick (as in CI): the probe's line, state 0, an F5 that does
// nothing, paddles at their centre and buttons from Alt and AltGr alone.
TEST_F(JoystickTest, WithoutAJoystick) {
    const std::string dir = qor_test::make_data_dir(qor_test::pattern_rom(16));
    std::snprintf(host_keymap_name, sizeof host_keymap_name, "USA");
    probe_result = 0;
    // ASSERT_EQ leaves only the lambda, so the test carries on after a failed set-up and the
    // checks below report it too.
    std::string log = qor_test::capture_stdout([] { ASSERT_EQ(host_input_init(), 0); });
    EXPECT_NE(log.find("    - Initializing joystick : FAILED. Not available !\n"), std::string::npos) << log;
    EXPECT_EQ(host_joystick_state, 0);

    host_joystick_hotkey();
    EXPECT_EQ(host_joystick_state, 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(restores, 0);

    stick = {-128, -128, 3};
    for (int frame = 0; frame < 3; frame++) host_input_poll();
    EXPECT_EQ(stick_reads, 0);
    EXPECT_EQ(adb_paddle0, 128);
    EXPECT_EQ(adb_paddle1, 128);

    // The second start makes the 32-bit cycle count wrap: 0xFFFFFF00 + 1407 is 1151. The paddle
    // must be timed by the difference, which is 1408 cycles for a paddle at 128, or 11 a unit.
    for (const uint32_t start : {1000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        cpu_cycles = start;
        adb_rw_paddle_trigger(0, 0);
        cpu_cycles = start + 1407;
        EXPECT_EQ(adb_rd_paddle0(0, 0), 0x80);
        EXPECT_EQ(adb_rd_paddle1(0, 0), 0x80);
        cpu_cycles = start + 1408;
        EXPECT_EQ(adb_rd_paddle0(0, 0), 0x00);
        EXPECT_EQ(adb_rd_paddle1(0, 0), 0x00);
    }

    adb_modifiers = 0;
    host_handle_event(HOST_EVENT_KEY, 0x38, 0);  // Alt
    EXPECT_EQ(adb_rd_button0(0, 0), 0x80);
    EXPECT_EQ(adb_rd_button1(0, 0), 0x00);
    host_handle_event(HOST_EVENT_KEY, 0x79, 0);  // AltGr
    host_input_poll();
    EXPECT_EQ(adb_rd_button1(0, 0), 0x80) << "no joystick poll clears them";
    host_handle_event(HOST_EVENT_KEY, 0x38, HOST_KEY_RELEASE);
    host_handle_event(HOST_EVENT_KEY, 0x79, HOST_KEY_RELEASE);
    EXPECT_EQ(adb_rd_button0(0, 0), 0x00);
    EXPECT_EQ(adb_rd_button1(0, 0), 0x00);
    // The queue was made by host_input_init, and this fixture's TearDown does not destroy it.
    evq_destroy();
    std::filesystem::remove_all(dir);
}

}  // namespace
