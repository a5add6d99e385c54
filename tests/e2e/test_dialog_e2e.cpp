// The configuration dialogs of the real program, driven with the pointer
// and the keys: the choices reach the machine, parameter files and
// CONFIG.INI are written exactly, a failed save is told, and the texts sit
// where they belong.
#include <gtest/gtest.h>

#include <allegro.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

using qor_test::qor_run;
using qor_test::rgb_image;

constexpr uint32_t k_ink = 0x000000;  // the scheme's text colour

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A text as Allegro's font draws it: which pixels of its box are ink.
struct glyphs {
    int w = 0, h = 0;
    std::vector<bool> on;
};

glyphs render(const std::string& text) {
    static const bool ready = install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
    glyphs g;
    if (!ready) return g;
    g.w = text_length(font, text.c_str());
    g.h = text_height(font);
    BITMAP* b = create_bitmap_ex(8, g.w, g.h);
    clear_to_color(b, 0);
    textout_ex(b, font, text.c_str(), 0, 0, 1, -1);
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++) g.on.push_back(getpixel(b, x, y) == 1);
    destroy_bitmap(b);
    return g;
}

// The text's ink, and only its ink, at (x, y) of the screenshot.
bool text_at(const rgb_image& s, const glyphs& g, int x, int y) {
    if (g.w == 0 || x < 0 || y < 0 || x + g.w > s.width || y + g.h > s.height) return false;
    for (int j = 0; j < g.h; j++)
        for (int i = 0; i < g.w; i++)
            if ((s.at(x + i, y + j) == k_ink) != g.on[size_t(j * g.w + i)]) return false;
    return true;
}

bool find_text(const rgb_image& s, const std::string& text) {
    glyphs g = render(text);
    for (int y = 0; y + g.h <= s.height; y++)
        for (int x = 0; x + g.w <= s.width; x++)
            if (text_at(s, g, x, y)) return true;
    return false;
}

// The cleared screen's colour differs at (x, y): a box covers it.
bool covered(const rgb_image& s, int x, int y) { return s.at(x, y) != s.at(2, 2); }

// Places of the dialogs' objects (x, y, w, h from the dialog's layout).
constexpr int k_memory_x = 72 + 20, k_memory_y = 32 + 4;
constexpr int k_screen_x = 268 + 40, k_screen_y = 32 + 4;
constexpr int k_rom_x = 480 + 40, k_rom_y = 32 + 4;
constexpr int k_sound_x = 8 + 12, k_sound_y = 54 + 4;
// The "S" and "X" buttons of a row: (58 and 74, row y + 102, 12, 12).
constexpr int k_select_x = 58 + 6, k_remove_x = 74 + 6;
constexpr int k_row_y[15] = {16, 34, 56, 74, 98, 116, 134, 152, 170, 188, 206, 224, 242, 260, 278};
int row_select_y(int row) { return k_row_y[row] + 102 + 6; }
constexpr int k_load_x = 24 + 40, k_load_y = 440 + 16;
constexpr int k_save_x = 152 + 40, k_save_y = 440 + 16;
constexpr int k_configure_x = 280 + 40, k_configure_y = 440 + 16;
// Inside the System Configuration dialog's Cancel button.
constexpr int k_sysconf_x = 360 + 40, k_sysconf_y = 316 + 8;
// Inside the file selector's list (560x400 in the middle of the screen).
constexpr int k_selector_x = 320, k_selector_y = 300;
// The keyboard list at (170, 170, 140, 120): rows of 8 pixels from y + 2;
// right of every entry's text.
constexpr int k_keyboard_row_x = 300;
int keyboard_row_y(int row) { return 170 + 2 + row * 8 + 4; }

bool usa_selected(const rgb_image& s) {
    return s.at(k_keyboard_row_x, keyboard_row_y(1)) != s.at(k_keyboard_row_x, 170 + 100);
}

bool wait_covered(qor_run& q, int x, int y, bool on) {
    return q.wait_screen([&](const rgb_image& s) { return covered(s, x, y) == on; });
}

