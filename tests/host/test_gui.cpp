// The configuration dialogs' file logic without a window: the controls are
// built as the dialog builds them, the alerts go to a recorder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/dlgkit.h"
#include "host/gui.h"
#include "host/inifile.h"
#include "tests/support/disk_images.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

// Each alert becomes one string of its first three lines joined by '|', so a test can compare a
// whole alert at once. SetUp empties the list, and the tests that loop over cases empty it again,
// so that a size of 1 means one alert from that case.
std::vector<std::string> g_alerts;

// Takes the place of the alert window and answers at once with 1, so no test waits for a click. A
// null line is recorded as an empty one, and the last two arguments are dropped.
int record_alert(const char* s1, const char* s2, const char* s3, const char*, const char*) {
    g_alerts.push_back(std::string(s1 ? s1 : "") + "|" + (s2 ? s2 : "") + "|" + (s3 ? s3 : ""));
    return 1;
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
// Built from the iterators and not from a C string, so a NUL inside the text stays in the bytes.
// The "a NUL byte" cases depend on that.
std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The dialog's controls, built but not run; QOR_PATH the scratch folder.
class GuiFiles : public ::testing::Test {
protected:
    // The order matters. The VAZODE folder and QOR_PATH must be in place before a test touches the
    // configuration file, and the old hook is kept for TearDown. A fatal failure here makes gtest
    // skip the test's body.
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        std::filesystem::create_directory(dir.file("VAZODE"));
        // getenv hands out a pointer into the environment, which the setenv below may invalidate,
        // so the value is copied first. The flag is kept apart from the text because a variable
        // set to nothing is not the same as one that is unset.
        if (const char* old = std::getenv("QOR_PATH")) saved = old, had = true;
        setenv("QOR_PATH", dir.path().c_str(), 1);
        old_hook = dlg_set_alert_hook(record_alert);
        g_alerts.clear();
        gui_build_config_dialog(&dlg, &dialog);
    }
    void TearDown() override {
        dlg_set_alert_hook(old_hook);
        if (had)
            setenv("QOR_PATH", saved.c_str(), 1);
        else
            unsetenv("QOR_PATH");
    }
    // Returns the full path of the file it wrote, so a table of cases can create its files while
    // it is being initialised.
    std::string file(const std::string& name, const std::string& text) {
        qor_test::write_file(dir.file(name), bytes_of(text));
        return dir.file(name);
    }
    // The lists are held as row numbers counted from 0, not as the values in the file. Memory=6 is
    // row 4 because the list starts at 2 Mb, Screen=2 is row 1, and Rom=1 and Rom=3 are rows 0 and
    // 1. Refresh is the same number in both.
    struct controls {
        int memory, screen, rom;
        bool sound;
        int refresh;
    };
    controls shown() const {
        return {dlg.memory_list->selection(), dlg.screen_list->selection(), dlg.rom_list->selection(),
                dlg.sound_box->selected(), dlg.refresh_list->selection()};
    }
    void set(controls c) {
        dlg.memory_list->set_selection(c.memory);
        dlg.screen_list->set_selection(c.screen);
        dlg.rom_list->set_selection(c.rom);
        dlg.sound_box->set_selected(c.sound);
        dlg.refresh_list->set_selection(c.refresh);
    }

    // Declared first and therefore destroyed last: the scratch folder outlives the dialog objects
    // below.
    qor_test::scratch_dir dir;
    config_dialog dlg;
    dlg_dialog dialog{100};
    std::string saved;
    bool had = false;
    dlg_alert_hook old_hook = nullptr;
};

