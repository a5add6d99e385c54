// The program's entry: the start-up log, the host's keyboard, mouse and
// timer, the host report, the configuration dialog and the hand-over to the
// emulator core.
#include <allegro.h>

#include <csignal>
#include <cstdio>

#include "core/core.h"
#include "devices/sound.h"
#include "devices/video.h"
#include "host/display_loss.h"
#include "host/gui.h"
#include "host/host.h"
#include "host/key_handler.h"
#include "host/quit_signals.h"
#include "host/report.h"

// The core's options come from the dialog, never from the command line.
int main(int, char**) {
    // Under a file-size limit a write past it fails with EFBIG, which every
    // writer reports and recovers from, rather than ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    snd_enabled = 0;
    host_open_log("bootlog.txt");

    if (allegro_init() != 0) {
        // Under X11 the library fails without a reason when there is no
        // display to open.
        std::printf("    - Initializing graphics library : FAILED : %s\n",
                    allegro_error[0] ? allegro_error : "no display or system driver");
        return 1;
    }
    std::printf("Pre-initialization of QOR-DOS\n");

    std::printf("    - Installing keyboard : ");
    if (install_keyboard() != 0) {
        std::printf("FAILED\n");
        return 1;
    }
    host_install_keyboard_hooks();
    std::printf("Done\n");
    std::printf("    - Installing mouse : ");
    if (install_mouse() < 0) {
        std::printf("FAILED\n");
        return 1;
    }
    std::printf("Done\n");
    std::printf("    - Installing timer : ");
    if (install_timer() < 0) {
        std::printf("FAILED\n");
        return 1;
    }
    std::printf("Done\n\n");

    host_report_system();

    // An 8-bit window: the dialog and the emulated display use palette
    // colours, which X11 converts to the desktop's depth.
    set_color_depth(8);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) {
        std::printf("    - Setting 640x480 mode : FAILED : %s\n", allegro_error);
        return 1;
    }

    config_dialog* dlg = new config_dialog;
    if (!gui_run_config_dialog(dlg)) {
        std::printf("Aborted by user\n");
        delete dlg;
        return 0;
    }
    host_ram_mb = uint8_t(gui_get_ram_mb(dlg));
    host_screen_mode = uint8_t(gui_get_screen_mode(dlg));
    std::snprintf(host_rom_name, sizeof host_rom_name, "QOR0%d", gui_get_rom_version(dlg) == 3 ? 3 : 1);
    snd_enabled = gui_get_sound(dlg) ? 1 : 0;
    host_vesa_af = uint8_t(gui_get_vesa_af(dlg));
    vid_refresh_interval = gui_get_refresh_frames(dlg);
    std::snprintf(host_keymap_name, sizeof host_keymap_name, "%s", gui_get_keymap_name(dlg));

    const char* paths[HOST_DRIVE_ROWS];
    for (int row = 0; row < HOST_DRIVE_ROWS; row++) paths[row] = gui_get_drive_path(dlg, row);
    int argc = host_build_args(snd_enabled, host_ram_mb, paths);
    delete dlg;

    if (core_main(argc, host_argv) != 0) return 1;
    host_install_quit_signals();
    host_watch_display_loss();
    set_close_button_callback(core_request_quit);
    core_load_drives_and_run();
}
END_OF_MAIN()
