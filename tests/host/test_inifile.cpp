// INI files: line classes, lookups, typed values, and the write-back under
// real failures and crashes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/inifile.h"

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be an array of its own and
        // not a pointer to a literal.
        char pattern[] = "/tmp/qor_ini_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so trouble with the clean-up cannot hide
        // the result of the test.
        fs::remove_all(dir, ec);
    }

    std::string at(const std::string& name) const { return dir + "/" + name; }
    // Binary mode here and in get keeps each CR and NUL as it is, which the tests on line ends and
    // text checks need.
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names in a directory, sorted.
    static std::vector<std::string> names(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Opens content as CONFIG.INI, applies the change, closes, and returns
    // what was written.
    template <class Change>
    std::string rewrite(const std::string& content, Change change) {
        put(at("CONFIG.INI"), content);
        INIfile ini;
        EXPECT_TRUE(ini.open(at("CONFIG.INI").c_str(), false)) << ini.getLastError();
        change(ini);
        // The flush is checked by itself because close() returns nothing to check. The file is
        // read after both, so a close that wrote something else would show as well.
        EXPECT_TRUE(ini.flush()) << ini.getLastError();
        ini.close();
        return get(at("CONFIG.INI"));
    }

    std::string dir;
};

std::string written(row& r, const char* line_end = "\n") {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    EXPECT_TRUE(r.write(out, line_end));
    // The buffer and size of open_memstream are valid only after a flush or close, so the stream
    // is closed before they are read. The buffer then belongs to the caller and is freed below.
    std::fclose(out);
    std::string s(buffer, size);
    std::free(buffer);
    return s;
}

TEST_F(IniFileTest, EachLineReadsAsItsClassAndIsWrittenBackAsItCame) {
    struct Case {
        const char* line;
        int type;  // 0 section, 1 parameter, 2 comment
        const char* name;
        const char* value;
        const char* back;  // the line written back
    };
    // Only blanks at the end of a parameter line are lost. Blanks before the key and around '='
    // are written back. The first '=' splits the line, even in "[a]=b", and '#' starts a comment
    // only in the first column. A '[' line keeps the text after its ']'.
    const Case cases[] = {
        {"  Speed = 4  ", 1, "Speed", "4", "  Speed = 4"},
        {"\tk\t=\tv w\t", 1, "k", "v w", "\tk\t=\tv w"},
        {"[Drives]extra", 0, "Drives", nullptr, "[Drives]extra"},
        {"[ a b ]", 0, " a b ", nullptr, "[ a b ]"},
        {"[Drives", 2, nullptr, nullptr, "[Drives"},
        {"[a]=b", 1, "[a]", "b", "[a]=b"},
        {"#x=1", 2, nullptr, nullptr, "#x=1"},
        {" #x=1", 1, "#x", "1", " #x=1"},
        {"=5", 1, "", "5", "=5"},
        {"k=", 1, "k", "", "k="},
        {"k = a = b", 1, "k", "a = b", "k = a = b"},
        {"", 2, nullptr, nullptr, ""},
        {"just text", 2, nullptr, nullptr, "just text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        put(at("CONFIG.INI"), std::string(c.line) + "\n");
        INIfile ini;
        ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false)) << ini.getLastError();
        if (c.type == 0) {
            // Section 0 is the root, which has an empty name and holds the keys ahead of any
            // header. The first section of the file itself is therefore number 1.
            ASSERT_STREQ(ini.getSectionName(1), c.name);
            EXPECT_EQ(ini.getSectionName(2), nullptr);
        } else {
            EXPECT_EQ(ini.getSectionName(1), nullptr);
        }
        if (c.type == 1) {
            ASSERT_STREQ(ini.getKeyName(0, 0), c.name);
            EXPECT_STREQ(ini.getString("", c.name, nullptr), c.value);
        } else {
            EXPECT_EQ(ini.getKeyName(0, 0), nullptr);
        }
        // Only a '[' line without ']' is worth a warning.
        bool unclosed = c.type == 2 && c.line[0] == '[';
        ASSERT_EQ(ini.warningCount(), unclosed ? 1 : 0);
        if (unclosed) {
            EXPECT_EQ(ini.getWarning(0)->kind, INIfile::k_unclosed_section);
            EXPECT_EQ(ini.getWarning(0)->line, 1);
            EXPECT_STREQ(ini.getWarning(0)->name, c.line);
        }
        // A change elsewhere makes the file be written: this line comes back
        // as the table says.
        ASSERT_TRUE(ini.setString("zz", "n", "1"));
        ASSERT_TRUE(ini.flush()) << ini.getLastError();
        ini.close();
        // The new section lands after the tested line, so the start of the file is that line
        // alone.
        EXPECT_EQ(get(at("CONFIG.INI")), std::string(c.back) + "\n[zz]\nn=1\n");
    }
}

