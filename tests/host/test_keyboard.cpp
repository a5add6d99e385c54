// The frame's host event: modifier bits, Apple characters through the map,
// the hot keys (with recorders in place of their actions), typing, and the
// input set-up and shut-down.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "devices/adb.h"
#include "devices/video.h"
#include "host/event_queue.h"
#include "host/host.h"
#include "host/input.h"
#include "host/input_host.h"
#include "host/keyboard.h"
#include "host/keymap.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

// The hot key recorders in SetUp capture nothing, so what they record has to live at namespace
// scope. SetUp empties both vectors, or one test's entries would show up in the next.
std::vector<std::string> actions;
std::vector<int> shown;

// Nearly everything these tests touch is global state, so SetUp puts each piece into a known
// start, and TearDown restores the action table, drops the event queue and removes the data
// directory.
class KeyboardTest : public ::testing::Test {
protected:
    // Copied while the fixture is constructed, which gtest does before SetUp, so it holds the
    // table as it was before the recorders replaced it.
    host_hotkey_actions saved = host_hotkeys;
    std::string dir;

    void SetUp() override {
        dir = qor_test::make_data_dir(qor_test::pattern_rom(16));
        std::snprintf(host_keymap_name, sizeof host_keymap_name, "USA");
        // Cleared before the load so that an entry the map file doesn't name stays zero. The Alt
        // keypad test relies on this for entry 0.
        std::memset(keymap_table, 0, sizeof keymap_table);
        qor_test::capture_stdout([] { ASSERT_EQ(keymap_load(), 0); });
        actions.clear();
        shown.clear();
        host_hotkeys = {
            [] { actions.push_back("joystick"); },
            [](int v) { shown.push_back(v); },
            [] { actions.push_back("send"); },
            [] { actions.push_back("receive"); },
            [] { actions.push_back("redraw"); },
            [] { actions.push_back("screenshot"); },
            [] { actions.push_back("quit"); },
            [] { actions.push_back("reset"); },
        };
        adb_modifiers = 0;
        adb_special_key = 0;
        // Equal read and write indexes mean an empty key queue.
        adb_key_queue_rd = adb_key_queue_wr = 0;
        cpu_clear_irq();
        host_status_line = 1;
        vid_refresh_interval = 4;
    }
    void TearDown() override {
        host_hotkeys = saved;
        evq_destroy();
        std::filesystem::remove_all(dir);
    }

    // Collects the waiting keys oldest first, wrapping the index at ADB_KEY_QUEUE_SIZE, then moves
    // the read index up to the write index. The call therefore empties the queue, and the next one
    // sees just the keys added since.
    static std::vector<int> queued() {
        std::vector<int> keys;
        for (int i = adb_key_queue_rd; i != adb_key_queue_wr; i = (i + 1) % ADB_KEY_QUEUE_SIZE)
            keys.push_back(adb_key_queue[i]);
        adb_key_queue_rd = adb_key_queue_wr;
        return keys;
    }
    // The scan code sits above the low byte, which carries the character: press(0x1E) sends
    // 0x1E00.
    static int press(int scan, int c = 0) { return host_handle_event(1, scan << 8 | c, 0x40000); }
    // Unlike press, this passes the scan code unshifted. A release is marked by 0x10000 in the
    // flags, next to state bits such as the 0x400 used for caps lock.
    static void modifier(int scan, bool release, int flags = 0) {
        host_handle_event(1, scan, flags | (release ? 0x10000 : 0));
    }
};