TEST_F(GuiFiles, TheDialogHoldsItsObjectsAndTheKitsDefaults) {
    EXPECT_EQ(dialog.count(), 17 + 4 * 15);
    // These are the selections before any file is loaded. They are not the defaults for missing
    // keys: a file without keys gives ROM row 1, sound on and refresh row 3, as the load test
    // shows.
    controls c = shown();
    EXPECT_EQ(c.memory, 0);
    EXPECT_EQ(c.screen, 0);
    EXPECT_EQ(c.rom, 0);
    EXPECT_FALSE(c.sound);
    EXPECT_EQ(c.refresh, 0);
    // Rows 0 to 3 are s5d1, s5d2, s6d1 and s6d2, and rows 4 to 14 are smpt0 to smpt10. The row of
    // an smpt unit is therefore its number plus 4, which makes smpt10 row 14.
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) EXPECT_STREQ(dlg.key_label[r]->text(), gui_drive_key(r));
    EXPECT_STREQ(gui_drive_key(14), "smpt10");
}

TEST_F(GuiFiles, ParameterFilesLoadWithTheTablesRules) {
    struct load_case {
        const char* name;
        std::string text;
        controls want;
        std::vector<std::string> log;  // each line the log must hold
    };
    const std::string p = "    - Parameter file \"" + dir.file("P.VDK") + "\"";
    // An out-of-range value is logged and replaced by the key's default, while the other keys
    // still load. Rom=2 lies between two legal values and is refused too. Sound=5 counts as on.
    // 4294967300 is 2^32 + 4 and would pass as Memory=4 if cut to 32 bits. Of two Memory lines the
    // first counts, so 5 gives row 3.
    const std::vector<load_case> cases = {
        {"every value", "[Screen]\nMemory=6\nScreen=2\nRom=1\nRefresh=7\nSound=0\n", {4, 1, 0, false, 7}, {}},
        {"the upper ends", "[Screen]\nMemory=8\nScreen=3\nRom=3\nRefresh=8\nSound=1\n", {6, 2, 1, true, 8}, {}},
        {"keys missing", "[Screen]\n", {0, 0, 1, true, 3}, {}},
        {"out of range",
         "[Screen]\nMemory=12\nScreen=0\nRom=2\nRefresh=9\nSound=5\n",
         {0, 0, 1, true, 3},
         {p + ": Memory=12 out of range, 2 used\n", p + ": Screen=0 out of range, 1 used\n",
          p + ": Rom=2 out of range, 3 used\n", p + ": Refresh=9 out of range, 3 used\n"}},
        {"beyond int", "[Screen]\nMemory=4294967300\n", {0, 0, 1, true, 3},
         {p + ": Memory=4294967300 out of range, 2 used\n"}},
        {"twice and unclosed",
         "[Screen]\nMemory=5\nMemory=7\n[Drives\n",
         {3, 0, 1, true, 3},
         {p + ", line 3: Inifile: key given twice in one section, the first is used (Memory, first on line 2)\n",
          p + ", line 4: Inifile: '[' without ']', read as a comment ([Drives)\n"}},
    };
    // Before each load the controls are set to rows that all differ from the defaults for missing
    // keys. A load that skipped a missing key instead of applying its default would leave the old
    // row in view.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set({2, 2, 0, false, 1});
        // The same name is written anew for each case, so the log prefix built above fits them
        // all.
        const std::string path = file("P.VDK", c.text);
        bool loaded = false;
        std::string log = qor_test::capture_stdout([&] { loaded = gui_load_params(&dlg, path.c_str()); });
        EXPECT_TRUE(loaded);
        controls got = shown();
        EXPECT_EQ(got.memory, c.want.memory);
        EXPECT_EQ(got.screen, c.want.screen);
        EXPECT_EQ(got.rom, c.want.rom);
        EXPECT_EQ(got.sound, c.want.sound);
        EXPECT_EQ(got.refresh, c.want.refresh);
        // The expected lines are searched for one by one, so their order is not fixed. A case that
        // lists none must leave the log completely empty.
        for (const auto& line : c.log) EXPECT_NE(log.find(line), std::string::npos) << line << "in:\n" << log;
        if (c.log.empty()) {
            EXPECT_EQ(log, "");
        }
    }
    // Values out of range are a matter for the log alone. The load succeeds and raises no alert.
    EXPECT_TRUE(g_alerts.empty());
}