TEST_F(IniFileTest, RowsWriteThemselvesAndTheirCutCharactersBack) {
    parameterRow p;
    ASSERT_TRUE(p.parseLine(" key \t=  value  "));
    EXPECT_STREQ(p.getName(), "key");
    EXPECT_STREQ(p.value, "value");
    // The room is the value with its trailing blanks, 5 + 2 = 7 characters: as much as a new value
    // may take without a buffer of its own.
    EXPECT_EQ(p.value_room, 7);
    EXPECT_EQ(written(p, "\r\n"), " key \t=  value\r\n");
    EXPECT_EQ(written(p), " key \t=  value\n");  // written twice: the cut is back in place

    sectionRow s;
    ASSERT_TRUE(s.parseLine("[Screen] # size"));
    // The name is cut out of the line in place. It is checked again after the write, which needs
    // the full line back for a moment and must then restore the cut.
    EXPECT_STREQ(s.getName(), "Screen");
    EXPECT_EQ(written(s), "[Screen] # size\n");
    EXPECT_STREQ(s.getName(), "Screen");

    commentRow c;
    ASSERT_TRUE(c.parseLine("# only this"));
    EXPECT_STREQ(c.getName(), "# only this");
    EXPECT_EQ(written(c), "# only this\n");
}

TEST_F(IniFileTest, AValueFitsItsRoomOrGoesToTheReplacementBuffer) {
    // "4   " leaves room for four characters, so "12" is written into the line itself. The blanks
    // that are left over do not go to the file.
    EXPECT_EQ(rewrite("Speed=4   \n", [](INIfile& ini) { ASSERT_TRUE(ini.setString("", "Speed", "12")); }),
              "Speed=12\n");
    // An emptied value leaves no trailing blanks behind.
    EXPECT_EQ(rewrite("Speed =  4\n", [](INIfile& ini) { ASSERT_TRUE(ini.setString("", "Speed", "")); }),
              "Speed =\n");

    put(at("CONFIG.INI"), "Speed=4   \n");
    INIfile ini;
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    // Five characters do not fit the room of four, so this value goes to the replacement buffer.
    // Reads have to look there first.
    ASSERT_TRUE(ini.setString("", "Speed", "12345"));
    // The value read back is the one just set, not the one of the file.
    EXPECT_STREQ(ini.getString("", "Speed", nullptr), "12345");
    EXPECT_EQ(ini.getInt("", "Speed", 0), 12345);
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(get(at("CONFIG.INI")), "Speed=12345\n");
    // Long, then short without a flush between: the short value must win over the replacement
    // buffer that the long one left behind.
    ASSERT_TRUE(ini.setString("", "Speed", "123456789"));
    ASSERT_TRUE(ini.setString("", "Speed", "7"));  // back into the line's own room
    EXPECT_STREQ(ini.getString("", "Speed", nullptr), "7");
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(get(at("CONFIG.INI")), "Speed=7\n");
}