// Clicks until the screen shows the click's effect: a host too busy to
// look at the buttons while one was held misses the click.
bool click_until(qor_run& q, int x, int y, const std::function<bool(const rgb_image&)>& done,
                 rgb_image* last = nullptr) {
    for (int attempt = 0; attempt < 4; attempt++) {
        if (!q.click(x, y, 1, 150)) return false;
        if (q.wait_screen(done, 5000, last)) return true;
        if (!q.running()) return false;
    }
    return false;
}

// Clicks until a box covers (cx, cy).
bool click_opens(qor_run& q, int x, int y, int cx, int cy, rgb_image* last = nullptr) {
    return click_until(q, x, y, [&](const rgb_image& s) { return covered(s, cx, cy); }, last);
}

// The Sound box (8x8 after its label) shows its cross.
bool sound_checked(const rgb_image& s) { return s.at(55, 57) == k_ink; }

// USA, the keyboard list's second row, is filled as the selection.
bool usa_selected(const rgb_image& s);

bool keys(qor_run& q, const std::string& name, int times) {
    for (int i = 0; i < times; i++)
        if (!q.key(name)) return false;
    return true;
}

}  // namespace

TEST(DialogRun, TheChosenSettingsAreSavedAndStartTheMachine) {
    qor_run q;
    // Only the chosen ROM and keyboard map are there: the machine starts
    // only with those.
    q.add_file("QOR03.ROM", qor_test::firmware("spin_rom_rom03.bin"));
    std::filesystem::remove(q.data_dir() + "/VAZODE/KEYBOARD/SWISS_FR.KEY");
    ASSERT_TRUE(std::filesystem::exists(q.data_dir() + "/VAZODE/KEYBOARD/USA.KEY"));
    q.add_file("disks/boot.dsk", std::vector<uint8_t>(143360, 0));
    const std::string image = q.data_dir() + "/disks/boot.dsk";
    q.add_file("disks/hd.po", std::vector<uint8_t>(8 * 512, 0));
    const std::string unit = q.data_dir() + "/disks/hd.po";
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.wait_dialog()) << q.error();

    // Memory: the list opens on 2Mb; four down is 6Mb. ROM: one down is
    // ROM03. Screen: two down is 800x600.
    ASSERT_TRUE(click_opens(q, k_memory_x, k_memory_y, k_memory_x, k_memory_y + 30)) << q.error();
    ASSERT_TRUE(keys(q, "Down", 4) && q.key("Return")) << q.error();
    ASSERT_TRUE(click_opens(q, k_rom_x, k_rom_y, k_rom_x, k_rom_y + 14)) << q.error();
    ASSERT_TRUE(q.key("Down") && q.key("Return")) << q.error();
    ASSERT_TRUE(click_opens(q, k_screen_x, k_screen_y, k_screen_x, k_screen_y + 10)) << q.error();
    ASSERT_TRUE(keys(q, "Down", 2) && q.key("Return")) << q.error();
    ASSERT_TRUE(click_until(q, k_sound_x, k_sound_y, sound_checked)) << q.error();

    // Configure: USA.
    ASSERT_TRUE(click_opens(q, k_configure_x, k_configure_y, k_sysconf_x, k_sysconf_y)) << q.error();
    ASSERT_TRUE(click_until(q, 200, keyboard_row_y(1), usa_selected) && q.key("o")) << q.error();
    ASSERT_TRUE(wait_covered(q, k_sysconf_x, k_sysconf_y, false)) << q.error();

    // "S" of s6d1: the selector starts in the data directory.
    ASSERT_TRUE(click_opens(q, k_select_x, row_select_y(2), k_selector_x, k_selector_y)) << q.error();
    ASSERT_TRUE(q.type("disks/boot.dsk") && q.key("Return")) << q.error();
    ASSERT_TRUE(wait_covered(q, k_selector_x, k_selector_y, false)) << q.error();
    // The next "S" starts in that image's folder.
    ASSERT_TRUE(click_opens(q, k_select_x, row_select_y(4), k_selector_x, k_selector_y)) << q.error();
    ASSERT_TRUE(q.type("hd.po") && q.key("Return")) << q.error();
    ASSERT_TRUE(wait_covered(q, k_selector_x, k_selector_y, false)) << q.error();

    // Save: DEFAULT.VDK becomes MINE, whose extension the selector adds.
    ASSERT_TRUE(click_opens(q, k_save_x, k_save_y, k_selector_x, k_selector_y)) << q.error();
    ASSERT_TRUE(keys(q, "BackSpace", int(std::string("DEFAULT.VDK").size()))) << q.error();
    ASSERT_TRUE(q.type("MINE") && q.key("Return")) << q.error();
    ASSERT_TRUE(wait_covered(q, k_selector_x, k_selector_y, false)) << q.error();

    std::string want = "[Screen]\nMemory=6\nScreen=3\nRom=3\nRefresh=0\nSound=1\n[Drives]\ns5d1=\ns5d2=\ns6d1=" +
                       image + "\ns6d2=\n";
    want += "smpt0=" + unit + "\n";
    for (int n = 1; n <= 10; n++) want += "smpt" + std::to_string(n) + "=\n";
    EXPECT_EQ(text_of(qor_test::read_file(q.data_dir() + "/VAZODE/MINE.VDK")), want);
    EXPECT_FALSE(std::filesystem::exists(q.data_dir() + "/VAZODE/DEFAULT.VDK"));

    ASSERT_TRUE(q.key("o")) << q.error();
    ASSERT_TRUE(q.wait_for_log("\n*** EMULATOR IS RUNNING ***\n")) << q.error() << "\n" << q.log();
    const std::string log = q.log();
    EXPECT_NE(log.find("\n    - Allocating 6 MB for fast RAM: Done\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n    - ROM 03 emulation mode\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n    - Reading keyboard map : Done\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n    - Loading S6, D1 from \"" + image + "\": "), std::string::npos) << log;
    EXPECT_NE(log.find("\n    - Loading SmartPort device 0 from \"" + unit + "\": Done\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("SOUND OUTPUT DISABLED."), std::string::npos) << log;
    EXPECT_NE(log.find("\n    - Passing to windowed mode 800x600x256 : Passed\n"), std::string::npos) << log;
    rgb_image shot;
    ASSERT_TRUE(q.find_window() && q.screenshot(&shot)) << q.error();
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 600);
    q.send_signal(SIGTERM);
    qor_test::qor_exit end = q.wait_exit();
    EXPECT_TRUE(end.exited && end.status == 0) << end.log;
}