TEST_F(GuiFiles, DriveRowsComeFromTheDrivesSection) {
    // Row 5 is smpt1, which the file names only in a comment. The load has to empty this row,
    // since rows without a key must not keep the path of the file loaded before.
    std::strcpy(dlg.path[5], "/stale.po");
    // The slash, k_max_line - 8 letters and the seven characters of "smpt10=" add up to exactly
    // k_max_line, the longest line the reader takes. Its CR LF does not count.
    std::string longest = "/" + std::string(INIfile::k_max_line - 8, 'y');
    // Three entries must not arrive: s5d1 stands in the wrong section, smpt1 is behind a '#', and
    // SMPT2 has the wrong case. Of the s6d2 line the outer blanks and the CR go, but the blank
    // inside the path stays.
    const std::string path = file("P.VDK",
                                  "[Screen]\ns5d1=/screen.po\n[Drives]\r\n  s6d2 =  /disks/five inch.dsk  \r\n"
                                  "#smpt1=/commented.po\nsmpt0=/disks/hd.2mg\nSMPT2=/case.po\nsmpt10=" +
                                      longest + "\r\n");
    ASSERT_TRUE(gui_load_params(&dlg, path.c_str()));
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) {
        std::string want = r == 3 ? "/disks/five inch.dsk" : r == 4 ? "/disks/hd.2mg" : r == 14 ? longest : "";
        EXPECT_EQ(gui_get_drive_path(&dlg, r), want) << r;
        // EXPECT_EQ on C strings compares addresses and not characters, so the text field has to
        // show the row's own buffer.
        EXPECT_EQ(dlg.path_text[r]->text(), dlg.path[r]) << r;
    }
}