TEST_F(IniFileTest, TypedGetsReadTheCLibrarysNumbersAndClampToInt) {
    put(at("CONFIG.INI"),
        "[v]\nhex=0x10\noct=010\ntail=12abc\nword=abc\nbig=4294967300\nsmall=-4294967300\n"
        "neg=-12\nt1=true\nt2=TRUE\nf=False\nyes=yes\nd=2.5\n");
    INIfile ini;
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    struct IntCase {
        const char* key;
        int value;
    };
    // The base follows the prefix, so 0x10 is 16 and 010 is 8. Reading stops at the first
    // character that does not fit: "12abc" gives 12 and "abc" gives 0. The default of 77 is for a
    // missing key, not for a bad value. Numbers beyond int stop at its limits and do not wrap.
    for (IntCase c : {IntCase{"hex", 16}, {"oct", 8}, {"tail", 12}, {"word", 0}, {"big", INT_MAX},
                      {"small", INT_MIN}, {"neg", -12}, {"missing", 77}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.getInt("v", c.key, 77), c.value);
    }
    EXPECT_EQ(ini.getInt("w", "hex", 5), 5);
    struct BoolCase {
        const char* key;
        bool def, value, illegal;
    };
    // True and false are read in any of the cases tried here. Another word such as "yes" gives
    // false, even with a default of true, and sets the error. A missing key gives the default and
    // is no error.
    for (BoolCase c : {BoolCase{"t1", false, true, false}, {"t2", false, true, false}, {"f", true, false, false},
                       {"yes", true, false, true}, {"missing", true, true, false}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.getBool("v", c.key, c.def), c.value);
        // Checked after each call: the "missing" case comes right after the illegal one, so it
        // also shows that a good call clears the old error.
        EXPECT_STREQ(ini.getLastError(), c.illegal ? "Inifile: illegal parameter found" : "");
        EXPECT_EQ(ini.getErrorIndex(), c.illegal ? INIfile::k_illegal_parameter : -1);
    }
    EXPECT_DOUBLE_EQ(ini.getDouble("v", "d", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.getDouble("v", "missing", 1.25), 1.25);
    EXPECT_STREQ(ini.getString("v", "missing", "def"), "def");
    EXPECT_STREQ(ini.getString("nowhere", "d", "def"), "def");
}

TEST_F(IniFileTest, TypedSetsWriteTheirText) {
    // An existing key is overwritten in place and the new ones follow in the order of the calls.
    // Doubles are written with six decimals. INT_MIN is there because its positive counterpart
    // does not fit an int.
    EXPECT_EQ(rewrite("[v]\nb=x\n",
                      [](INIfile& ini) {
                          ASSERT_TRUE(ini.setBool("v", "b", true));
                          ASSERT_TRUE(ini.setBool("v", "c", false));
                          ASSERT_TRUE(ini.setDouble("v", "d", 2.5));
                          ASSERT_TRUE(ini.setInt("v", "i", -12));
                          ASSERT_TRUE(ini.setInt("v", "m", INT_MIN));
                      }),
              "[v]\nb=True\nc=False\nd=2.500000\ni=-12\nm=-2147483648\n");
}

TEST_F(IniFileTest, NewKeysFollowTheSectionsLastKeyAndNewSectionsGoToTheEnd) {
    // Section b has no key, so z goes right under its header and before the blank line. The root
    // key r goes to the very top, above the comment. "# end" has no line end of its own and must
    // get one before [new] is added.
    EXPECT_EQ(rewrite("# top\n[a]\nx=1\n# about b\n[b]\n\n[c]\n# end",
                      [](INIfile& ini) {
                          ASSERT_TRUE(ini.setString("a", "y", "2"));
                          ASSERT_TRUE(ini.setString("b", "z", "3"));
                          ASSERT_TRUE(ini.setString("", "r", "0"));
                          ASSERT_TRUE(ini.setString("new", "k", "v"));
                      }),
              "r=0\n# top\n[a]\nx=1\ny=2\n# about b\n[b]\nz=3\n\n[c]\n# end\n[new]\nk=v\n");
}

TEST_F(IniFileTest, TwoSectionsOfOneName) {
    put(at("CONFIG.INI"), "[s]\na=1\n[t]\n[s]\nk=2\n");
    INIfile ini;
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    // A lookup goes on to the later section of the same name when the first lacks the key, so
    // nothing in the file is hidden.
    EXPECT_STREQ(ini.getString("s", "k", nullptr), "2");
    EXPECT_STREQ(ini.getString("s", "a", nullptr), "1");
    ASSERT_EQ(ini.warningCount(), 1);
    const INIfile::Warning* w = ini.getWarning(0);
    EXPECT_EQ(w->kind, INIfile::k_duplicate_section);
    EXPECT_EQ(w->line, 4);
    EXPECT_EQ(w->first_line, 1);
    EXPECT_STREQ(w->name, "s");
    ASSERT_TRUE(ini.setString("s", "k", "3"));
    // A known key is changed where it stands, here in the second [s]. A new key goes into the
    // first [s], after that section's last key.
    ASSERT_TRUE(ini.setString("s", "new", "4"));
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(get(at("CONFIG.INI")), "[s]\na=1\nnew=4\n[t]\n[s]\nk=3\n");
}

TEST_F(IniFileTest, TwoLinesOfOneKeyUseTheFirst) {
    put(at("CONFIG.INI"), "[s]\nk=1\nk=2\n");
    INIfile ini;
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    EXPECT_STREQ(ini.getString("s", "k", nullptr), "1");
    ASSERT_EQ(ini.warningCount(), 1);
    EXPECT_EQ(ini.getWarning(0)->kind, INIfile::k_duplicate_key);
    EXPECT_EQ(ini.getWarning(0)->line, 3);
    EXPECT_EQ(ini.getWarning(0)->first_line, 2);
    EXPECT_STREQ(ini.getWarning(0)->name, "k");
    EXPECT_STREQ(INIfile::warningText(INIfile::k_duplicate_key),
                 "Inifile: key given twice in one section, the first is used");
    // A set changes the line that a get reads. The second line stays in the file as it was, and
    // does not take over.
    ASSERT_TRUE(ini.setString("s", "k", "9"));
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(get(at("CONFIG.INI")), "[s]\nk=9\nk=2\n");
}

TEST_F(IniFileTest, SectionsAndKeysAreWalkedInNameOrder) {
    put(at("CONFIG.INI"), "z=1\n[Screen]\nmode=2\nbits=8\n[Drives]\ns5d1=a.po\n");
    INIfile ini;
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    std::vector<std::string> seen;
    // Both walks end at the first null, so the index must rise by one without gaps. The order is
    // by name and not by place in the file: bits comes before mode, and the root with its empty
    // name comes first.
    for (int s = 0; const char* section = ini.getSectionName(s); ++s)
        for (int k = 0; const char* key = ini.getKeyName(s, k); ++k) seen.push_back(std::string(section) + "/" + key);
    EXPECT_EQ(seen, (std::vector<std::string>{"/z", "Drives/s5d1", "Screen/bits", "Screen/mode"}));
    EXPECT_EQ(ini.getSectionName(-1), nullptr);
    // Section 1 is Drives with a single key, and there are three sections, so key 1 and section 3
    // are each one past the end.
    EXPECT_EQ(ini.getKeyName(1, 1), nullptr);
    EXPECT_EQ(ini.getKeyName(3, 0), nullptr);
    ini.close();
    // Even the root section is gone once the file is closed.
    EXPECT_EQ(ini.getSectionName(0), nullptr);
}

TEST_F(IniFileTest, LineEndsOfTheFirstLineAreKept) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The end of the first line decides for the whole file. In the second case the lines with a
    // bare LF are written with CR LF, and the last line, which had no end, gets one.
    const Case cases[] = {
        // A DOS file reads like a Unix one and stays a DOS file.
        {"a=1\r\n[s]\r\nb=2\r\n", "a=1\r\n[s]\r\nb=3\r\n"},
        {"a=1\r\n[s]\nb=2", "a=1\r\n[s]\r\nb=3\r\n"},
        // In a Unix file a stray CR stays part of its line.
        {"a=1\n# dos\r\n[s]\r\nb=2\n", "a=1\n# dos\r\n[s]\r\nb=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(rewrite(c.in,
                          [](INIfile& ini) {
                              EXPECT_STREQ(ini.getString("", "a", nullptr), "1");
                              ASSERT_TRUE(ini.setString("s", "b", "3"));
                          }),
                  c.out);
    }
}