TEST_F(KeyboardTest, ModifierKeysSetAndClearTheirBits) {
    struct mod_case {
        int scan;
        uint8_t bit;
    };
    for (const auto& c : {mod_case{0x38, 0x80}, mod_case{0x79, 0x40}, mod_case{0x1D, 0x02}, mod_case{0x78, 0x02},
                          mod_case{0x2A, 0x01}, mod_case{0x36, 0x01}}) {
        SCOPED_TRACE(c.scan);
        // The press starts from no bits and the release from all of them, so a handler that
        // touched a neighbouring bit would fail. Releasing 0x38 must leave 0xFF & ~0x80 = 0x7F.
        adb_modifiers = 0;
        modifier(c.scan, false);
        EXPECT_EQ(adb_modifiers, c.bit);
        adb_modifiers = 0xFF;
        modifier(c.scan, true);
        EXPECT_EQ(adb_modifiers, 0xFF & ~c.bit);
    }
    adb_modifiers = 0;
    modifier(0x3A, false, 0x400);
    EXPECT_EQ(adb_modifiers, 0) << "caps lock follows its release";
    // At the release, flag 0x400 decides the result: with it bit 0x04 is set, without it the bit
    // is cleared.
    modifier(0x3A, true, 0x400);
    EXPECT_EQ(adb_modifiers, 0x04);
    modifier(0x3A, true, 0);
    EXPECT_EQ(adb_modifiers, 0);
}

TEST_F(KeyboardTest, UnknownModifierPressesAreLoggedAndTheirReleasesIgnored) {
    std::string log = qor_test::capture_stdout([] {
        modifier(0x45, false);
        modifier(0x46, false, 0x200);
        modifier(0x5B, false);
        modifier(0x45, true);
        modifier(0x5D, true);
    });
    // Scan code and flags are both printed in hex. The two releases add no line, not even the one
    // for 0x45, whose press was logged.
    EXPECT_EQ(log, "Unknown keystroke : 45 0\nUnknown keystroke : 46 200\nUnknown keystroke : 5B 0\n");
    EXPECT_EQ(adb_modifiers, 0);
}

TEST_F(KeyboardTest, EventTypesAndTheirResults) {
    // The character arrives with its high bit set and is queued without it: 'H' | 0x80 is 0xC8,
    // and 0x48 comes out.
    EXPECT_EQ(host_handle_event(29002, 'H' | 0x80, 0), 1);
    EXPECT_EQ(host_handle_event(29004, 5, 0), 0);
    EXPECT_EQ(host_handle_event(12345, 0, 0), 0);
    EXPECT_EQ(press(0x1E), 1);
    EXPECT_EQ(queued(), (std::vector<int>{'H', 'a'}));
}