TEST_F(GuiFiles, AFileThatCannotBeReadLeavesTheControls) {
    std::string too_long = "[Drives]\nsmpt3=/" + std::string(1100, 'x') + "\n";
    // The reason is what gui_file_error() must give afterwards. The flag tells whether the log
    // gets a line as well: a missing file is reported through the return value and the reason
    // alone.
    struct bad_case {
        const char* name;
        std::string path;
        std::string reason;
        bool logged;
    };
    // The NUL case passes its length, 19, because a string built from the literal alone would end
    // at the NUL and lose the rest.
    const std::vector<bad_case> cases = {
        {"missing", dir.file("NONE.VDK"), "No such file or directory", false},
        {"a folder", dir.file("VAZODE"), "Is a directory", true},
        {"a value longer than a slot", file("LONG.VDK", too_long), "Inifile: line too long (line 2)", true},
        {"a NUL byte", file("NUL.VDK", std::string("[Screen]\nMemory=4\0\n", 19)), "Inifile: not a text file (line 2)",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set({3, 1, 1, true, 5});
        std::strcpy(dlg.path[2], "/kept.dsk");
        bool loaded = true;
        std::string log = qor_test::capture_stdout([&] { loaded = gui_load_params(&dlg, c.path.c_str()); });
        EXPECT_FALSE(loaded);
        EXPECT_EQ(gui_file_error(), c.reason);
        EXPECT_EQ(log, c.logged ? "    - Parameter file \"" + c.path + "\": " + c.reason + "\n" : "");
        controls got = shown();
        EXPECT_EQ(got.memory, 3);
        EXPECT_EQ(got.refresh, 5);
        EXPECT_TRUE(got.sound);
        EXPECT_STREQ(dlg.path[2], "/kept.dsk");
    }
}

TEST_F(GuiFiles, TheControlsGiveTheGetters) {
    set({4, 2, 1, true, 7});
    dlg.keyboard = 1;
    // The getters give what the last gui_read_controls stored, so it has to run after each change
    // of the controls and before the getters. Row 4 then gives 6 Mb, screen row 2 gives mode 3,
    // and ROM row 1 gives version 3.
    gui_read_controls(&dlg);
    EXPECT_EQ(gui_get_ram_mb(&dlg), 6);
    EXPECT_EQ(gui_get_screen_mode(&dlg), 3);
    EXPECT_EQ(gui_get_rom_version(&dlg), 3);
    EXPECT_EQ(gui_get_sound(&dlg), 1);
    EXPECT_EQ(dlg.refresh_index, 7);
    EXPECT_EQ(gui_get_refresh_frames(&dlg), 15);
    EXPECT_STREQ(gui_get_keymap_name(&dlg), "USA");
    set({0, 0, 0, false, 0});
    dlg.keyboard = 0;
    gui_read_controls(&dlg);
    EXPECT_EQ(gui_get_ram_mb(&dlg), 2);
    EXPECT_EQ(gui_get_rom_version(&dlg), 1);
    EXPECT_EQ(gui_get_sound(&dlg), 0);
    EXPECT_EQ(gui_get_refresh_frames(&dlg), 1);
    EXPECT_STREQ(gui_get_keymap_name(&dlg), "SWISS_FR");
    // The refresh index has no formula: it selects from these nine frame counts. atoi reads the
    // number at the start of the list's own text, which ties what the user sees to what the getter
    // returns.
    const int frames[] = {1, 2, 3, 4, 6, 8, 10, 15, 20};
    for (int i = 0; i < 9; i++) {
        dlg.refresh_list->set_selection(i);
        gui_read_controls(&dlg);
        EXPECT_EQ(gui_get_refresh_frames(&dlg), frames[i]) << i;
        EXPECT_EQ(std::atoi(gui_list_refresh(i, nullptr)), frames[i]) << i;
    }
    int n = 0;
    // The list functions follow Allegro's convention for list boxes: a negative index asks for the
    // number of rows through the pointer and returns null. With a real index the pointer may be
    // null.
    EXPECT_EQ(gui_list_memory(-1, &n), nullptr);
    EXPECT_EQ(n, 7);
    EXPECT_STREQ(gui_list_memory(6, nullptr), "8Mb");
    EXPECT_STREQ(gui_list_screen(2, nullptr), "800x600");
    EXPECT_STREQ(gui_list_rom(1, nullptr), "ROM03");
}

TEST_F(GuiFiles, SaveWritesANewFileInTheTablesOrder) {
    set({4, 1, 0, true, 7});
    std::strcpy(dlg.path[2], "/disks/a b.dsk");
    std::strcpy(dlg.path[14], "/disks/last.po");
    const std::string path = dir.file("VAZODE/MINE.VDK");
    ASSERT_TRUE(gui_save_params(&dlg, path.c_str()));
    // The save turns rows back into values by itself, without gui_read_controls: memory row 4
    // becomes 6, screen row 1 becomes 2 and ROM row 0 becomes 1. All fifteen drive keys are
    // written, with nothing after the '=' for an empty row.
    std::string want = "[Screen]\nMemory=6\nScreen=2\nRom=1\nRefresh=7\nSound=1\n[Drives]\n";
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) want += std::string(gui_drive_key(r)) + "=" + dlg.path[r] + "\n";
    EXPECT_EQ(text_of(qor_test::read_file(path)), want);
    EXPECT_TRUE(g_alerts.empty());

    // What was saved loads back.
    set({0, 0, 1, false, 0});
    // The controls and paths are wiped before loading, so what is found afterwards can only have
    // come from the file.
    for (auto& p : dlg.path) p[0] = 0;
    ASSERT_TRUE(gui_load_params(&dlg, path.c_str()));
    controls got = shown();
    EXPECT_EQ(got.memory, 4);
    EXPECT_EQ(got.screen, 1);
    EXPECT_EQ(got.rom, 0);
    EXPECT_TRUE(got.sound);
    EXPECT_EQ(got.refresh, 7);
    EXPECT_STREQ(dlg.path[2], "/disks/a b.dsk");
    EXPECT_STREQ(dlg.path[14], "/disks/last.po");
}