TEST_F(IniFileTest, CreatedFilesHoldOnlyTheLinesSet) {
    INIfile ini;
    ASSERT_TRUE(ini.open(at("NEW.INI").c_str(), true));
    // A file that is to be created counts as changed from the start. That is why the close further
    // down writes EMPTY.INI although no key was ever set.
    EXPECT_TRUE(ini.isModified());
    ASSERT_TRUE(ini.setString("Screen", "mode", "2"));
    // Closed without a flush: close() writes pending changes itself.
    ini.close();
    EXPECT_EQ(get(at("NEW.INI")), "[Screen]\nmode=2\n");

    ASSERT_TRUE(ini.create(at("EMPTY.INI").c_str()));
    ini.close();
    EXPECT_TRUE(fs::exists(at("EMPTY.INI")));
    EXPECT_EQ(get(at("EMPTY.INI")), "");

    // An empty file opened and closed stays empty; one created again over it
    // is written empty: the root section has no line of its own.
    put(at("CONFIG.INI"), "");
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    EXPECT_FALSE(ini.isModified());
    // Creating over an existing file does not read it. The object starts empty and modified, so
    // the flush replaces whatever was there.
    ASSERT_TRUE(ini.create(at("CONFIG.INI").c_str()));
    EXPECT_TRUE(ini.flush());
    EXPECT_EQ(get(at("CONFIG.INI")), "");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"CONFIG.INI", "EMPTY.INI", "NEW.INI"}));
}

