// The configuration dialogs and their files: the start screen with its
// parameter files (VDK) and the System Configuration dialog with
// VAZODE/CONFIG.INI. Every file is opened, used and closed within one
// operation; a file that exists is only ever rewritten whole by the INI
// library, never replaced because it could not be read.
#include "host/gui.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/inifile.h"

// --- the button classes -----------------------------------------------------

class clsConfigButton : public dlg_button {
public:
    // The owner is kept as a plain pointer and is not deleted here, so the config_dialog must
    // outlive the button. Passing false for exit keeps the main dialog open after the click.
    explicit clsConfigButton(config_dialog* owner) : dlg_button("Configure", 0, false), owner_(owner) {}
    int click() override;

private:
    config_dialog* owner_;
};

// Works on the dialog's own parameter path buffer, not a copy: the file selector edits it in
// place, so the path chosen here is also where the Save button starts. The buffer must hold
// k_path_size bytes, since click() passes that size to the selector.
class clsLoadParamsButton : public dlg_button {
public:
    clsLoadParamsButton(char* params_path, config_dialog* owner)
        : dlg_button("Load", 0, false), params_path_(params_path), owner_(owner) {}
    int click() override;

private:
    char* params_path_;
    config_dialog* owner_;
};

// Shares its path buffer with the Load button, under the same size rule. What it writes comes from
// the owner: the controls as they stand at the click and the paths of the drive rows.
class clsSaveParamsButton : public dlg_button {
public:
    clsSaveParamsButton(char* params_path, config_dialog* owner)
        : dlg_button("Save", 0, false), params_path_(params_path), owner_(owner) {}
    int click() override;

private:
    char* params_path_;
    config_dialog* owner_;
};

// Picks the image of one drive row. The buttons are made before their row is wired up, so the
// pointers start null and bind() has to run before a click, which uses them unchecked.
class clsFileSelectButton : public dlg_button {
public:
    clsFileSelectButton() : dlg_button("S", 0, false) {}
    // path is the row's own buffer, while image_dir is one buffer common to all rows, so a choice
    // in one row sets the folder the next row's selector opens in. Both must hold k_path_size
    // bytes.
    void bind(char* path, char* image_dir, dlg_text* path_text) {
        path_ = path;
        image_dir_ = image_dir;
        path_text_ = path_text;
    }
    int click() override;

private:
    char* path_ = nullptr;
    char* image_dir_ = nullptr;
    dlg_text* path_text_ = nullptr;
};

// Empties one drive row. Like the select button it needs bind() before its first click; it clears
// the path in memory and does not touch the image file.
class clsFileRemoveButton : public dlg_button {
public:
    clsFileRemoveButton() : dlg_button("X", 0, false) {}
    void bind(char* path, dlg_text* path_text) {
        path_ = path;
        path_text_ = path_text;
    }
    int click() override;

private:
    char* path_ = nullptr;
    dlg_text* path_text_ = nullptr;
};