TEST(DialogRun, TheSystemConfigurationKeepsTheKeyboardInConfigIni) {
    const std::string usa = "[Configuration]\nKeyboard=1\nVesaAF=0\n";
    {
        qor_run q;
        ASSERT_TRUE(q.start()) << q.error();
        ASSERT_TRUE(q.wait_dialog()) << q.error();
        ASSERT_TRUE(click_opens(q, k_configure_x, k_configure_y, k_sysconf_x, k_sysconf_y)) << q.error();
        ASSERT_TRUE(click_until(q, 200, keyboard_row_y(1), usa_selected)) << q.error();
        ASSERT_TRUE(q.key("o")) << q.error();
        ASSERT_TRUE(wait_covered(q, k_sysconf_x, k_sysconf_y, false)) << q.error();
        EXPECT_EQ(text_of(qor_test::read_file(q.data_dir() + "/VAZODE/CONFIG.INI")), usa);
        ASSERT_TRUE(q.key("Escape")) << q.error();
        qor_test::qor_exit end = q.wait_exit();
        EXPECT_TRUE(end.exited && end.status == 0) << end.log;
        EXPECT_NE(end.log.find("\nAborted by user\n"), std::string::npos) << end.log;
        EXPECT_FALSE(std::filesystem::exists(q.data_dir() + "/VAZODE/DEFAULT.VDK"));
    }
    // The next start shows USA selected; Cancel there and Escape in the
    // main dialog write nothing.
    qor_run q;
    q.add_file("VAZODE/CONFIG.INI", bytes_of(usa));
    const std::string config = q.data_dir() + "/VAZODE/CONFIG.INI";
    const auto written = std::filesystem::last_write_time(config);
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.wait_dialog()) << q.error();
    rgb_image shot;
    ASSERT_TRUE(click_opens(q, k_configure_x, k_configure_y, k_sysconf_x, k_sysconf_y, &shot)) << q.error();
    const uint32_t list_face = shot.at(k_keyboard_row_x, 170 + 100);
    EXPECT_EQ(shot.at(k_keyboard_row_x, keyboard_row_y(0)), list_face) << "Swiss French is not selected";
    EXPECT_NE(shot.at(k_keyboard_row_x, keyboard_row_y(1)), list_face) << "USA is selected";
    ASSERT_TRUE(q.key("c")) << q.error();
    ASSERT_TRUE(wait_covered(q, k_sysconf_x, k_sysconf_y, false)) << q.error();
    ASSERT_TRUE(q.key("Escape")) << q.error();
    qor_test::qor_exit end = q.wait_exit();
    EXPECT_TRUE(end.exited && end.status == 0) << end.log;
    EXPECT_NE(end.log.find("\nAborted by user\n"), std::string::npos) << end.log;
    EXPECT_EQ(text_of(qor_test::read_file(config)), usa);
    EXPECT_EQ(std::filesystem::last_write_time(config), written);
    EXPECT_FALSE(std::filesystem::exists(q.data_dir() + "/VAZODE/DEFAULT.VDK"));
}