TEST_F(IniFileTest, OpenFailuresLeaveTheObjectClosedWithTheirError) {
    // 500 characters are one too many and 499 are the most a line may have. FULL.INI ends its
    // lines with CR LF, which shows that the line end is not counted.
    std::string long_line(500, 'x');
    std::string full_line(499, 'x');
    put(at("LONG.INI"), "[s]\nk=1\n" + long_line + "\nk=2\n");
    put(at("FULL.INI"), "[s]\r\n" + full_line + "\r\n");
    // The length of 10 is given because the literal alone would end at the NUL.
    put(at("NUL.INI"), std::string("[s]\nk=a\0b\n", 10));
    fs::create_directory(at("DIR.INI"));
    ASSERT_EQ(mkfifo(at("FIFO.INI").c_str(), 0600), 0);  // must not wait for a writer
    struct Case {
        std::string path;
        bool create;
        int error, err, line;
    };
    // After the path come the create flag, the error, the errno and the line. Errors in the
    // content have a line and no errno, system errors the reverse. The create flag helps only
    // where no file exists: one that is there but cannot be read still fails.
    const Case cases[] = {
        {at("MISSING.INI"), false, INIfile::k_error_input, ENOENT, 0},
        {at("no/dir/X.INI"), false, INIfile::k_error_input, ENOENT, 0},
        {at("DIR.INI"), false, INIfile::k_error_input, EISDIR, 0},
        {at("DIR.INI"), true, INIfile::k_error_input, EISDIR, 0},
        {at("FIFO.INI"), false, INIfile::k_error_input, EINVAL, 0},
        {at("LONG.INI"), false, INIfile::k_line_too_long, 0, 3},
        {at("NUL.INI"), true, INIfile::k_not_text, 0, 2},
        {dir + "/" + std::string(PATH_MAX, 'p'), false, INIfile::k_not_open, ENAMETOOLONG, 0},
    };
    INIfile ini;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        // A good file is opened before each case, so the checks below also show that a failed open
        // closes the earlier file and does not leave its keys in view.
        ASSERT_TRUE(ini.open(at("FULL.INI").c_str(), false)) << ini.getLastError();
        EXPECT_FALSE(ini.open(c.path.c_str(), c.create));
        EXPECT_STREQ(ini.getLastError(), INIfile::errorText(c.error));
        EXPECT_EQ(ini.getErrorIndex(), c.error);
        EXPECT_EQ(ini.getErrno(), c.err);
        EXPECT_EQ(ini.getErrorLine(), c.line);
        EXPECT_FALSE(ini.isOpen());
        EXPECT_EQ(ini.getPath(), nullptr);
        EXPECT_EQ(ini.getSectionName(0), nullptr);
        EXPECT_FALSE(ini.setString("s", "k", "1"));
        EXPECT_STREQ(ini.getLastError(), "Inifile: file not open");
        // With no file open there is nothing to write, so flush counts as a success, whereas a set
        // fails.
        EXPECT_TRUE(ini.flush());
    }
    EXPECT_STREQ(INIfile::errorText(INIfile::k_line_too_long), "Inifile: line too long");
    EXPECT_STREQ(INIfile::errorText(INIfile::k_not_text), "Inifile: not a text file");
    // Nothing was cut or written: the refused files are as they were.
    EXPECT_EQ(get(at("LONG.INI")), "[s]\nk=1\n" + long_line + "\nk=2\n");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"DIR.INI", "FIFO.INI", "FULL.INI", "LONG.INI", "NUL.INI"}));
}

TEST_F(IniFileTest, SetsThatWouldNotReadBackAreRefused) {
    struct Case {
        const char *section, *key, *value;
    };
    // With "old=" or "new=" in front the line would have 500 characters, one over the limit.
    std::string long_value(496, 'v');
    // Each of these would come back as something else. A line end splits the entry, outer blanks
    // are trimmed, a '=' in the key moves the split, a leading '#' makes a comment, and a ']' ends
    // the section's name early.
    const Case cases[] = {
        {"s", "k", "a\nb"}, {"s", "k", "a\rb"},  {"s", "k", " a"},   {"s", "k", "a "},   {"s", "k", "\ta"},
        {"s", "a=b", "1"},  {"s", "#k", "1"},    {"s", " k", "1"},   {"s", "k\t", "1"},  {"s", "k\n", "1"},
        {"a]b", "k", "1"},  {"a=b", "k", "1"},   {"a\nb", "k", "1"}, {"s", "old", long_value.c_str()},
        {"s", "new", long_value.c_str()},
    };
    put(at("CONFIG.INI"), "[s]\nold=1\n");
    INIfile ini;
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + std::string(c.value).substr(0, 10));
        EXPECT_FALSE(ini.setString(c.section, c.key, c.value));
        EXPECT_STREQ(ini.getLastError(), "Inifile: illegal parameter found");
    }
    // A refused set leaves no trace: no changed value, no new section and no mark that the file
    // needs writing.
    EXPECT_FALSE(ini.isModified());
    EXPECT_STREQ(ini.getString("s", "old", nullptr), "1");
    // A line of 499 characters is still a line.
    EXPECT_TRUE(ini.setString("s", "old", long_value.c_str() + 1));
    ini.close();
    EXPECT_EQ(get(at("CONFIG.INI")), "[s]\nold=" + long_value.substr(1) + "\n");
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false)) << ini.getLastError();
}

