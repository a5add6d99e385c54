// Stand-in for the configuration dialog: the choices of a first start with
// no parameter file (first list entries, sound off, no drives, keyboard 0).
#include "host/gui.h"

#include <cstdio>
#include <cstring>

#include "host/host.h"

static const int refresh_frames[9] = {1, 2, 3, 4, 6, 8, 10, 15, 20};
static const char* const keymap_names[2] = {"SWISS_FR", "USA"};

config_dialog::config_dialog()
    : ram_mb(2), screen_mode(1), rom_version(1), sound(0), refresh_index(0), image_dir(),
      params_path(), keyboard(0), vesa_af(0), path() {}

config_dialog::~config_dialog() {}

bool gui_run_config_dialog(config_dialog* dlg) {
    // The dialog finds its files in the data directory, so a missing
    // QOR_PATH ends the start here as it will with the real dialog.
    std::snprintf(dlg->image_dir, sizeof dlg->image_dir, "%s", host_data_path(""));
    std::snprintf(dlg->params_path, sizeof dlg->params_path, "%s", host_data_path("VAZODE/DEFAULT.VDK"));
    for (auto& p : dlg->path) p[0] = 0;
    return true;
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
    if (row < 0 || row >= 15) return "";
    return dlg->path[row];
}