namespace {

// Size of every path buffer here: HOST_ARG_LEN characters plus the terminating zero. copy_path()
// and the file selector both rely on it.
constexpr size_t k_path_size = HOST_ARG_LEN + 1;

// The position gives the value: entry i stands for i + 2 megabytes, so "4Mb" is index 2. Loading
// subtracts 2 and gui_read_controls() adds it back; a new entry has to keep this step.
const char* const k_memory[] = {"2Mb", "3Mb", "4Mb", "5Mb", "6Mb", "7Mb", "8Mb"};
const char* const k_screen[] = {"640x400", "640x480", "800x600"};
const char* const k_rom[] = {"ROM01", "ROM03"};
// Must stay parallel to k_refresh_frames, as the list shows this table and the getter reads the
// other. Parameter files store the index, not the frame count: Refresh=3 means 4 frames.
const char* const k_refresh[] = {"1", "2", "3", "4", "6", "8", "10", "15", "20"};
const int k_refresh_frames[] = {1, 2, 3, 4, 6, 8, 10, 15, 20};
const char* const k_keyboards[] = {"Swiss French", "USA"};
// Parallel to k_keyboards: the index chosen in the list is stored as Keyboard and picks the name
// here.
const char* const k_keymaps[] = {"SWISS_FR", "USA"};
const char* const k_languages[] = {"English"};
// These strings serve twice, as the labels of the rows and as the keys in the "Drives" section.
// Changing one makes existing parameter files lose that row's path.
const char* const k_drive_keys[HOST_DRIVE_ROWS] = {"s5d1",  "s5d2",  "s6d1",  "s6d2",  "smpt0",
                                                   "smpt1", "smpt2", "smpt3", "smpt4", "smpt5",
                                                   "smpt6", "smpt7", "smpt8", "smpt9", "smpt10"};
// Row offsets, to which gui_add_drive_row() adds the top margin. Steps are mostly 18 pixels, with
// wider ones of 22 and 24 after the second and fourth rows to set the groups apart.
const int k_row_y[HOST_DRIVE_ROWS] = {16, 34, 56, 74, 98, 116, 134, 152, 170, 188, 206, 224, 242, 260, 278};

const char k_config_file[] = "VAZODE/CONFIG.INI";
const char k_default_params[] = "VAZODE/DEFAULT.VDK";
// With several extensions the selector does not complete a name typed without one, unlike the
// single "VDK" of the parameter files.
const char k_image_filter[] = "2MG;HDV;DC;DSK;DO;PO;2IP";

// The palette entries of the colour scheme, and readable colours for them:
// Allegro's desktop palette only repeats its sixteen colours up there.
const int k_scheme[dlg_role_count] = {0, 235, 236, 237, 238, 239, 240, 241};
// In the order of dlg_role, like k_scheme; entry i here is the colour put at palette index
// k_scheme[i]. Components run from 0 to 63, as Allegro's palettes do.
const RGB k_scheme_rgb[dlg_role_count] = {
    {0, 0, 0, 0},     // text
    {44, 48, 54, 0},  // screen
    {58, 58, 58, 0},  // face
    {63, 63, 63, 0},  // light edge
    {30, 30, 30, 0},  // dark edge
    {8, 16, 40, 0},   // selection
    {63, 63, 63, 0},  // selected text
    {38, 38, 38, 0},  // disabled
};

// Holds the reason of the latest file failure only, so it must be used before another file
// operation fails. The Load button reads it through gui_file_error() after gui_load_params()
// returns false.
char g_file_error[256];

// Serves all the list getters. The table's length is taken from its type, so adding a string to a
// table also updates the count the list sees.
template <size_t N>
const char* list_entry(const char* const (&entries)[N], int index, int* count) {
    // A negative index is the request for the count. An index past the end gives null instead of
    // reading beyond the table.
    if (index < 0) {
        if (count) *count = int(N);
        return nullptr;
    }
    return index < int(N) ? entries[index] : nullptr;
}

// The target must have k_path_size bytes. A longer source is cut without notice, so callers that
// take paths from a file check the length first.
void copy_path(char* to, const char* from) { std::snprintf(to, k_path_size, "%s", from); }

// Why the INI library failed, for an alert's middle line and the log.
void note_ini_error(const INIfile& ini) {
    // A system error comes first, as its text says most. Otherwise a positive line number marks
    // trouble at a place in the file, and the number is added to the library's message.
    if (ini.getErrno() != 0)
        std::snprintf(g_file_error, sizeof g_file_error, "%s", std::strerror(ini.getErrno()));
    else if (ini.getErrorLine() > 0)
        std::snprintf(g_file_error, sizeof g_file_error, "%s (line %d)", ini.getLastError(), ini.getErrorLine());
    else
        std::snprintf(g_file_error, sizeof g_file_error, "%s", ini.getLastError());
}

// Warnings do not stop the load or save. A positive first_line means the name was already met on
// an earlier line, and then both lines are given.
void log_warnings(const char* what, const char* path, const INIfile& ini) {
    for (int i = 0; i < ini.warningCount(); i++) {
        const INIfile::Warning* w = ini.getWarning(i);
        if (w->first_line > 0)
            std::printf("    - %s \"%s\", line %d: %s (%s, first on line %d)\n", what, path, w->line,
                        INIfile::warningText(w->kind), w->name, w->first_line);
        else
            std::printf("    - %s \"%s\", line %d: %s (%s)\n", what, path, w->line, INIfile::warningText(w->kind),
                        w->name);
    }
}

// Opens an existing file for reading; false, with the reason noted (and
// logged unless the file is just missing), when it cannot be read.
bool open_existing(INIfile* ini, const char* what, const char* path) {
    // Opening with false never creates the file, so merely reading the settings leaves the disk as
    // it was.
    if (ini->open(path, false)) {
        log_warnings(what, path, *ini);
        return true;
    }
    note_ini_error(*ini);
    // A missing file is an ordinary case, such as a first start without a default parameter file,
    // so only other errors reach the log. The reason is noted either way for a caller that wants
    // to show it.
    if (ini->getErrno() != ENOENT) std::printf("    - %s \"%s\": %s\n", what, path, g_file_error);
    return false;
}

// A value of the table or its default; a value outside the table is logged.
int read_ranged(INIfile* ini, const char* path, const char* key, int low, int high, int fallback) {
    // Asking for the text with a null default tells an absent key, which takes the fallback
    // silently, from a present but unusable one, which is logged. Memory=12 with limits 2 to 8,
    // for example, is logged and gives 2.
    const char* text = ini->getString("Screen", key, nullptr);
    if (!text) return fallback;
    int value = ini->getInt("Screen", key, fallback);
    if (value >= low && value <= high) return value;
    std::printf("    - Parameter file \"%s\": %s=%s out of range, %d used\n", path, key, text, fallback);
    return fallback;
}

bool has_line_end(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// What the INI library writes back as itself in a line of its own.
const char* unsavable_reason(const char* key, const char* value) {
    // An empty path can be saved and stands for an empty row; the n > 0 test also keeps value[n -
    // 1] from reading before the string.
    size_t n = std::strlen(value);
    if (has_line_end(value)) return "its path holds a line end";
    if (n > 0 && (is_blank(value[0]) || is_blank(value[n - 1]))) return "its path begins or ends with a blank";
    // Counts the key, the equals sign and the value: for "smpt10" that is 6 + 1 + n characters
    // against the library's line limit.
    if (std::strlen(key) + 1 + n > size_t(INIfile::k_max_line)) return "its path is too long for a line";
    return nullptr;
}

void refuse_long_choice() {
    char line[64];
    std::snprintf(line, sizeof line, "The path has more than %d characters", int(HOST_ARG_LEN));
    dlg_alert("ERROR !", line, "Unable to use the file !", "OK", nullptr, 0, 0);
}

// Writes the file; on failure the alert and a log line, the dialog open.
bool flush_or_alert(INIfile* ini, const char* what, const char* path, const char* last_line) {
    // Setting values only changes the INI object in memory; the disk is written here. After a
    // failure the caller just returns false, as the user has already been told.
    if (ini->flush()) return true;
    note_ini_error(*ini);
    std::printf("    - %s \"%s\" not written: %s\n", what, path, g_file_error);
    dlg_alert("ERROR !", g_file_error, last_line, "OK", nullptr, 0, 0);
    return false;
}

}  // namespace

// --- lists and keys -----------------------------------------------------------

const char* gui_list_memory(int index, int* count) { return list_entry(k_memory, index, count); }
const char* gui_list_screen(int index, int* count) { return list_entry(k_screen, index, count); }
const char* gui_list_rom(int index, int* count) { return list_entry(k_rom, index, count); }
const char* gui_list_refresh(int index, int* count) { return list_entry(k_refresh, index, count); }
const char* gui_list_keyboard(int index, int* count) { return list_entry(k_keyboards, index, count); }
const char* gui_list_language(int index, int* count) { return list_entry(k_languages, index, count); }
const char* gui_drive_key(int row) { return row >= 0 && row < HOST_DRIVE_ROWS ? k_drive_keys[row] : ""; }
const char* gui_file_error() { return g_file_error; }

// --- config_dialog --------------------------------------------------------------

config_dialog::config_dialog() {
    // The row objects are made once and belong to the config_dialog, unlike the lists and buttons
    // that a dlg_dialog makes and deletes itself.
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) {
        path_text[r] = new dlg_text("");
        select[r] = new clsFileSelectButton;
        remove[r] = new clsFileRemoveButton;
        key_label[r] = new dlg_text("");
    }
}