TEST(DialogRun, ASaveThatFailsShowsItsAlertAndTheDialogStays) {
    qor_run q;
    std::filesystem::remove_all(q.data_dir() + "/VAZODE");
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.wait_dialog()) << q.error();
    ASSERT_TRUE(click_opens(q, k_save_x, k_save_y, k_selector_x, k_selector_y)) << q.error();
    ASSERT_TRUE(q.key("Return")) << q.error();
    rgb_image shot;
    ASSERT_TRUE(q.wait_screen(
        [](const rgb_image& s) {
            return find_text(s, "No such file or directory") && find_text(s, "Unable to create the file !");
        },
        20000, &shot))
        << q.error();
    EXPECT_TRUE(find_text(shot, "ERROR !"));
    ASSERT_TRUE(q.key("Return")) << q.error();
    ASSERT_TRUE(q.wait_screen([](const rgb_image& s) { return !find_text(s, "ERROR !"); }, 20000, &shot))
        << q.error();
    EXPECT_TRUE(find_text(shot, "QOR-DOS 0.50.5")) << "the dialog is gone";
    EXPECT_TRUE(q.running());
    EXPECT_NE(q.log().find("/VAZODE/DEFAULT.VDK\" not written: No such file or directory\n"), std::string::npos)
        << q.log();
    EXPECT_FALSE(std::filesystem::exists(q.data_dir() + "/VAZODE"));

    // Load of a file that is not there: its own alert, the dialog stays.
    ASSERT_TRUE(click_opens(q, k_load_x, k_load_y, k_selector_x, k_selector_y)) << q.error();
    ASSERT_TRUE(q.key("Return")) << q.error();
    ASSERT_TRUE(q.wait_screen(
        [](const rgb_image& s) {
            return find_text(s, "No such file or directory") && find_text(s, "Unable to open the file !");
        },
        20000, &shot))
        << q.error();
    ASSERT_TRUE(q.key("Return")) << q.error();
    ASSERT_TRUE(q.wait_screen([](const rgb_image& s) { return !find_text(s, "ERROR !"); }, 20000, &shot))
        << q.error();
    EXPECT_TRUE(find_text(shot, "QOR-DOS 0.50.5")) << "the dialog is gone";
    ASSERT_TRUE(q.key("Escape")) << q.error();
    qor_test::qor_exit end = q.wait_exit();
    EXPECT_TRUE(end.exited && end.status == 0) << end.log;
}

