// Stand-in for the configuration dialog: the choices of a first start with
// no parameter file (first list entries, keyboard 0), and the sound choice
// and drive rows that the dialog loads from the default parameter file.
#include "host/gui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "host/host.h"

static const int refresh_frames[9] = {1, 2, 3, 4, 6, 8, 10, 15, 20};
static const char* const keymap_names[2] = {"SWISS_FR", "USA"};
static const char* const drive_keys[HOST_DRIVE_ROWS] = {
    "s5d1",  "s5d2",  "s6d1",  "s6d2",  "smpt0", "smpt1", "smpt2", "smpt3",
    "smpt4", "smpt5", "smpt6", "smpt7", "smpt8", "smpt9", "smpt10"};

static std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

config_dialog::config_dialog()
    : ram_mb(2), screen_mode(1), rom_version(1), sound(0), refresh_index(0), image_dir(),
      params_path(), keyboard(0), vesa_af(0), path() {}

config_dialog::~config_dialog() {}

bool gui_run_config_dialog(config_dialog* dlg) {
    // The dialog finds its files in the data directory, so a missing
    // QOR_PATH ends the start here as it will with the real dialog.
    std::snprintf(dlg->image_dir, sizeof dlg->image_dir, "%s", host_data_path(""));
    std::snprintf(dlg->params_path, sizeof dlg->params_path, "%s", host_data_path("VAZODE/DEFAULT.VDK"));
    gui_load_sound(dlg, dlg->params_path);
    gui_load_drive_rows(dlg, dlg->params_path);
    return true;
}

// Only the few rules of the parameter-file format that the stand-in needs
// (a '#' comment, "[name]" headers, key=value trimmed): calls `row` with
// every key and value of the section in file order. False when the file
// cannot be opened. The dialog proper reads the file with the INI library.
static bool read_section(const char* path, const char* wanted,
                         const std::function<void(const std::string&, const std::string&)>& row) {
    std::ifstream in(path);
    if (!in) return false;
    std::string section, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            size_t close = line.find(']');
            if (!line.empty() && line[0] == '[' && close != std::string::npos) section = line.substr(1, close - 1);
            continue;
        }
        if (section == wanted) row(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
    }
    return true;
}

void gui_load_sound(config_dialog* dlg, const char* path) {
    dlg->sound = 1;
    bool seen = false;
    read_section(path, "Screen", [&](const std::string& key, const std::string& value) {
        if (key != "Sound" || seen) return;
        seen = true;
        dlg->sound = std::strtol(value.c_str(), nullptr, 0) != 0;
    });
}

// The first of two equal keys counts.
bool gui_load_drive_rows(config_dialog* dlg, const char* path) {
    for (auto& p : dlg->path) p[0] = 0;
    bool seen[HOST_DRIVE_ROWS] = {};
    return read_section(path, "Drives", [&](const std::string& key, const std::string& value) {
        for (int row = 0; row < HOST_DRIVE_ROWS; row++) {
            if (key != drive_keys[row] || seen[row]) continue;
            seen[row] = true;
            // A cut path would name some other file.
            if (value.size() > HOST_ARG_LEN)
                std::printf("    - Drive %s in \"%s\": path of %zu characters refused (at most %d)\n",
                            drive_keys[row], path, value.size(), int(HOST_ARG_LEN));
            else
                std::memcpy(dlg->path[row], value.c_str(), value.size() + 1);
        }
    });
}

int gui_get_ram_mb(const config_dialog* dlg) { return dlg->ram_mb; }
int gui_get_screen_mode(const config_dialog* dlg) { return dlg->screen_mode; }
int gui_get_rom_version(const config_dialog* dlg) { return dlg->rom_version; }
int gui_get_sound(const config_dialog* dlg) { return dlg->sound; }
int gui_get_vesa_af(const config_dialog* dlg) { return dlg->vesa_af; }

int gui_get_refresh_frames(const config_dialog* dlg) {
    int i = dlg->refresh_index;
    return refresh_frames[i >= 0 && i < 9 ? i : 0];
}

const char* gui_get_keymap_name(const config_dialog* dlg) {
    // A keyboard index from a configuration file may be anything.
    int k = dlg->keyboard;
    return keymap_names[k == 1 ? 1 : 0];
}

const char* gui_get_drive_path(const config_dialog* dlg, int row) {
    if (row < 0 || row >= HOST_DRIVE_ROWS) return "";
    return dlg->path[row];
}