// Any dlg_dialog these objects were added to must be gone by now, because its destructor still
// hands them back their own entries.
config_dialog::~config_dialog() {
    for (int r = HOST_DRIVE_ROWS - 1; r >= 0; r--) {
        delete key_label[r];
        delete remove[r];
        delete select[r];
        delete path_text[r];
    }
}

// --- the main dialog ------------------------------------------------------------

void gui_add_drive_row(config_dialog* dlg, dlg_dialog* dialog, const char* key, int row, int y) {
    // The label keeps pointing at the caller's text, so key must outlive it; the strings of
    // k_drive_keys do.
    dlg->key_label[row]->set_text(key);
    dlg->path_text[row]->set_text("");
    dlg->select[row]->bind(dlg->path[row], dlg->image_dir, dlg->path_text[row]);
    dlg->remove[row]->bind(dlg->path[row], dlg->path_text[row]);
    // Uses add() and not make(), so the dialog does not delete the row objects. Label and path sit
    // 2 pixels below the buttons' top, which centres their 8 pixel text on the 12 pixel boxes; the
    // path ends at 92 + 548 = 640, the right edge.
    dialog->add(dlg->key_label[row], 8, y + 104, 32, 8);
    dialog->add(dlg->select[row], 58, y + 102, 12, 12);
    dialog->add(dlg->remove[row], 74, y + 102, 12, 12);
    dialog->add(dlg->path_text[row], 92, y + 104, 548, 8);
}