// A save on a full disk is told as failed. The disk has room again before
// the alert is closed: the file must stay as the alert said, until the next
// save writes it.
TEST(DialogRun, AFileToldAsNotWrittenStaysUntilTheNextSave) {
    // Ten times what the log holds: only the rewritten file reaches the limit.
    std::string comments;
    for (int i = 0; i < 10; i++) comments += "# " + std::string(400, '-') + "\n";
    std::string drives = "[Drives]\n";
    for (const char* key : {"s5d1", "s5d2", "s6d1", "s6d2"}) drives += std::string(key) + "=\n";
    for (int n = 0; n <= 10; n++) drives += "smpt" + std::to_string(n) + "=\n";
    struct save_case {
        const char* name;
        std::string file, before, after;
        int x, y, cover_x, cover_y;  // the button and a point of the box it opens
        const char* key;             // the key that saves in that box
        const char* alert_end;
    };
    const save_case cases[] = {
        {"Save", "VAZODE/DEFAULT.VDK", comments + "[Screen]\nMemory=2\n",
         comments + "[Screen]\nMemory=2\nScreen=1\nRom=3\nRefresh=3\nSound=1\n" + drives, k_save_x, k_save_y,
         k_selector_x, k_selector_y, "Return", "Unable to create the file !"},
        {"System Configuration", "VAZODE/CONFIG.INI", comments + "[Configuration]\nKeyboard=0\n",
         comments + "[Configuration]\nKeyboard=0\nVesaAF=0\n", k_configure_x, k_configure_y, k_sysconf_x,
         k_sysconf_y, "o", "Unable to save the configuration !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qor_run q;
        q.add_file(c.file, bytes_of(c.before));
        const std::string path = q.data_dir() + "/" + c.file;
        q.limit_file_size(long(c.before.size()) + 4);
        ASSERT_TRUE(q.start()) << q.error();
        ASSERT_TRUE(q.wait_dialog()) << q.error();
        ASSERT_TRUE(click_opens(q, c.x, c.y, c.cover_x, c.cover_y)) << q.error();
        ASSERT_TRUE(q.key(c.key)) << q.error();
        ASSERT_TRUE(q.wait_screen([&](const rgb_image& s) {
            return find_text(s, "File too large") && find_text(s, c.alert_end);
        })) << q.error();
        ASSERT_TRUE(q.lift_file_size_limit()) << q.error();
        ASSERT_TRUE(q.key("Return")) << q.error();
        ASSERT_TRUE(q.wait_screen([](const rgb_image& s) {
            return !find_text(s, "ERROR !") && find_text(s, "QOR-DOS 0.50.5");
        })) << q.error();
        std::string now = text_of(qor_test::read_file(path));
        EXPECT_TRUE(now == c.before) << now.substr(std::min(now.size(), comments.size()));
        EXPECT_NE(q.log().find(path + "\" not written: File too large\n"), std::string::npos) << q.log();

        ASSERT_TRUE(click_opens(q, c.x, c.y, c.cover_x, c.cover_y)) << q.error();
        ASSERT_TRUE(q.key(c.key)) << q.error();
        ASSERT_TRUE(wait_covered(q, c.cover_x, c.cover_y, false)) << q.error();
        now = text_of(qor_test::read_file(path));
        EXPECT_TRUE(now == c.after) << now.substr(std::min(now.size(), comments.size()));
        ASSERT_TRUE(q.key("Escape")) << q.error();
        qor_test::qor_exit end = q.wait_exit();
        EXPECT_TRUE(end.exited && end.status == 0) << end.log;
    }
}

TEST(DialogRun, TheTextsSitAtTheirPlaces) {
    qor_run q;
    const std::string image = "/some/where/disk.dsk";
    q.add_file("VAZODE/DEFAULT.VDK", bytes_of("[Drives]\ns6d1=" + image + "\n"));
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.wait_dialog()) << q.error();
    rgb_image shot;
    ASSERT_TRUE(q.screenshot(&shot)) << q.error();
    struct place {
        std::string text;
        int x, y;
    };
    const glyphs title = render("QOR-DOS 0.50.5");
    std::vector<place> places = {
        {"QOR-DOS 0.50.5", 320 - title.w / 2, 8},
        {"Memory", 8, 32},
        {"Screen", 212, 32},
        {"ROM", 440, 32},
        {"Refresh", 212, 54},
        {"QOR Image diskettes and hard drives", 8, 104},
        {image, 92, 56 + 104},
        // The lists show their selections whole, the ROM list's too, which
        // starts inside its label's box.
        {"2Mb", 72, 32},
        {"640x400", 268, 32},
        {"ROM03", 480, 32},
    };
    const char* keys_of_rows[15] = {"s5d1",  "s5d2",  "s6d1",  "s6d2",  "smpt0", "smpt1", "smpt2", "smpt3",
                                    "smpt4", "smpt5", "smpt6", "smpt7", "smpt8", "smpt9", "smpt10"};
    for (int r = 0; r < 15; r++) places.push_back({keys_of_rows[r], 8, k_row_y[r] + 104});
    for (const auto& p : places) {
        SCOPED_TRACE(p.text);
        EXPECT_TRUE(text_at(shot, render(p.text), p.x, p.y));
    }

    // The pointer, shown once the dialog is drawn, leaves no mark where
    // the window put it first (its middle) when it moves away.
    ASSERT_TRUE(q.move_pointer(100, 300)) << q.error();
    ASSERT_TRUE(q.wait_screen(
        [](const rgb_image& s) {
            for (int y = 200; y < 300; y++)
                for (int x = 280; x < 380; x++)
                    if (s.at(x, y) == k_ink) return false;
            return true;
        },
        5000))
        << q.error();

    // "X" empties the row: no ink is left where its path was.
    const glyphs path = render(image);
    ASSERT_TRUE(click_until(q, k_remove_x, row_select_y(2), [&](const rgb_image& s) { return !text_at(s, path, 92, 56 + 104); },
                            &shot))
        << q.error();
    for (int y = 160; y < 168; y++)
        for (int x = 92; x < 640; x++) EXPECT_NE(shot.at(x, y), k_ink) << x << "," << y;
    ASSERT_TRUE(q.key("Escape")) << q.error();
    EXPECT_EQ(q.wait_exit().status, 0);
}

