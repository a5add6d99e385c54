// Keyboard maps: the shipped ones, small files of our own for each rule
// and each way a file can be wrong, and the look-up under the modifiers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devices/adb.h"
#include "host/host.h"
#include "host/keymap.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

// Loads keyboard maps by name and compares the status, the exact log and the resulting table rows;
// the last test looks characters up in a row set by hand. Small maps are written into a fresh data
// directory as TEST.KEY, while the shipped ones are loaded as they are. A load lays its rows over
// keymap_table without clearing it, so SetUp zeroes the table, and any test that loads twice sees
// the earlier rows underneath. TearDown sets the global map name back to USA.
class KeymapTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = qor_test::make_data_dir(qor_test::pattern_rom(16));
        std::memset(keymap_table, 0, sizeof keymap_table);
        adb_modifiers = 0;
    }
    void TearDown() override {
        std::snprintf(host_keymap_name, sizeof host_keymap_name, "USA");
        std::filesystem::remove_all(dir);
    }

    // Writes TEST.KEY and loads it; returns the status and the log.
    std::pair<int, std::string> load_text(const std::string& text) {
        // Binary mode keeps CR LF and a missing last line end as the test wrote them. The unnamed
        // stream closes at the end of this statement, so the file is complete before it is loaded.
        std::ofstream(dir + "/VAZODE/KEYBOARD/TEST.KEY", std::ios::binary) << text;
        return load("TEST");
    }
    static std::pair<int, std::string> load(const char* name) {
        std::snprintf(host_keymap_name, sizeof host_keymap_name, "%s", name);
        // Neither of the loader's results, so a status that was never stored fails the comparison.
        int status = -1;
        std::string log = qor_test::capture_stdout([&] { status = keymap_load(); });
        return {status, log};
    }
    // Gives one row as six decimal numbers in the order plain, shift, caps lock, control and the
    // two spares, so a whole row is compared at once and a failure prints all of it.
    static std::string entry(int i) {
        const keymap_entry& e = keymap_table[i];
        char text[64];
        std::snprintf(text, sizeof text, "%d %d %d %d %d %d", e.plain, e.shift, e.caps_lock, e.control,
                      e.spare1, e.spare2);
        return text;
    }
};

const char* const k_heading = "    - Reading keyboard map : ";

TEST_F(KeymapTest, BothShippedMapsLoadWithARowForEveryLookedUpKey) {
    for (const char* name : {"USA", "SWISS_FR"}) {
        SCOPED_TRACE(name);
        // Needed for the checks below: a plain value other than 0 then proves that this map, and
        // not the previous one, has a line for the key.
        std::memset(keymap_table, 0, sizeof keymap_table);
        auto [status, log] = load(name);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(log, std::string(k_heading) + "Done\n");
        for (int scan = 0x01; scan <= 0x56; scan++) {
            const bool shift_type = scan == 0x1D || scan == 0x2A || scan == 0x36 || scan == 0x38;
            // Leaves out 0x3A to 0x55 and the shift-type keys, for which this loop requires no
            // character.
            if ((scan > 0x39 && scan != 0x56) || shift_type) continue;
            EXPECT_NE(keymap_table[scan].plain, 0) << "scan " << scan;
            EXPECT_EQ(keymap_table[scan].spare1, 255);
        }
        EXPECT_EQ(entry(0x3B), "255 255 255 255 255 255");
        EXPECT_EQ(entry(100), "255 255 255 255 255 255");
        EXPECT_EQ(entry(0x01), "27 27 27 27 255 255");
        EXPECT_EQ(entry(0x0E), "127 127 127 127 255 255");
        EXPECT_EQ(entry(0x0F), "9 9 9 9 255 255");
        EXPECT_EQ(entry(0x1C), "13 13 13 13 255 255");
        EXPECT_EQ(entry(0x1E), "97 65 65 1 255 255");
    }
}