// Creates the controls and stores pointers to those whose state is read later. These belong to d,
// so they may be used only while d exists. Returns the Ok button, or null when d had no room for
// it.
dlg_object* gui_build_config_dialog(config_dialog* dlg, dlg_dialog* d) {
    // Comes first because the dialog manager draws objects in the order they were added; later on
    // it would wipe out what is already drawn.
    d->make<dlg_clear>(0, 0, -1, -1);
    d->make<dlg_ctext>(320, 8, 640, 8, "QOR-DOS 0.50.5");
    d->make<dlg_text>(8, 32, 48, 8, "Memory");
    dlg->memory_list = d->make<dlg_droplist>(72, 32, 48, 8, gui_list_memory, 7);
    d->make<dlg_text>(212, 32, 48, 8, "Screen");
    dlg->screen_list = d->make<dlg_droplist>(268, 32, 80, 8, gui_list_screen, 3);
    d->make<dlg_text>(440, 32, 48, 8, "ROM");
    dlg->rom_list = d->make<dlg_droplist>(480, 32, 80, 8, gui_list_rom, 2);
    dlg->sound_box = d->make<dlg_check>(8, 54, 72, 8, "Sound");
    d->make<dlg_text>(212, 54, 48, 8, "Refresh");
    dlg->refresh_list = d->make<dlg_droplist>(276, 54, 72, 8, gui_list_refresh, 9);
    d->make<dlg_text>(8, 104, 500, 8, "QOR Image diskettes and hard drives");
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) gui_add_drive_row(dlg, d, k_drive_keys[r], r, k_row_y[r]);
    d->make<clsLoadParamsButton>(24, 440, 80, 32, dlg->params_path, dlg);
    d->make<clsSaveParamsButton>(152, 440, 80, 32, dlg->params_path, dlg);
    d->make<clsConfigButton>(280, 440, 80, 32, dlg);
    dlg_object* ok = d->make<dlg_button>(408, 440, 80, 32, "Ok", 'O', true);
    d->make<dlg_button>(536, 440, 80, 32, "Cancel", 'C', true);
    return ok;
}