TEST_F(KeyboardTest, KeysGoThroughTheMapUnderTheModifiers) {
    struct translate_case {
        const char* name;
        uint8_t modifiers;
        int code;
        std::vector<int> keys;
    };
    // These codes go straight to host_translate_key, scan code in the high byte and character in
    // the low one. The low byte matters for the number pad rows: 0x6437 types '7', while 0x6400
    // types nothing.
    const translate_case cases[] = {
        {"a", 0, 0x1E00, {'a'}},
        {"shift a", 0x01, 0x1E00, {'A'}},
        {"caps a", 0x04, 0x1E00, {'A'}},
        {"control a", 0x02, 0x1E00, {1}},
        {"open apple a", 0x80, 0x1E00, {'a'}},
        {"2 under shift", 0x01, 0x0300, {'@'}},
        {"return", 0, 0x1C00, {13}},
        {"backspace", 0, 0x0E00, {127}},
        {"the 102nd key", 0, 0x5600, {'\\'}},
        {"left", 0, 0x4B00, {0x08}},
        {"right", 0, 0x4D00, {0x15}},
        {"up", 0, 0x4800, {0x0B}},
        {"down", 0x01, 0x5000, {0x0A}},
        {"keypad minus", 0, 0x4A00, {'-'}},
        {"keypad plus", 0, 0x4E00, {'+'}},
        {"number pad 7", 0, 0x6400 | '7', {'7'}},
        {"number pad without a character", 0, 0x6400, {}},
        {"F1", 0, 0x3B00, {}},
        {"F2", 0, 0x3C00, {}},
        {"page up", 0, 0x4900, {}},
        {"insert", 0, 0x5200, {}},
        {"delete", 0, 0x5300, {}},
        {"keypad 5 without num lock", 0, 0x4C00, {}},
        {"print screen", 0, 0x5400, {}},
        {"keypad slash", 0, 0x7A00, {}},
        {"end alone", 0, 0x4F00, {}},
        {"home alone", 0x01, 0x4700, {}},
        {"esc", 0, 0x0100, {27}},
        {"control esc", 0x02, 0x0100, {27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adb_modifiers = c.modifiers;
        host_translate_key(c.code);
        // Reading the queue also drains it, so each row starts empty.
        EXPECT_EQ(queued(), c.keys);
    }
    // Checked after the whole table, so an action started by any row would show. F1, End and Home
    // do nothing here without their modifiers.
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(adb_special_key, 0);
}

TEST_F(KeyboardTest, AnAltKeypadCodeTypesMapEntryZeroNotTheCode) {
    // 65 is 0x0041, so its scan byte is 0 and the lookup lands on entry 0, which SetUp left
    // zeroed. The 0x41 itself is not typed.
    host_translate_key(65);
    EXPECT_EQ(queued(), std::vector<int>{0}) << "entry 0 is named by no line";
    // 0xFF in an entry means no character, whereas 0 is queued like a key.
    keymap_table[0] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    host_translate_key(65);
    EXPECT_TRUE(queued().empty());
}

TEST_F(KeyboardTest, ABadQuoteInTheControlFieldReachesTheQueueAs7E) {
    // Control picks the fourth field. 0xFE differs from the 0xFF that means no character, so it is
    // typed, and without its top bit it becomes 0x7E.
    keymap_table[0x10] = {'q', 'Q', 'Q', 0xFE, 0, 0};
    adb_modifiers = 0x02;
    host_translate_key(0x1000);
    EXPECT_EQ(queued(), std::vector<int>{0x7E});
}

TEST_F(KeyboardTest, RefreshIntervalStaysWithinOneToFifty) {
    struct f9_case {
        int before;
        uint8_t modifiers;
        int after;
    };
    // F9 alone counts up and with shift counts down, stopping at 50 and 1. A value already past
    // the limit, 60 going up or 0 going down, stays as it is and is not pulled back into range.
    for (const auto& c : {f9_case{4, 0, 5}, f9_case{49, 0, 50}, f9_case{50, 0, 50}, f9_case{2, 1, 1},
                          f9_case{1, 1, 1}, f9_case{60, 0, 60}, f9_case{0, 1, 0}}) {
        SCOPED_TRACE(c.before);
        vid_refresh_interval = c.before;
        adb_modifiers = c.modifiers;
        shown.clear();
        press(0x43);
        EXPECT_EQ(vid_refresh_interval, c.after);
        // The interval is shown even when the limit kept it unchanged.
        EXPECT_EQ(shown, std::vector<int>{c.after});
    }
    host_status_line = 0;
    shown.clear();
    press(0x43);
    EXPECT_TRUE(shown.empty()) << "nothing drawn with the status line off";
}

TEST_F(KeyboardTest, HotKeysRunTheirActions) {
    struct hot_case {
        const char* name;
        uint8_t modifiers;
        int scan;
        std::vector<std::string> actions;
    };
    // End needs control, while Home accepts control or 0x80. The last row sets 0x40 and shift,
    // neither of which is enough.
    const hot_case cases[] = {
        {"F5", 0, 0x3F, {"joystick"}},
        {"F10", 0, 0x44, {"send"}},
        {"shift F10", 0x01, 0x44, {"receive"}},
        {"F12", 0, 0x58, {"screenshot"}},
        {"control end", 0x02, 0x4F, {"quit"}},
        {"end", 0x80, 0x4F, {}},
        {"control home", 0x02, 0x47, {"reset"}},
        {"alt home", 0x80, 0x47, {"reset"}},
        {"home", 0x41, 0x47, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        actions.clear();
        adb_modifiers = c.modifiers;
        press(c.scan);
        EXPECT_EQ(actions, c.actions);
        EXPECT_TRUE(queued().empty());
    }
}

TEST_F(KeyboardTest, F11TogglesTheStatusLineAndRedrawsWhenItGoesOff) {
    press(0x57);
    EXPECT_EQ(host_status_line, 0);
    EXPECT_EQ(actions, std::vector<std::string>{"redraw"});
    // The recorder is not cleared between the presses, so a single "redraw" shows that turning the
    // line back on added none.
    press(0x57);
    EXPECT_EQ(host_status_line, 1);
    EXPECT_EQ(actions, std::vector<std::string>{"redraw"});
}

TEST_F(KeyboardTest, DeskManagerRequestOnceThenTheMapsCharacter) {
    for (int scan : {0x01, 0x3B}) {
        SCOPED_TRACE(scan);
        adb_special_key = 0;
        cpu_clear_irq();
        // 0x82 is 0x80 and control's 0x02 together; the end of the test shows that 0x80 alone is
        // not enough.
        adb_modifiers = 0x82;
        press(scan);
        EXPECT_EQ(adb_special_key, 0x20);
        EXPECT_EQ(cpu_irq_sources, CPU_IRQ_DESK_MANAGER);
        EXPECT_EQ(queued(), std::vector<int>{0x1B});
        // adb_special_key still holds 0x20 from the first press, so this one goes through the map
        // instead: Esc types 27 and F1 nothing.
        press(scan);
        EXPECT_EQ(cpu_irq_lines, 1) << "no second request";
        EXPECT_EQ(queued(), scan == 0x01 ? std::vector<int>{27} : std::vector<int>{});
    }
    adb_special_key = 0;
    adb_modifiers = 0x80;
    press(0x01);
    EXPECT_EQ(adb_special_key, 0) << "Open Apple alone is no request";
}

TEST_F(KeyboardTest, TypedCharactersComeOneEveryTwoFrames) {
    ASSERT_EQ(evq_create(128), 128);
    host_type_line("ok");
    // Two letters and the closing return, at two events each.
    EXPECT_EQ(evq_count(), 6);
    std::vector<std::vector<int>> frames;
    // Each dispatch takes one event, so a key appears on every second frame. The seventh call
    // finds the queue empty.
    for (int frame = 0; frame < 7; frame++) {
        evq_dispatch(host_handle_event);
        frames.push_back(queued());
    }
    EXPECT_EQ(frames, (std::vector<std::vector<int>>{{'o'}, {}, {'k'}, {}, {13}, {}, {}}));
}

// The input set-up and shut-down

int probe_result;
// Replaces the joystick probe. A plain function carries no state, so each test sets its answer
// through probe_result.
int probe() { return probe_result; }

class InputSetupTest : public KeyboardTest {
protected:
    int (*saved_probe)() = host_joystick_probe;
    void SetUp() override {
        KeyboardTest::SetUp();
        host_joystick_probe = probe;
        probe_result = 0;
        // Starts each test without a queue, so the capacity and count checks see what
        // host_input_init itself does.
        evq_destroy();
    }
    void TearDown() override {
        host_joystick_probe = saved_probe;
        KeyboardTest::TearDown();
    }
};

TEST_F(InputSetupTest, SetUpLogsItsStepsAndPostsTheCapsLockRelease) {
    struct probe_case {
        int found;
        const char* outcome;
        int state;
    };
    // A probe result of -1 or 0 is logged as a failure, yet the set-up still returns 0: a missing
    // joystick does not stop it.
    for (const auto& c : {probe_case{-1, "FAILED. Not available !", 0}, probe_case{0, "FAILED. Not available !", 0},
                          probe_case{1, "Done", 1}}) {
        SCOPED_TRACE(c.found);
        probe_result = c.found;
        host_status_line = 0;
        // 9 is a state neither outcome leaves, so the check below proves that the set-up wrote it.
        host_joystick_state = 9;
        int status = -1;
        std::string log = qor_test::capture_stdout([&] { status = host_input_init(); });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(log, std::string("    - Creating Allegro message queue : Done\n"
                                   "    - Reading keyboard map : Done\n"
                                   "    - Initializing joystick : ") +
                           c.outcome + "\n");
        EXPECT_EQ(host_joystick_state, c.state);
        EXPECT_EQ(host_status_line, 1);
        EXPECT_EQ(evq_capacity(), 128);
        EXPECT_EQ(evq_count(), 1) << "a second set-up replaces the queue";
    }
    // The bit is set first so that the waiting caps-lock release has something to clear.
    adb_modifiers = 0x04;
    evq_dispatch(host_handle_event);
    EXPECT_EQ(adb_modifiers, 0) << "caps lock off on the host";
}

TEST_F(InputSetupTest, AMissingMapFailsTheSetUpAndLeavesNoQueueBehindAtStart) {
    std::snprintf(host_keymap_name, sizeof host_keymap_name, "NONE");
    // The queue is created before the map is read, so a failed map has to undo it. The log ends
    // there because the joystick step is not reached.
    std::string log = qor_test::capture_stdout([] { EXPECT_EQ(host_input_init(), 1); });
    EXPECT_EQ(log, "    - Creating Allegro message queue : Done\n    - Reading keyboard map : FAILED\n");
    EXPECT_EQ(evq_capacity(), 0);
    // Run again on a running machine, the failure keeps a queue for its keys.
    ASSERT_EQ(evq_create(128), 128);
    qor_test::capture_stdout([] { EXPECT_EQ(host_input_init(), 1); });
    EXPECT_EQ(evq_capacity(), 128);
}

TEST_F(InputSetupTest, PollTakesOneEventAFrameAndShutDownDestroysTheQueue) {
    qor_test::capture_stdout([] { ASSERT_EQ(host_input_init(), 0); });
    // Queued behind the caps-lock release that the set-up posted, so it takes a second poll to
    // come out.
    host_type_char('z');
    host_input_poll();  // the caps-lock release
    EXPECT_TRUE(queued().empty());
    host_input_poll();
    EXPECT_EQ(queued(), std::vector<int>{'z'});
    std::string log = qor_test::capture_stdout(host_input_shutdown);
    EXPECT_EQ(log, "    - Destroying Allegro message queue\n");
    EXPECT_EQ(evq_capacity(), 0);
    EXPECT_EQ(evq_is_posting(), 0);
}

int pointer_reads;

// A hot key would draw on the lost window and the mouse read waits for the
// library's display lock, which the thread that met the loss keeps.
TEST_F(InputSetupTest, AfterTheDisplaysLossThePollTakesNoEventAndReadsNoPointer) {
    qor_test::capture_stdout([] { ASSERT_EQ(host_input_init(), 0); });
    // In the child: events waiting, the loss, then four frames' polls.
    auto run = [] {
        // All of this runs in the death test's child process, so the replaced pointer reader and
        // the lost display end with it and don't reach later tests.
        host_pointer_read = [] {
            pointer_reads++;
            return host_pointer_sample{};
        };
        host_type_char('z');
        const host_event f12 = {HOST_EVENT_KEY, 0x58 << 8, HOST_KEY_CHAR};
        evq_post(&f12);
        // Counted before the loss, as the number that must still be waiting after the polls.
        const int waiting = evq_count();
        host_set_display_lost();
        for (int frame = 0; frame < 4; frame++) host_input_poll();
        const size_t keys = queued().size();
        std::fprintf(stderr, "%d of %d events left, %zu keys, %zu actions, %d pointer reads\n", evq_count(),
                     waiting, keys, actions.size(), pointer_reads);
        // Leaves at once, without running destructors, and reports through the exit code: 0 if all
        // four conditions hold. Otherwise the counts on stderr tell which one broke.
        std::_Exit(evq_count() == waiting && keys == 0 && actions.empty() && pointer_reads == 0 ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