TEST_F(GuiFiles, SaveKeepsTheLinesAndOrderOfAnExistingFile) {
    // The sections stand in the opposite order to a new file, some keys are missing, and one line
    // has blanks around its '='. The save may change values and add keys, but it must not
    // rearrange what is there.
    const std::string path = file("VAZODE/OLD.VDK",
                                  "# my drives\n[Drives]\nsmpt0 = /old.po\n\n# the screen\n[Screen]\nSound=0\n"
                                  "Memory=3   ; three\n");
    set({1, 0, 1, true, 3});
    std::strcpy(dlg.path[4], "/new.po");
    ASSERT_TRUE(gui_save_params(&dlg, path.c_str()));
    std::string want = "# my drives\n[Drives]\nsmpt0 = /new.po\n";
    // The fourteen keys the section lacks go right after its last key, in row order, and so before
    // the blank line and the comment that belong to the next section.
    for (int r = 0; r < HOST_DRIVE_ROWS; r++)
        if (r != 4) want += std::string(gui_drive_key(r)) + "=\n";
    // Sound and Memory keep their places, and the missing keys follow in table order. A ';' after
    // a value starts no comment: "3   ; three" is the whole old value, so the new 3 replaces all
    // of it.
    want += "\n# the screen\n[Screen]\nSound=1\nMemory=3\nScreen=1\nRom=3\nRefresh=3\n";
    EXPECT_EQ(text_of(qor_test::read_file(path)), want);
}

TEST_F(GuiFiles, SaveLeavesAFileItCannotReadOrWriteAsItWas) {
    // The limit on line length holds for comments too. The whole file is then refused, because
    // writing it back with a line cut short would lose text.
    const std::string long_line = "[Screen]\nMemory=2\n# " + std::string(600, '-') + "\n";
    struct bad_case {
        const char* name;
        std::string path;
        std::string before;  // the file's bytes, none for a missing one
        std::string alert;
    };
    const std::vector<bad_case> cases = {
        {"a long line", file("VAZODE/LONG.VDK", long_line), long_line,
         "ERROR !|Inifile: line too long (line 3)|Unable to create the file !"},
        {"a NUL byte", file("VAZODE/NUL.VDK", std::string("a=1\0\n", 5)), std::string("a=1\0\n", 5),
         "ERROR !|Inifile: not a text file (line 1)|Unable to create the file !"},
        {"a folder", dir.file("VAZODE"), "", "ERROR !|Is a directory|Unable to create the file !"},
        {"its folder missing", dir.file("GONE/NEW.VDK"), "",
         "ERROR !|No such file or directory|Unable to create the file !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_alerts.clear();
        std::string log;
        bool saved_ok = true;
        log = qor_test::capture_stdout([&] { saved_ok = gui_save_params(&dlg, c.path.c_str()); });
        EXPECT_FALSE(saved_ok);
        ASSERT_EQ(g_alerts.size(), 1u);
        EXPECT_EQ(g_alerts[0], c.alert);
        EXPECT_NE(log.find("    - Parameter file \"" + c.path + "\" not written: "), std::string::npos) << log;
        // The folder and the missing file have no bytes to compare, which their empty entry stands
        // for.
        if (!c.before.empty()) {
            EXPECT_EQ(text_of(qor_test::read_file(c.path)), c.before);
        }
    }
    // A save does not create missing folders on the way to its file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("GONE")));
}

// Whichever call of the write-back fails, the file the alert calls unwritten
// stays so after the alert, though the failure has cleared by then; the next
// save writes it.
TEST_F(GuiFiles, ASaveToldAsFailedLeavesTheFileUntilTheNextSave) {
    struct call_case {
        const char* name;
        int call;
        int err;
    };
    // The steps stand in the order in which a save takes them. The error numbers differ between
    // some steps, so the text in the alert shows that the errno of the failed call is passed on.
    const call_case calls[] = {
        {"the temporary file's open", INIfile::k_call_open, ENOSPC},
        {"a write", INIfile::k_call_write, ENOSPC},
        {"fsync", INIfile::k_call_fsync, EIO},
        {"the temporary file's close", INIfile::k_call_close, EIO},
        {"the rename", INIfile::k_call_rename, EXDEV},
    };
    set({4, 1, 0, true, 7});
    std::strcpy(dlg.path[3], "/disks/b.dsk");
    std::string params = "# mine\n[Screen]\nMemory=6\nScreen=2\nRom=1\nRefresh=7\nSound=1\n[Drives]\n";
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) params += std::string(gui_drive_key(r)) + "=" + dlg.path[r] + "\n";
    const int usa[2] = {1, 0};
    // Both savers go through the same checks. They differ in the file, its text before and after,
    // the last line of the alert and the wording in the log, so the save itself is held as a
    // callable.
    struct file_case {
        const char* name;
        std::string path, before, after, alert_end, log_what;
        std::function<bool()> save;
    };
    const std::string vdk = dir.file("VAZODE/DEFAULT.VDK");
    const std::string config = dir.file("VAZODE/CONFIG.INI");
    const std::vector<file_case> files = {
        {"Save", vdk, "# mine\n[Screen]\nMemory=3\n", params, "Unable to create the file !", "Parameter file",
         [&] { return gui_save_params(&dlg, vdk.c_str()); }},
        {"System Configuration", config, "; mine\n[Configuration]\nKeyboard=0\nVesaAF=0\n",
         "; mine\n[Configuration]\nKeyboard=1\nVesaAF=0\n", "Unable to save the configuration !",
         "Configuration file", [&] { return gui_save_system_config(usa); }},
    };
    for (const auto& f : files) {
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.name);
            // Both files are removed and one is written anew, so the folder holds exactly one name
            // when each of the ten runs starts. The directory check below counts on that.
            std::filesystem::remove(vdk);
            std::filesystem::remove(config);
            qor_test::write_file(f.path, bytes_of(f.before));
            g_alerts.clear();
            // The failure is armed for one call only. That is why the second save further down
            // goes through without anything being reset.
            INIfile::failNextCall(c.call, c.err);
            bool saved_ok = true;
            std::string log = qor_test::capture_stdout([&] { saved_ok = f.save(); });
            EXPECT_FALSE(saved_ok);
            ASSERT_EQ(g_alerts.size(), 1u);
            EXPECT_EQ(g_alerts[0], std::string("ERROR !|") + std::strerror(c.err) + "|" + f.alert_end);
            EXPECT_EQ(log, "    - " + f.log_what + " \"" + f.path + "\" not written: " + std::strerror(c.err) + "\n");
            // Read after the save function has returned, when its INIfile object has been closed.
            // A close that quietly tried again would show here as changed text.
            EXPECT_EQ(text_of(qor_test::read_file(f.path)), f.before);
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(dir.file("VAZODE")))
                names.push_back(e.path().string());
            // The temporary file must be gone as well, whichever step failed.
            EXPECT_EQ(names, std::vector<std::string>{f.path});

            EXPECT_TRUE(f.save());
            EXPECT_EQ(text_of(qor_test::read_file(f.path)), f.after);
            // Still the one alert from the failed save: a save that succeeds raises none.
            EXPECT_EQ(g_alerts.size(), 1u);
        }
    }
}

