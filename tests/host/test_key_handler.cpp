// The keyboard callback: which library key codes, presses and releases
// post which events, with the shift state of the moment and the keys
// already down.
#include <gtest/gtest.h>

#include <allegro.h>

#include <optional>
#include <string>
#include <vector>

#include "host/event_queue.h"
#include "host/key_handler.h"

namespace {

// Feeds key codes and shift states to host_key_event and checks what comes out of the real event
// queue, which is emptied through a recording handler. One table covers single keys, each case
// starting with no key down; the other tests run sequences in which held keys or a half-typed code
// carry over from call to call. The queue has to exist before the first key. The handler's record
// of held keys is shared by all tests, so SetUp clears it.
std::vector<host_event> posted;

int record(int type, int data, int flags) {
    posted.push_back({type, data, flags});
    return 1;
}

// Takes events off the queue until evq_dispatch reports -1 for an empty one. The result is a copy,
// so a later drain can clear the shared list without touching events a test still holds.
std::vector<host_event> drain() {
    posted.clear();
    while (evq_dispatch(record) != -1) {}
    return posted;
}

class KeyHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // evq_create answers with the capacity it made, so anything but 128 ends the test before a
        // key is sent.
        ASSERT_EQ(evq_create(128), 128);
        host_key_handler_clear();
    }
    void TearDown() override { evq_destroy(); }
};

// One key event and the outcome expected of it. The same shifts value goes to the earlier press,
// when there is one, and to the event under test; an empty event means that nothing may be posted.
struct key_case {
    const char* name;
    int key;
    bool release;
    int shifts;
    bool down_before;
    // For a character key the data is the scan code times 256 plus the character, as in 0x1E00 |
    // 'a'. Flags are the shift state plus 0x40000 for a character key, 0x10000 for a release and
    // 0x20000 for a key already down, so a held a has 0x60000.
    std::optional<std::pair<int, int>> event;  // (data, flags)
};