bool gui_run_config_dialog(config_dialog* dlg) {
    // The main dialog takes 12 fixed objects, 4 for each drive row and 5 buttons, 77 with fifteen
    // rows. Raise the capacity when adding more than fit, as make() then returns null.
    dlg_dialog dialog(100);
    dlg_object* ok = gui_build_config_dialog(dlg, &dialog);

    // The controls must exist before the files are loaded, since loading puts the values straight
    // into them. Rows are emptied first so that a missing parameter file leaves them blank.
    copy_path(dlg->image_dir, host_data_path(""));
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) {
        dlg->path[r][0] = 0;
        dlg->path_text[r]->set_text(dlg->path[r]);
    }
    copy_path(dlg->params_path, host_data_path(k_default_params));
    gui_load_params(dlg, dlg->params_path);
    gui_load_system_config(dlg);

    PALETTE palette;
    // Changes a copy, so Allegro's own desktop_palette stays intact for other users. Only the
    // eight scheme entries differ from it.
    std::memcpy(palette, desktop_palette, sizeof palette);
    for (int i = 0; i < dlg_role_count; i++) palette[k_scheme[i]] = k_scheme_rgb[i];
    set_palette(palette);
    dlg_set_colors(k_scheme);

    // A close request left from an earlier box would act as Escape at once, so it is cleared
    // before the dialog runs.
    dlg_clear_close_request();
    dlg_watch_close_button();
    dlg_object* closer = dialog.run(nullptr);
    // Must come before the function returns, because the local dialog deletes the lists. The
    // values are read after Cancel and Escape too; only the result tells the caller how the dialog
    // ended.
    gui_read_controls(dlg);
    // Escape makes run() return null, so without the first test a missing Ok button would compare
    // equal to it and count as accepted.
    return ok && closer == ok;
}

void gui_read_controls(config_dialog* dlg) {
    // memory_list stands for all five controls, which are built together. Without a dialog the
    // stored values are left alone.
    if (!dlg->memory_list) return;
    // Turns list positions into values: selection 2 gives 4 megabytes, screen entry 0 gives mode
    // 1, and the ROM list gives 1 or 3. The refresh rate stays an index. gui_load_params() does
    // the reverse, so both must change together.
    dlg->ram_mb = dlg->memory_list->selection() + 2;
    dlg->screen_mode = dlg->screen_list->selection() + 1;
    dlg->rom_version = dlg->rom_list->selection() == 0 ? 1 : 3;
    dlg->sound = dlg->sound_box->selected() ? 1 : 0;
    dlg->refresh_index = dlg->refresh_list->selection();
}

int gui_get_ram_mb(const config_dialog* dlg) { return dlg->ram_mb; }
int gui_get_screen_mode(const config_dialog* dlg) { return dlg->screen_mode; }
int gui_get_rom_version(const config_dialog* dlg) { return dlg->rom_version; }
int gui_get_sound(const config_dialog* dlg) { return dlg->sound; }
int gui_get_vesa_af(const config_dialog* dlg) { return dlg->vesa_af; }

int gui_get_refresh_frames(const config_dialog* dlg) {
    int i = dlg->refresh_index;
    // An index outside the table falls back to entry 3, which is 4 frames, the same default that
    // gui_load_params() uses.
    return k_refresh_frames[i >= 0 && i < 9 ? i : 3];
}

