// The configuration dialog's object and the getters that main reads after
// Ok. This stand-in has no screen of its own: it is left with Ok at once,
// holding the choices the dialog shows when no parameter file exists, and
// the sound choice and drive rows of the default parameter file as the
// dialog loads them.
#pragma once
#include "host/host.h"

struct config_dialog {
    config_dialog();
    ~config_dialog();

    int ram_mb;
    int screen_mode;
    int rom_version;
    int sound;
    int refresh_index;
    char image_dir[HOST_ARG_LEN + 1];
    char params_path[HOST_ARG_LEN + 1];
    int keyboard;
    int vesa_af;
    char path[HOST_DRIVE_ROWS][HOST_ARG_LEN + 1];
};

bool gui_run_config_dialog(config_dialog* dlg);
// Fills the drive rows from section Drives of the parameter file at path
// (s5d1, s5d2, s6d1, s6d2, smpt0 .. smpt10); rows without a key stay empty,
// a value too long for a row is refused with a log line. False when the
// file cannot be opened (every row then empty).
bool gui_load_drive_rows(config_dialog* dlg, const char* path);
// Sets sound from key Sound of section Screen of the parameter file at path
// (a number, as strtol reads it: non-zero on); on when the file or the key
// is missing, the core's own default.
void gui_load_sound(config_dialog* dlg, const char* path);
int gui_get_ram_mb(const config_dialog* dlg);
int gui_get_screen_mode(const config_dialog* dlg);
int gui_get_rom_version(const config_dialog* dlg);
int gui_get_sound(const config_dialog* dlg);
int gui_get_vesa_af(const config_dialog* dlg);
int gui_get_refresh_frames(const config_dialog* dlg);
const char* gui_get_keymap_name(const config_dialog* dlg);
// The image path of drive row 0-14; empty when the row has none.
const char* gui_get_drive_path(const config_dialog* dlg, int row);