TEST_F(KeyHandlerTest, EachKeyPostsItsEventOrNone) {
    // Some rows break the simple pattern. Shift and caps lock cancel out for letters. The cursor
    // block has 0x60000 even on a first press, posts no release, and holds the low six shift bits
    // in place of a character: 0x247 & 0x3F gives 0x4707. With num lock on, keypad characters
    // share the scan code 0x64. Shift-type keys post their bare scan code without 0x40000, and
    // nothing while held.
    const key_case cases[] = {
        {"a", KEY_A, false, 0, false, {{0x1E00 | 'a', 0x40000}}},
        {"a held", KEY_A, false, 0, true, {{0x1E00 | 'a', 0x60000}}},
        {"shift a", KEY_A, false, 0x01, false, {{0x1E00 | 'A', 0x40001}}},
        {"caps a", KEY_A, false, 0x400, false, {{0x1E00 | 'A', 0x40400}}},
        {"shift caps a", KEY_A, false, 0x401, false, {{0x1E00 | 'a', 0x40401}}},
        {"control a", KEY_A, false, 0x02, false, {{0x1E00 | 1, 0x40002}}},
        {"alt a", KEY_A, false, 0x04, false, {{0x1E00, 0x40004}}},
        {"a released", KEY_A, true, 0, true, {{0x1E, 0x50000}}},
        {"q", KEY_Q, false, 0, false, {{0x1000 | 'q', 0x40000}}},
        {"1", KEY_1, false, 0, false, {{0x0200 | '1', 0x40000}}},
        {"0", KEY_0, false, 0, false, {{0x0B00 | '0', 0x40000}}},
        {"colon", KEY_COLON, false, 0, false, {{0x2700 | ';', 0x40000}}},
        {"backslash2", KEY_BACKSLASH2, false, 0, false, {{0x5600 | '\\', 0x40000}}},
        {"asterisk", KEY_ASTERISK, false, 0, false, {{0x3700 | '*', 0x40000}}},
        {"keypad enter", KEY_ENTER_PAD, false, 0, false, {{0x1C00 | 13, 0x40000}}},
        {"keypad del", KEY_DEL_PAD, false, 0, false, {{0x5300 | '.', 0x40000}}},
        {"keypad slash", KEY_SLASH_PAD, false, 0, false, {{0x7A00 | '/', 0x40000}}},
        {"print screen", KEY_PRTSCR, false, 0, false, {{0x5400, 0x40000}}},
        {"F12", KEY_F12, false, 0, false, {{0x5800, 0x40000}}},
        {"keypad 5", KEY_5_PAD, false, 0, false, {{0x4C00 | '5', 0x40000}}},
        {"keypad 5, num lock", KEY_5_PAD, false, 0x200, false, {{0x6400 | '5', 0x40200}}},
        {"keypad minus, num lock", KEY_MINUS_PAD, false, 0x200, false, {{0x6400 | '-', 0x40200}}},
        {"keypad del, num lock", KEY_DEL_PAD, false, 0x200, false, {{0x6400 | '.', 0x40200}}},
        {"keypad 7 held, num lock", KEY_7_PAD, false, 0x200, true, {{0x6400 | '7', 0x60200}}},
        {"home", KEY_HOME, false, 0x02, false, {{0x4702, 0x60002}}},
        {"home, shifts past 0x3F", KEY_HOME, false, 0x247, false, {{0x4707, 0x60247}}},
        {"home held", KEY_HOME, false, 0, true, {{0x4700, 0x60000}}},
        {"home released", KEY_HOME, true, 0, true, std::nullopt},
        {"end", KEY_END, false, 0x02, false, {{0x4F02, 0x60002}}},
        {"insert", KEY_INSERT, false, 0, false, {{0x5200, 0x60000}}},
        {"delete", KEY_DEL, false, 0, false, {{0x5300, 0x60000}}},
        {"up", KEY_UP, false, 0, false, {{0x4800, 0x60000}}},
        {"page down", KEY_PGDN, false, 0, false, {{0x5100, 0x60000}}},
        {"left shift", KEY_LSHIFT, false, 0, false, {{0x2A, 0}}},
        {"left shift held", KEY_LSHIFT, false, 1, true, std::nullopt},
        {"left shift released", KEY_LSHIFT, true, 1, true, {{0x2A, 0x10001}}},
        {"right shift", KEY_RSHIFT, false, 0, false, {{0x36, 0}}},
        {"left control", KEY_LCONTROL, false, 0, false, {{0x1D, 0}}},
        {"right control", KEY_RCONTROL, false, 0, false, {{0x78, 0}}},
        {"alt", KEY_ALT, false, 0, false, {{0x38, 0}}},
        {"altgr", KEY_ALTGR, false, 0, false, {{0x79, 0}}},
        {"caps lock released", KEY_CAPSLOCK, true, 0x400, true, {{0x3A, 0x10400}}},
        {"num lock", KEY_NUMLOCK, false, 0, false, {{0x45, 0}}},
        {"scroll lock", KEY_SCRLOCK, false, 0, false, {{0x46, 0}}},
        {"windows", KEY_LWIN, false, 0, false, {{0x5B, 0}}},
        {"menu", KEY_MENU, false, 0, false, {{0x5D, 0}}},
        {"pause", KEY_PAUSE, false, 0, false, std::nullopt},
        {"kanji", KEY_KANJI, false, 0, false, std::nullopt},
        {"unknown", KEY_UNKNOWN1, false, 0, false, std::nullopt},
        {"code 0", 0, false, 0, false, std::nullopt},
        {"KEY_MAX", KEY_MAX, false, 0, false, std::nullopt},
        {"KEY_MAX released", KEY_MAX, true, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a key left down by the previous row would count as held in the next one.
        host_key_handler_clear();
        // Pressing the key once beforehand makes the handler see the next press as a repeat, or
        // gives the release a press to end.
        if (c.down_before) host_key_event(c.key, c.shifts);
        // Throws away the event of that first press, so that only the one under test is counted.
        drain();
        // The library marks a release by adding 0x80 to the key code.
        host_key_event(c.key | (c.release ? 0x80 : 0), c.shifts);
        const std::vector<host_event> events = drain();
        if (!c.event) {
            EXPECT_TRUE(events.empty()) << events.size();
            continue;
        }
        // Has to stop the test when the count is wrong, because events[0] is read next.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, 1);
        EXPECT_EQ(events[0].data, c.event->first) << std::hex << events[0].data;
        EXPECT_EQ(events[0].flags, c.event->second) << std::hex << events[0].flags;
    }
}

// While Alt is down the keypad digits post nothing and build a decimal number instead: 6, then 6 *
// 10 + 5 = 65. Five of the six calls go to Alt and the digits without a character event; the
// release of Alt posts itself first and the finished code after it.
TEST_F(KeyHandlerTest, AltKeypadSixFiveTypesItsCodeAfterTheAltRelease) {
    host_key_event(KEY_ALT, 0);
    host_key_event(KEY_6_PAD, 0x04);
    host_key_event(KEY_6_PAD | 0x80, 0x04);
    host_key_event(KEY_5_PAD, 0x04);
    host_key_event(KEY_5_PAD | 0x80, 0x04);
    host_key_event(KEY_ALT | 0x80, 0x04);
    const std::vector<host_event> events = drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].data, 0x38);
    EXPECT_EQ(events[0].flags, 0);
    EXPECT_EQ(events[1].data, 0x38);
    // 0x10804 is the release bit 0x10000, the sequence bit 0x800 and the Alt shift bit 0x04.
    EXPECT_EQ(events[1].flags, 0x10804) << "the sequence bit while the code is typed";
    // The code arrives as a character with no scan code in the high byte, which sets it apart from
    // a real key.
    EXPECT_EQ(events[2].data, 65);
    EXPECT_EQ(events[2].flags, 0x40000);

    // The code is over: the next Alt release posts only itself, and a long
    // code keeps its low byte.
    host_key_event(KEY_ALT, 0);
    host_key_event(KEY_ALT | 0x80, 0x04);
    // Two events, press and release: neither the old 65 nor a code of zero may follow.
    EXPECT_EQ(drain().size(), 2u);
    host_key_event(KEY_ALT, 0);
    // Thirty nines are far more than an int can hold. There is no release between them, so all but
    // the first are repeats of a held key. Only the range of the result is checked, not its value.
    for (int i = 0; i < 30; i++) host_key_event(KEY_9_PAD, 0x04);
    host_key_event(KEY_ALT | 0x80, 0x04);
    const std::vector<host_event> long_code = drain();
    ASSERT_EQ(long_code.size(), 3u);
    EXPECT_GE(long_code[2].data, 0);
    EXPECT_LE(long_code[2].data, 0xFF);
}

// Turning posting off loses the events rather than delaying them, yet the handler goes on tracking
// which keys are down.
TEST_F(KeyHandlerTest, WithPostingOffNothingIsPostedButKeysDownAreKept) {
    evq_set_posting(0);
    host_key_event(KEY_A, 0);
    host_key_event(KEY_LSHIFT, 0);
    evq_set_posting(1);
    // Checked after posting is back on, so events merely held back would turn up here.
    EXPECT_TRUE(drain().empty());
    host_key_event(KEY_A, 0);
    // A shift-type key already down posts nothing, which leaves the a as the single event below.
    host_key_event(KEY_LSHIFT, 0);
    const std::vector<host_event> events = drain();
    ASSERT_EQ(events.size(), 1u) << "shift was already down";
    EXPECT_EQ(events[0].flags, 0x60000) << "a was already down";
}

}  // namespace