const char* gui_get_keymap_name(const config_dialog* dlg) { return k_keymaps[dlg->keyboard == 1 ? 1 : 0]; }

const char* gui_get_drive_path(const config_dialog* dlg, int row) {
    return row >= 0 && row < HOST_DRIVE_ROWS ? dlg->path[row] : "";
}

// --- parameter files ------------------------------------------------------------

bool gui_load_params(config_dialog* dlg, const char* path) {
    INIfile ini;
    // Returns before anything in the dialog is changed, so a file that cannot be opened leaves the
    // present settings and paths standing. No alert is shown here; the Load button adds its own.
    if (!open_existing(&ini, "Parameter file", path)) return false;
    int memory = read_ranged(&ini, path, "Memory", 2, 8, 2);
    int screen_mode = read_ranged(&ini, path, "Screen", 1, 3, 1);
    // Not done with read_ranged(), because 2 lies between the two valid values. Whatever is not 1
    // selects ROM03 below.
    int rom = ini.getInt("Screen", "Rom", 3);
    if (rom != 1 && rom != 3)
        std::printf("    - Parameter file \"%s\": Rom=%s out of range, 3 used\n", path,
                    ini.getString("Screen", "Rom", ""));
    int sound = ini.getInt("Screen", "Sound", 1);
    int refresh = read_ranged(&ini, path, "Refresh", 0, 8, 3);
    // The drive paths are loaded even when no controls have been built, so the path logic works
    // without a dialog.
    if (dlg->memory_list) {
        dlg->memory_list->set_selection(memory - 2);
        dlg->screen_list->set_selection(screen_mode - 1);
        dlg->rom_list->set_selection(rom == 1 ? 0 : 1);
        dlg->sound_box->set_selected(sound != 0);
        dlg->refresh_list->set_selection(refresh);
    }
    // Every row is set, also those absent from the file, so paths of the previously loaded file do
    // not linger. One overlong path empties its own row and the load goes on.
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) {
        const char* value = ini.getString("Drives", k_drive_keys[r], "");
        if (std::strlen(value) > HOST_ARG_LEN) {
            // A cut path would name another file.
            std::printf("    - Parameter file \"%s\": %s of %zu characters refused (at most %d)\n", path,
                        k_drive_keys[r], std::strlen(value), int(HOST_ARG_LEN));
            char line[64];
            std::snprintf(line, sizeof line, "Drive %s: path longer than %d", k_drive_keys[r], int(HOST_ARG_LEN));
            dlg_alert("ERROR !", line, "characters: the row is left empty", "OK", nullptr, 0, 0);
            value = "";
        }
        copy_path(dlg->path[r], value);
        dlg->path_text[r]->set_text(dlg->path[r]);
    }
    return true;
}

bool gui_save_params(config_dialog* dlg, const char* path) {
    // All rows are checked before the file is opened, so a path that cannot be written leaves the
    // file as it was. The first bad row ends the save.
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) {
        const char* why = unsavable_reason(k_drive_keys[r], dlg->path[r]);
        if (!why) continue;
        char line[96];
        std::snprintf(line, sizeof line, "Drive %s: %s", k_drive_keys[r], why);
        std::printf("    - Parameter file \"%s\" not written: %s\n", path, line);
        dlg_alert("ERROR !", line, "Unable to save the file !", "OK", nullptr, 0, 0);
        return false;
    }
    INIfile ini;
    // Only a missing file is made anew: one that cannot be read stays.
    if (!ini.open(path, true)) {
        note_ini_error(ini);
        std::printf("    - Parameter file \"%s\" not written: %s\n", path, g_file_error);
        dlg_alert("ERROR !", g_file_error, "Unable to create the file !", "OK", nullptr, 0, 0);
        return false;
    }
    log_warnings("Parameter file", path, ini);
    // Takes the values from the controls as they stand now, so changes not yet confirmed with Ok
    // are saved as well.
    gui_read_controls(dlg);
    ini.setInt("Screen", "Memory", dlg->ram_mb);
    ini.setInt("Screen", "Screen", dlg->screen_mode);
    ini.setInt("Screen", "Rom", dlg->rom_version);
    ini.setInt("Screen", "Refresh", dlg->refresh_index);
    ini.setInt("Screen", "Sound", dlg->sound);
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) {
        // A refused row does not stop the others; the result then depends only on whether the file
        // could be written.
        if (ini.setString("Drives", k_drive_keys[r], dlg->path[r])) continue;
        // A line of the file's own layout that leaves no room for the path:
        // the row keeps its old value.
        char line[96];
        std::snprintf(line, sizeof line, "Drive %s: %s", k_drive_keys[r], "its path does not fit its line");
        std::printf("    - Parameter file \"%s\": %s\n", path, line);
        dlg_alert("ERROR !", line, "The row is not saved !", "OK", nullptr, 0, 0);
    }
    return flush_or_alert(&ini, "Parameter file", path, "Unable to create the file !");
}

