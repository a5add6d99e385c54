// The configuration dialog's object and the getters that main reads after
// Ok. This stand-in has no screen of its own: it is left with Ok at once,
// holding the choices the dialog shows when no parameter file exists.
#pragma once

struct config_dialog {
    config_dialog();
    ~config_dialog();

    int ram_mb;
    int screen_mode;
    int rom_version;
    int sound;
    int refresh_index;
    char image_dir[81];
    char params_path[81];
    int keyboard;
    int vesa_af;
    char path[15][81];
};

bool gui_run_config_dialog(config_dialog* dlg);
int gui_get_ram_mb(const config_dialog* dlg);
int gui_get_screen_mode(const config_dialog* dlg);
int gui_get_rom_version(const config_dialog* dlg);
int gui_get_sound(const config_dialog* dlg);
int gui_get_vesa_af(const config_dialog* dlg);
int gui_get_refresh_frames(const config_dialog* dlg);
const char* gui_get_keymap_name(const config_dialog* dlg);
// The image path of drive row 0-14; empty when the row has none.
const char* gui_get_drive_path(const config_dialog* dlg, int row);