TEST_F(IniFileTest, PathsAreMadeAbsoluteWithoutBeingCut) {
    char out[PATH_MAX];
    ASSERT_TRUE(INIfile::makeAbsolutePath("/a/b/CONFIG.INI", out));
    EXPECT_STREQ(out, "/a/b/CONFIG.INI");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string relative = "VAZODE/" + std::string(200, 'n') + ".VDK";
    ASSERT_TRUE(INIfile::makeAbsolutePath(relative.c_str(), out));
    EXPECT_EQ(std::string(out), std::string(cwd) + "/" + relative);
    // The current directory, a slash and this name make PATH_MAX characters, which leaves no room
    // for the terminator. One character less is the longest path that works. The buffer passed in
    // must always hold PATH_MAX bytes.
    std::string too_long(PATH_MAX - std::strlen(cwd) - 1, 'x');
    EXPECT_FALSE(INIfile::makeAbsolutePath(too_long.c_str(), out));
    too_long.pop_back();
    EXPECT_TRUE(INIfile::makeAbsolutePath(too_long.c_str(), out));
    EXPECT_EQ(std::strlen(out), size_t(PATH_MAX - 1));

    // A relative name is opened in the current directory.
    put(at("REL.INI"), "k=rel\n");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    INIfile ini;
    // The result is kept and asserted only after the directory has been changed back, so a failed
    // open does not leave the later tests in a folder that is about to be removed.
    bool opened = ini.open("REL.INI", false);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(opened);
    // getcwd gives the directory with its links resolved, so the expected path is resolved too.
    // /tmp may itself be a link.
    EXPECT_EQ(std::string(ini.getPath()), fs::canonical(dir).string() + "/REL.INI");
    EXPECT_STREQ(ini.getString("", "k", nullptr), "rel");
    // Opening the file again by its own name.
    ASSERT_TRUE(ini.setString("", "k", "again"));
    // The argument points into the object's own path. open() first closes the old file, which
    // writes the pending change, and must still have the name afterwards.
    ASSERT_TRUE(ini.open(ini.getPath(), false)) << ini.getLastError();
    EXPECT_STREQ(ini.getString("", "k", nullptr), "again");
    ASSERT_TRUE(ini.create(ini.getPath()));
    ini.close();
    EXPECT_EQ(get(at("REL.INI")), "");
}

// --- the write-back ---------------------------------------------------------