// --- System Configuration -----------------------------------------------------

void gui_load_system_config(config_dialog* dlg) {
    // Defaults go in first, so a missing or unreadable file gives keyboard 0 and VESA/AF off, not
    // the values of an earlier load.
    dlg->keyboard = 0;
    dlg->vesa_af = 0;
    const char* path = host_data_path(k_config_file);
    INIfile ini;
    if (!open_existing(&ini, "Configuration file", path)) return;
    int keyboard = ini.getInt("Configuration", "Keyboard", 0);
    if (keyboard != 0 && keyboard != 1) {
        std::printf("    - Configuration file \"%s\": Keyboard=%s out of range, 0 used\n", path,
                    ini.getString("Configuration", "Keyboard", ""));
        keyboard = 0;
    }
    dlg->keyboard = keyboard;
    dlg->vesa_af = ini.getInt("Configuration", "VesaAF", 0);
}

// settings[0] is the keyboard index and settings[1] the VESA/AF flag, the order used by the dialog
// and the Configure button. A missing file is created; one that exists but cannot be opened is
// reported and left alone.
bool gui_save_system_config(const int settings[2]) {
    char path[k_path_size];
    copy_path(path, host_data_path(k_config_file));
    INIfile ini;
    if (!ini.open(path, true)) {
        note_ini_error(ini);
        std::printf("    - Configuration file \"%s\" not written: %s\n", path, g_file_error);
        dlg_alert("ERROR !", g_file_error, "Unable to save the configuration !", "OK", nullptr, 0, 0);
        return false;
    }
    log_warnings("Configuration file", path, ini);
    ini.setInt("Configuration", "Keyboard", settings[0]);
    ini.setInt("Configuration", "VesaAF", settings[1]);
    return flush_or_alert(&ini, "Configuration file", path, "Unable to save the configuration !");
}

// settings changes only when Ok closes the dialog, and is changed before the file is written.
// False therefore means either cancelled or not saved, and in the second case settings already has
// the new values.
bool gui_system_config_dialog(int settings[2]) {
    // Nine objects are made against room for fifty, so make() does not run out; the chained
    // set_background() calls depend on that, as they do not test for null.
    dlg_dialog d(50);
    d.make<dlg_shadow_box>(160, 140, 320, 200);
    d.make<dlg_ctext>(320, 144, 320, 8, "System Configuration")->set_background(dlg_c_face);
    d.make<dlg_text>(170, 160, 140, 8, "IIGS Keyboard")->set_background(dlg_c_face);
    dlg_list* keyboards = d.make<dlg_list>(170, 170, 140, 120, gui_list_keyboard);
    keyboards->set_selection(settings[0]);
    d.make<dlg_text>(330, 160, 140, 8, "Language")->set_background(dlg_c_face);
    // The pointer is not kept, because the language chosen is neither stored nor returned.
    d.make<dlg_list>(330, 170, 140, 120, gui_list_language);
    // Linux has no VBE/AF driver: the choice is shown and kept for the DOS
    // program that may share the file.
    dlg_check* vesa = d.make<dlg_check>(170, 300, 140, 8, "VESA/AF Mode (DOS only)");
    vesa->set_background(dlg_c_face);
    vesa->set_selected(settings[1] != 0);
    // Disabling stops the user from changing the box but keeps its selected state, so the flag
    // read after Ok is the one passed in, reduced to 0 or 1.
    vesa->set_disabled(true);
    dlg_object* ok = d.make<dlg_button>(200, 316, 80, 16, "Ok", 'O', true);
    d.make<dlg_button>(360, 316, 80, 16, "Cancel", 'C', true);
    if (!ok || d.run(nullptr) != ok) return false;
    settings[1] = vesa->selected() ? 1 : 0;
    settings[0] = keyboards->selection();
    return gui_save_system_config(settings);
}