TEST_F(KeymapTest, TheShippedMapsPlaceTheirLayoutsCharacters) {
    load("USA");
    EXPECT_EQ(entry(0x15), "121 89 89 25 255 255");  // y Y
    EXPECT_EQ(entry(0x03), "50 64 50 0 255 255");    // 2 @, control @ is 0
    EXPECT_EQ(entry(0x0C), "45 95 45 31 255 255");   // - _
    EXPECT_EQ(entry(0x2B), "92 124 92 28 255 255");  // backslash |
    EXPECT_EQ(entry(0x39), "32 32 32 32 255 255");
    // Loaded over the USA rows without clearing them, so the rows checked here must have been
    // replaced.
    load("SWISS_FR");
    EXPECT_EQ(entry(0x15), "122 90 90 26 255 255");  // z Z
    EXPECT_EQ(entry(0x2C), "121 89 89 25 255 255");  // y Y
    EXPECT_EQ(entry(0x56), "60 62 60 60 255 255");   // < >
    // The accented letters have no ASCII code and use the places of the French ISO 646 set: 123
    // for e-acute, 64 for a-grave, 92 for c-cedilla and 35 for the pound sign. 255 marks a column
    // without a character.
    EXPECT_EQ(entry(0x27), "123 255 123 123 255 255");  // e-acute
    EXPECT_EQ(entry(0x28), "64 255 64 64 255 255");     // a-grave
    EXPECT_EQ(entry(0x29), "93 91 93 93 255 255");      // section, degree
    EXPECT_EQ(entry(0x05), "52 92 52 52 255 255");      // 4, c-cedilla
    EXPECT_EQ(entry(0x2B), "36 35 36 36 255 255");      // $, pound
}