TEST_F(IniFileTest, SavingKeepsModeBackupNamesAndLinks) {
    // The file's own mode stays; a new file gets 0664 less the umask.
    put(at("CONFIG.INI"), "k=1\n");
    // The mode is set on the file that rewrite() fills again, as truncating a file keeps its mode.
    // The save puts a new file in place by rename, so it has to carry the mode over itself.
    chmod(at("CONFIG.INI").c_str(), 0600);
    // A file of the user's under the backup name is never touched.
    put(at("CONFIG.IN~"), "mine\n");
    EXPECT_EQ(rewrite("k=1\n", [](INIfile& ini) { ASSERT_TRUE(ini.setString("", "k", "2")); }), "k=2\n");
    struct stat st;
    ASSERT_EQ(stat(at("CONFIG.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(get(at("CONFIG.IN~")), "mine\n");

    // 0664 without the bits of 027 is 0640. The old mask is put back right after the save because
    // it holds for the whole process.
    mode_t old_mask = umask(027);
    INIfile ini;
    ASSERT_TRUE(ini.create(at("NEW.INI").c_str()));
    EXPECT_TRUE(ini.flush());
    umask(old_mask);
    ASSERT_EQ(stat(at("NEW.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A name that already ends in '~' saves like any other.
    put(at("NOTES~"), "k=1\n");
    ASSERT_TRUE(ini.open(at("NOTES~").c_str(), false));
    ASSERT_TRUE(ini.setString("", "k", "2"));
    EXPECT_TRUE(ini.flush()) << ini.getLastError();
    EXPECT_STREQ(ini.getLastError(), "");
    ini.close();
    EXPECT_EQ(get(at("NOTES~")), "k=2\n");

    // A link keeps pointing at the file, which takes the change.
    fs::create_directory(at("real"));
    put(at("real/CONFIG.INI"), "k=1\n");
    // A rename onto the link would replace the link by a plain file and leave the real one
    // unchanged. The save therefore has to work on the file the link leads to.
    fs::create_symlink(at("real/CONFIG.INI"), at("LINK.INI"));
    ASSERT_TRUE(ini.open(at("LINK.INI").c_str(), false));
    ASSERT_TRUE(ini.setString("", "k", "3"));
    EXPECT_TRUE(ini.flush()) << ini.getLastError();
    EXPECT_TRUE(fs::is_symlink(at("LINK.INI")));
    EXPECT_EQ(get(at("real/CONFIG.INI")), "k=3\n");

    EXPECT_EQ(names(dir), (std::vector<std::string>{"CONFIG.INI", "CONFIG.IN~", "LINK.INI", "NEW.INI", "NOTES~", "real"}));
    EXPECT_EQ(names(at("real")), (std::vector<std::string>{"CONFIG.INI"}));
}

TEST_F(IniFileTest, ADanglingLinkStaysALinkAndTheSaveMakesItsFile) {
    fs::create_directory(at("real"));
    // The target is relative, so it counts from the folder of the link and not from the current
    // directory. It does not exist yet, which is why the open below asks for creation.
    fs::create_symlink("real/CONFIG.INI", at("CONFIG.INI"));
    INIfile ini;
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), true)) << ini.getLastError();
    ASSERT_TRUE(ini.setString("Screen", "Sound", "1"));
    EXPECT_TRUE(ini.flush()) << ini.getLastError();
    ini.close();
    EXPECT_TRUE(fs::is_symlink(at("CONFIG.INI")));
    EXPECT_EQ(get(at("real/CONFIG.INI")), "[Screen]\nSound=1\n");
    EXPECT_EQ(names(at("real")), (std::vector<std::string>{"CONFIG.INI"}));
}

TEST_F(IniFileTest, ClosingAnUnmodifiedFileLeavesItAlone) {
    put(at("CONFIG.INI"), "k = 1  \n");
    struct stat before, after;
    ASSERT_EQ(stat(at("CONFIG.INI").c_str(), &before), 0);
    {
        INIfile ini;
        ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
        EXPECT_EQ(ini.getInt("", "k", 0), 1);
        EXPECT_TRUE(ini.flush());
        ini.close();
        // Opened once more and left to the destructor, so all three ways of letting go of a file
        // are covered: flush, close and destruction.
        ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    }  // and the destructor
    ASSERT_EQ(stat(at("CONFIG.INI").c_str(), &after), 0);
    // A save by rename would give the file a new inode, and writing in place would change its
    // time. Together they show that nothing was written, and the trailing blanks are still there.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(get(at("CONFIG.INI")), "k = 1  \n");
}

const char k_original[] = "# QOR\n[Screen]\nmode=2\n[Drives]\ns5d1=/disks/system.po\n";

TEST_F(IniFileTest, AFullDiskFailsTheSaveAndKeepsTheFile) {
    put(at("CONFIG.INI"), k_original);
    // The limit on file size and the ignored signal last as long as the process, so they are set
    // in a child and do not touch the other tests.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Every byte past the limit fails with EFBIG instead of a signal.
        signal(SIGXFSZ, SIG_IGN);
        // 32 bytes let the save start and then fail part of the way, since the content has 53.
        struct rlimit limit = {32, 32};
        setrlimit(RLIMIT_FSIZE, &limit);
        INIfile ini;
        if (!ini.open(at("CONFIG.INI").c_str(), false)) _exit(10);
        if (!ini.setString("Screen", "mode", "3")) _exit(11);
        bool saved = ini.flush();
        // After a failed flush the error and its errno must be set and the object must still count
        // as modified, so that a later flush can try again.
        bool told = ini.getErrorIndex() == INIfile::k_write_error && ini.getErrno() == EFBIG &&
                    std::strcmp(ini.getLastError(), "Inifile: write error") == 0 && ini.isModified();
        ini.close();
        // Each step that can go wrong has its own exit status, which the parent shows. _exit keeps
        // the child from running the test program's exit handlers.
        _exit(saved ? 12 : told ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get(at("CONFIG.INI")), k_original);
    EXPECT_EQ(names(dir), (std::vector<std::string>{"CONFIG.INI"}));
}

TEST_F(IniFileTest, AFailedRenameKeepsWhatIsAtThePath) {
    put(at("CONFIG.INI"), k_original);
    INIfile ini;
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    ASSERT_TRUE(ini.setString("Screen", "mode", "3"));
    // The path becomes a directory with a file in it: nothing can replace it.
    fs::rename(at("CONFIG.INI"), at("saved"));
    fs::create_directory(at("CONFIG.INI"));
    put(at("CONFIG.INI/inside"), "x");
    EXPECT_FALSE(ini.flush());
    EXPECT_EQ(ini.getErrorIndex(), INIfile::k_rename_error);
    EXPECT_STREQ(ini.getLastError(), "Inifile: rename error");
    EXPECT_EQ(ini.getErrno(), EISDIR);
    EXPECT_TRUE(ini.isModified());
    ini.close();  // leaves the path alone and says nothing
    EXPECT_STREQ(ini.getLastError(), "");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"CONFIG.INI", "saved"}));
    EXPECT_EQ(names(at("CONFIG.INI")), (std::vector<std::string>{"inside"}));
    EXPECT_EQ(get(at("saved")), k_original);
}

