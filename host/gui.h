// The configuration dialogs: the start screen (memory, screen, ROM, sound,
// refresh, fifteen disk-image rows, parameter files) whose getters main
// reads after Ok, and the System Configuration dialog with CONFIG.INI.
#pragma once
#include "host/dlgkit.h"
#include "host/host.h"

class clsFileSelectButton;
class clsFileRemoveButton;

struct config_dialog {
    config_dialog();
    ~config_dialog();
    config_dialog(const config_dialog&) = delete;
    config_dialog& operator=(const config_dialog&) = delete;

    // The controls of the running dialog (null while none is built).
    dlg_droplist* memory_list = nullptr;
    dlg_droplist* screen_list = nullptr;
    dlg_droplist* rom_list = nullptr;
    dlg_check* sound_box = nullptr;
    dlg_droplist* refresh_list = nullptr;

    // Valid after gui_read_controls.
    int ram_mb = 2;
    int screen_mode = 1;
    int rom_version = 1;
    int sound = 0;
    int refresh_index = 0;

    // What host_data_path returns: up to 1023 characters.
    char image_dir[HOST_ARG_LEN + 1] = {};
    char params_path[HOST_ARG_LEN + 1] = {};
    dlg_text* path_text[HOST_DRIVE_ROWS];
    clsFileSelectButton* select[HOST_DRIVE_ROWS];
    clsFileRemoveButton* remove[HOST_DRIVE_ROWS];
    dlg_text* key_label[HOST_DRIVE_ROWS];
    int keyboard = 0;
    int vesa_af = 0;
    // Each row's image path: what the core's argument slots hold.
    char path[HOST_DRIVE_ROWS][HOST_ARG_LEN + 1] = {};
};

// The dialog from its building to its end; true when Ok closed it. Escape,
// Cancel and the window's close button give false.
bool gui_run_config_dialog(config_dialog* dlg);
// The run's first step apart, so the file logic can be tested without a
// screen: builds the controls into `dialog` (capacity 100); returns Ok.
dlg_object* gui_build_config_dialog(config_dialog* dlg, dlg_dialog* dialog);
void gui_add_drive_row(config_dialog* dlg, dlg_dialog* dialog, const char* key, int row, int y);
void gui_read_controls(config_dialog* dlg);

int gui_get_ram_mb(const config_dialog* dlg);
int gui_get_screen_mode(const config_dialog* dlg);
int gui_get_rom_version(const config_dialog* dlg);
int gui_get_sound(const config_dialog* dlg);
int gui_get_vesa_af(const config_dialog* dlg);
int gui_get_refresh_frames(const config_dialog* dlg);
const char* gui_get_keymap_name(const config_dialog* dlg);
// The image path of drive row 0-14; empty when the row has none.
const char* gui_get_drive_path(const config_dialog* dlg, int row);

const char* gui_list_memory(int index, int* count);
const char* gui_list_screen(int index, int* count);
const char* gui_list_rom(int index, int* count);
const char* gui_list_refresh(int index, int* count);
const char* gui_list_keyboard(int index, int* count);
const char* gui_list_language(int index, int* count);
// Key name of drive row 0-14 ("s5d1" ... "smpt10").
const char* gui_drive_key(int row);

// --- files ----------------------------------------------------------------

// Loads a parameter file into the controls (built ones). False when it
// cannot be opened or read, controls unchanged; gui_file_error() then holds
// the reason, and a reason other than a missing file is logged.
bool gui_load_params(config_dialog* dlg, const char* path);
// Save's work on the chosen file: the controls' values into it, its other
// lines kept. False, after an alert with the reason, when a row's path
// cannot be written as itself or the file cannot be read or written; the
// file is then as it was.
bool gui_save_params(config_dialog* dlg, const char* path);
void gui_load_system_config(config_dialog* dlg);
// settings[0] keyboard index, settings[1] VESA/AF flag; true when Ok closed
// the dialog and the file was saved.
bool gui_system_config_dialog(int settings[2]);
// Ok's work: the settings into CONFIG.INI; false after its alert.
bool gui_save_system_config(const int settings[2]);
const char* gui_file_error();