// --- the clicks -----------------------------------------------------------------

int clsConfigButton::click() {
    // Works on a copy and takes it back whatever the result. After Cancel that changes nothing;
    // after a failed write the new settings still hold in memory.
    int settings[2] = {owner_->keyboard, owner_->vesa_af};
    gui_system_config_dialog(settings);
    owner_->keyboard = settings[0];
    owner_->vesa_af = settings[1];
    // The inner dialog has drawn over the main one, so everything has to be drawn again. The other
    // buttons return this for the same reason or to show a changed path.
    return D_REDRAW;
}

int clsLoadParamsButton::click() {
    char saved[k_path_size];
    // The selector edits the path in place, so the old one is kept and put back unless a file was
    // chosen. After a choice the new path stays, even if loading it fails.
    copy_path(saved, params_path_);
    dlg_file_result r = dlg_file_select("Load a parameter file", params_path_, k_path_size, "VDK");
    if (r == dlg_file_chosen) {
        if (!gui_load_params(owner_, params_path_))
            dlg_alert("ERROR !", gui_file_error(), "Unable to open the file !", "OK", nullptr, 0, 0);
    } else {
        if (r == dlg_file_too_long) refuse_long_choice();
        copy_path(params_path_, saved);
    }
    return D_REDRAW;
}

int clsSaveParamsButton::click() {
    char saved[k_path_size];
    copy_path(saved, params_path_);
    dlg_file_result r = dlg_file_select("Save a parameter file", params_path_, k_path_size, "VDK");
    if (r == dlg_file_chosen) {
        // The result is not needed, because gui_save_params() has shown an alert for each failure
        // itself.
        gui_save_params(owner_, params_path_);
    } else {
        if (r == dlg_file_too_long) refuse_long_choice();
        copy_path(params_path_, saved);
    }
    return D_REDRAW;
}

int clsFileSelectButton::click() {
    char saved[k_path_size];
    // The shared folder buffer doubles as the selector's path and holds a full file name after a
    // choice, hence the copy to restore it from.
    copy_path(saved, image_dir_);
    dlg_file_result r = dlg_file_select("QOR Image File", image_dir_, k_path_size, k_image_filter);
    if (r != dlg_file_chosen) {
        if (r == dlg_file_too_long) refuse_long_choice();
        copy_path(image_dir_, saved);
        return D_REDRAW;
    }
    // The row takes the full name before the folder buffer is cut. Choosing "/disks/a.2mg" leaves
    // that in the row and "/disks/" in the buffer, where the next selector starts.
    copy_path(path_, image_dir_);
    char* slash = std::strrchr(image_dir_, '/');
    if (slash) slash[1] = 0;
    path_text_->set_text(path_);
    return D_REDRAW;
}

int clsFileRemoveButton::click() {
    // An empty string is how an unused row is represented throughout, in the getter as well as in
    // the saved file.
    path_[0] = 0;
    path_text_->set_text(path_);
    return D_REDRAW;
}