TEST_F(IniFileTest, AFailedSaveIsWrittenOnlyByTheNextFlush) {
    put(at("CONFIG.INI"), k_original);
    {
        INIfile ini;
        ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
        ASSERT_TRUE(ini.setString("Screen", "mode", "3"));
        INIfile::failNextCall(INIfile::k_call_fsync, EIO);
        EXPECT_FALSE(ini.flush());
        EXPECT_EQ(ini.getErrno(), EIO);
        // After a failed flush, close drops the change and does not try again. Otherwise a file
        // that the user was told is unsaved could change later without notice.
        ini.close();
        EXPECT_EQ(get(at("CONFIG.INI")), k_original);

        // Nor does the destructor write after a failure.
        ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
        ASSERT_TRUE(ini.setString("Screen", "mode", "4"));
        INIfile::failNextCall(INIfile::k_call_rename, EXDEV);
        EXPECT_FALSE(ini.flush());
    }
    EXPECT_EQ(get(at("CONFIG.INI")), k_original);
    EXPECT_EQ(names(dir), (std::vector<std::string>{"CONFIG.INI"}));

    // A flush after the failure writes, and so does the close after that.
    INIfile ini;
    ASSERT_TRUE(ini.open(at("CONFIG.INI").c_str(), false));
    ASSERT_TRUE(ini.setString("Screen", "mode", "5"));
    INIfile::failNextCall(INIfile::k_call_write, ENOSPC);
    EXPECT_FALSE(ini.flush());
    // An explicit flush is the way to repeat a failed save. Its success also lifts the ban on
    // writing at close, which the next change shows.
    EXPECT_TRUE(ini.flush()) << ini.getLastError();
    EXPECT_EQ(get(at("CONFIG.INI")), "# QOR\n[Screen]\nmode=5\n[Drives]\ns5d1=/disks/system.po\n");
    ASSERT_TRUE(ini.setString("Screen", "mode", "6"));
    ini.close();
    EXPECT_EQ(get(at("CONFIG.INI")), "# QOR\n[Screen]\nmode=6\n[Drives]\ns5d1=/disks/system.po\n");
}

TEST_F(IniFileTest, AVanishedDirectoryFailsTheSave) {
    fs::create_directory(at("VAZODE"));
    put(at("VAZODE/CONFIG.INI"), k_original);
    INIfile ini;
    ASSERT_TRUE(ini.open(at("VAZODE/CONFIG.INI").c_str(), false));
    ASSERT_TRUE(ini.setString("Screen", "mode", "3"));
    // The folder is gone from the path that the object remembers, so the save fails at opening its
    // output. It does not create the folder anew, and the moved file keeps its text.
    fs::rename(at("VAZODE"), at("moved"));
    EXPECT_FALSE(ini.flush());
    EXPECT_EQ(ini.getErrorIndex(), INIfile::k_error_output);
    EXPECT_STREQ(ini.getLastError(), "Inifile: error opening output");
    EXPECT_EQ(ini.getErrno(), ENOENT);
    ini.close();
    EXPECT_EQ(names(dir), (std::vector<std::string>{"moved"}));
    EXPECT_EQ(names(at("moved")), (std::vector<std::string>{"CONFIG.INI"}));
    EXPECT_EQ(get(at("moved/CONFIG.INI")), k_original);
}

TEST_F(IniFileTest, AKillDuringASaveLeavesTheOldOrTheNewFile) {
    // About 150 KB, so that a save takes long enough to be hit.
    std::string old_content = "[s]\nk=aaaa\n";
    for (int i = 0; i < 4000; ++i) old_content += "key" + std::to_string(i) + "=some value of the file\n";
    std::string new_content = old_content;
    // The two versions differ in four characters near the start and have the same length, so a
    // mixture of both cannot pass for either of them.
    new_content.replace(new_content.find("aaaa"), 4, "bbbb");
    put(at("CONFIG.INI"), old_content);

    // A fixed seed gives the same delays in each run.
    std::mt19937 rng(17);
    for (int kill_count = 0; kill_count < 12; ++kill_count) {
        SCOPED_TRACE(kill_count);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // The child saves without end and switches between the two values, so that nearly any
            // moment falls into some save. It leaves by itself only when a step fails, with a
            // status that names the step.
            for (unsigned n = 0;; ++n) {
                INIfile ini;
                if (!ini.open(at("CONFIG.INI").c_str(), false)) _exit(1);
                if (!ini.setString("s", "k", n & 1 ? "aaaa" : "bbbb")) _exit(2);
                if (!ini.flush()) _exit(3);
                // After the first save the parent may strike at any moment.
                if (n == 0 && ::write(ready[1], "r", 1) != 1) _exit(4);
            }
        }
        ::close(ready[1]);
        char byte;
        // Blocks until the first save is done. The parent has closed its own writing end, so a
        // child that dies early gives an end of file and a failed check, not an endless wait.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // A delay of 0 to just under 20 milliseconds, so the kills fall at different points of a
        // save.
        usleep(rng() % 20000);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that was not ended by the signal has met a failed open, set, flush or pipe
        // write.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << WEXITSTATUS(status);
        std::string now = get(at("CONFIG.INI"));
        EXPECT_TRUE(now == old_content || now == new_content) << now.substr(0, 40);
        // A killed save may leave its temporary file and the second name of
        // the old file; neither is the file.
        for (const std::string& name : names(dir))
            if (name != "CONFIG.INI") fs::remove(at(name));
    }
}

}  // namespace