// The first bad line ends the load, and the message names it by its number counted from 1.
TEST_F(KeymapTest, SmallFilesLoadOrStopAtTheirLine) {
    struct file_case {
        const char* name;
        std::string text;
        int status;
        std::string log_tail;  // after the heading
    };
    const std::string ok = "30\t'a\t'A\t'A\t1\t255\t255\n";
    // The long lines sit on either side of the limit: the fields before the sixes take 13
    // characters, so 242 sixes make 255, which loads, and 243 make 256, which does not. With CR LF
    // the same 242 sixes pass because the CR is dropped before the length is judged. Seven fields
    // need six TABs, so five are a syntax error; the highest index is 100.
    const file_case cases[] = {
        {"one line", ok, 0, "Done\n"},
        {"comments count as lines", ";c\n;d\n" + ok + "\n", 1, "FAILED : Empty line not allowed at line 4\n"},
        {"a CR before the line end is dropped", ";c\r\n\r\n", 1, "FAILED : Empty line not allowed at line 2\n"},
        {"five TABs", ok + "31\t1\t2\t3\t4\t5\n", 1, "FAILED : Syntax error at line 2"},
        {"index 101", "101\t1\t2\t3\t4\t5\t6\n", 1, "FAILED : Key index out of range at line 1\n"},
        {"an index of many digits", ";\n99999999999999999999999999\t1\t2\t3\t4\t5\t6\n", 1,
         "FAILED : Key index out of range at line 2\n"},
        {"255 characters", "30\t1\t2\t3\t4\t5\t" + std::string(242, '6') + "\n", 0, "Done\n"},
        {"256 characters", "30\t1\t2\t3\t4\t5\t" + std::string(243, '6') + "\n", 1,
         "FAILED : Line too long at line 1\n"},
        {"a long line ending in CR LF", "30\t1\t2\t3\t4\t5\t" + std::string(242, '6') + "\r\n", 0, "Done\n"},
        {"no line end at the end", "30\t1\t2\t3\t4\t5\t6", 0, "Done\n"},
        {"an empty file", "", 0, "Done\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [status, log] = load_text(c.text);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(log, k_heading + c.log_tail);
    }
}

// In the first three fields an opening quote is enough: 'a gives 97, '' gives the quote itself,
// 39, and a lone quote gives 0. The control field takes 'x' as 120 but turns 'x without its
// closing quote into 254, the mark of a bad quote.
TEST_F(KeymapTest, FieldsAreQuotedCharactersOrDecimalNumbers) {
    struct field_case {
        const char* line;
        const char* entry;
    };
    // Numbers keep their low eight bits, whatever their length: 300 gives 44, -1 gives 255, and 1
    // followed by 21 zeros gives 0. Text that is no number, or an empty field, also gives 0. The
    // index may have blanks before it and letters after it.
    const field_case cases[] = {
        {"5\t'a\t'A\t'A\t1\t255\t255", "97 65 65 1 255 255"},
        {"5\t''\t' \t'\t'x'\t''x'\t'''", "39 32 0 120 254 254"},
        {"5\t1\t2\t3\t'x\t'xy\t''", "1 2 3 254 254 254"},
        {"  5x\t300\t-1\t+7\t256\t1000000000000000000000\t1000000000000000000001", "44 255 7 0 0 1"},
        {"5\t 12\tjunk\t\t9\t9\t9\t; the last field runs to the line end", "12 0 0 9 9 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto [status, log] = load_text(std::string(c.line) + "\n");
        ASSERT_EQ(status, 0) << log;
        EXPECT_EQ(entry(5), c.entry);
    }
    auto [status, log] = load_text("x\t1\t2\t3\t4\t5\t6\n");
    EXPECT_EQ(status, 0) << "no number is index 0";
    EXPECT_EQ(entry(0), "1 2 3 4 5 6");
}

// Rows are stored only once the whole file has been accepted. In the failing file the line for key
// 5 is valid and comes first, yet its nines must not appear.
TEST_F(KeymapTest, AReloadOverwritesOnlyItsLinesAndAFailedOneNothing) {
    ASSERT_EQ(load_text("5\t1\t1\t1\t1\t1\t1\n6\t2\t2\t2\t2\t2\t2\n").first, 0);
    ASSERT_EQ(load_text("6\t3\t3\t3\t3\t3\t3\n").first, 0);
    EXPECT_EQ(entry(5), "1 1 1 1 1 1");
    EXPECT_EQ(entry(6), "3 3 3 3 3 3");
    EXPECT_EQ(load_text("5\t9\t9\t9\t9\t9\t9\n6\t9\t9\n").first, 1);
    EXPECT_EQ(entry(5), "1 1 1 1 1 1");
    EXPECT_EQ(entry(6), "3 3 3 3 3 3");
}

TEST_F(KeymapTest, AMissingOrUnreadableMapFails) {
    auto [status, log] = load("NONE");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(log, std::string(k_heading) + "FAILED\n");
    // A directory with a map's name exists but cannot be read as a file; it has to end in the same
    // failure as a missing one.
    std::filesystem::create_directories(dir + "/VAZODE/KEYBOARD/DIR.KEY");
    std::tie(status, log) = load("DIR");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(log, std::string(k_heading) + "FAILED\n");
}

TEST_F(KeymapTest, LookUpTakesControlThenShiftThenCapsLockThenPlain) {
    // Four different values, so the result alone tells which column was taken.
    keymap_table[7] = {'q', 'Q', 'C', 17, 0, 0};
    struct lookup_case {
        uint8_t modifiers;
        int result;
    };
    // With several modifiers the first in the order wins: 0x05 is shift with caps lock and gives
    // 'Q', and 0x07 adds control and gives 17. The Apple key bits 0xC0 play no part.
    for (const auto& c : {lookup_case{0x00, 'q'}, lookup_case{0x01, 'Q'}, lookup_case{0x04, 'C'},
                          lookup_case{0x05, 'Q'}, lookup_case{0x02, 17}, lookup_case{0x07, 17},
                          lookup_case{0xC0, 'q'}}) {
        SCOPED_TRACE(c.modifiers);
        adb_modifiers = c.modifiers;
        EXPECT_EQ(host_keymap_lookup(7), c.result);
    }
    // Indexes outside 0 to 100 give the no-character value instead of reading beyond the table.
    EXPECT_EQ(host_keymap_lookup(-1), 0xFF);
    EXPECT_EQ(host_keymap_lookup(101), 0xFF);
}

}  // namespace