// The window's close button is Cancel, whatever box is open.
TEST(DialogRun, TheCloseButtonEndsTheStartAsCancel) {
    struct close_case {
        const char* name;
        int x, y;               // what is clicked first (0: nothing)
        int cover_x, cover_y;  // a point the box opened covers
    };
    const close_case cases[] = {
        {"main dialog", 0, 0, 0, 0},
        {"System Configuration", k_configure_x, k_configure_y, k_sysconf_x, k_sysconf_y},
        {"file selector", k_save_x, k_save_y, k_selector_x, k_selector_y},
        {"drop-down list", k_memory_x, k_memory_y, k_memory_x, k_memory_y + 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qor_run q;
        q.add_file("QOR01.ROM", qor_test::firmware("quit_rom_rom01.bin"));
        ASSERT_TRUE(q.start()) << q.error();
        ASSERT_TRUE(q.wait_dialog()) << q.error();
        if (c.x) {
            ASSERT_TRUE(click_opens(q, c.x, c.y, c.cover_x, c.cover_y)) << q.error();
        }
        ASSERT_TRUE(q.press_close_button()) << q.error();
        qor_test::qor_exit end = q.wait_exit();
        EXPECT_TRUE(end.exited && end.status == 0) << end.log;
        EXPECT_NE(end.log.find("\nAborted by user\n"), std::string::npos) << end.log;
        EXPECT_EQ(end.log.find("QOR Version"), std::string::npos) << end.log;
        EXPECT_FALSE(std::filesystem::exists(q.data_dir() + "/VAZODE/CONFIG.INI"));
        EXPECT_FALSE(std::filesystem::exists(q.data_dir() + "/VAZODE/DEFAULT.VDK"));
    }
}