TEST_F(GuiFiles, ARowPathTheFileCannotHoldIsNotSaved) {
    const std::string before = "[Screen]\nMemory=3\n";
    const std::string path = file("VAZODE/ROWS.VDK", before);
    struct row_case {
        int row;
        std::string value;
        const char* why;
    };
    // None of these would read back as it was. A line end would split the entry in two, and outer
    // blanks are trimmed on reading. The last path has HOST_ARG_LEN characters, which the argument
    // list takes, but with its key it is too long for a line of the file.
    const std::vector<row_case> cases = {
        {2, "/disks/two\nlines.dsk", "Drive s6d1: its path holds a line end"},
        {5, "/disks/blank.po ", "Drive smpt1: its path begins or ends with a blank"},
        {14, " /disks/blank.po", "Drive smpt10: its path begins or ends with a blank"},
        {6, "/" + std::string(HOST_ARG_LEN - 1, 'z'), "Drive smpt2: its path is too long for a line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_alerts.clear();
        // All rows are emptied first, so each case has a single bad row and the alert must name
        // that one.
        for (auto& p : dlg.path) p[0] = 0;
        std::snprintf(dlg.path[c.row], sizeof dlg.path[c.row], "%s", c.value.c_str());
        bool saved_ok = true;
        qor_test::capture_stdout([&] { saved_ok = gui_save_params(&dlg, path.c_str()); });
        EXPECT_FALSE(saved_ok);
        ASSERT_EQ(g_alerts.size(), 1u);
        EXPECT_EQ(g_alerts[0], std::string("ERROR !|") + c.why + "|Unable to save the file !");
        // The rows are checked before anything is written. Otherwise Memory=3 would already have
        // been replaced by the value of the controls.
        EXPECT_EQ(text_of(qor_test::read_file(path)), before);
    }
}

TEST_F(GuiFiles, TheConfigurationFileGivesKeyboardAndVesaAF) {
    struct config_case {
        const char* name;
        const char* text;  // null: no file
        int keyboard, vesa_af;
        const char* log;
    };
    const std::string p = "    - Configuration file \"" + dir.file("VAZODE/CONFIG.INI") + "\"";
    // A missing file is normal and gives keyboard 0 and VesaAF 0 without a log line. A bad
    // Keyboard falls back to 0 and does not stop VesaAF from being read, as the -1 case shows.
    const std::vector<config_case> cases = {
        {"no file", nullptr, 0, 0, ""},
        {"USA", "[Configuration]\nKeyboard=1\nVesaAF=1\n", 1, 1, ""},
        {"keys missing", "[Configuration]\n", 0, 0, ""},
        {"keyboard 7", "[Configuration]\nKeyboard=7\n", 0, 0, ": Keyboard=7 out of range, 0 used\n"},
        {"keyboard -1", "[Configuration]\nKeyboard=-1\nVesaAF=1\n", 0, 1, ": Keyboard=-1 out of range, 0 used\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("VAZODE/CONFIG.INI"));
        if (c.text) file("VAZODE/CONFIG.INI", c.text);
        // 9 is no expected result, so a field that the load fails to set is noticed.
        dlg.keyboard = dlg.vesa_af = 9;
        std::string log = qor_test::capture_stdout([&] { gui_load_system_config(&dlg); });
        EXPECT_EQ(dlg.keyboard, c.keyboard);
        EXPECT_EQ(dlg.vesa_af, c.vesa_af);
        EXPECT_EQ(log, c.log[0] ? p + c.log : "");
        EXPECT_STREQ(gui_get_keymap_name(&dlg), c.keyboard == 1 ? "USA" : "SWISS_FR");
    }
}

TEST_F(GuiFiles, OkOfTheSystemConfigurationWritesItsFile) {
    // The first number is the keyboard, the second is VesaAF.
    const int settings[2] = {1, 0};
    ASSERT_TRUE(gui_save_system_config(settings));
    EXPECT_EQ(text_of(qor_test::read_file(dir.file("VAZODE/CONFIG.INI"))), "[Configuration]\nKeyboard=1\nVesaAF=0\n");
    // A file of its own keeps its lines.
    file("VAZODE/CONFIG.INI", "; mine\n[Configuration]\nVesaAF=1\n[Other]\nx=1\n");
    const int usa_vesa[2] = {1, 1};
    ASSERT_TRUE(gui_save_system_config(usa_vesa));
    // VesaAF keeps its line, and the missing Keyboard goes after the last key of its section,
    // ahead of [Other].
    EXPECT_EQ(text_of(qor_test::read_file(dir.file("VAZODE/CONFIG.INI"))),
              "; mine\n[Configuration]\nVesaAF=1\nKeyboard=1\n[Other]\nx=1\n");
    EXPECT_TRUE(g_alerts.empty());

    std::filesystem::remove_all(dir.file("VAZODE"));
    std::string log = qor_test::capture_stdout([&] { EXPECT_FALSE(gui_save_system_config(settings)); });
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(g_alerts[0], "ERROR !|No such file or directory|Unable to save the configuration !");
    EXPECT_EQ(log, "    - Configuration file \"" + dir.file("VAZODE/CONFIG.INI") +
                       "\" not written: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("VAZODE")));
}

}  // namespace
