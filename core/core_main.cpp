// The core's main: options, the ordered start-up and shut-down of memory and
// the devices, and the start-up drives.
#include "core/core_main.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "devices/adb.h"
#include "devices/clock.h"
#include "devices/image.h"
#include "devices/iwm.h"
#include "devices/smartport.h"
#include "devices/sound.h"
#include "devices/video.h"

const char* core_s5d1_path;
const char* core_s5d2_path;
const char* core_s6d1_path;
const char* core_s6d2_path;
const char* core_smpt_paths[14];

const core_start_step core_default_steps[CORE_START_STEPS] = {
    {"memory", mem_init, mem_shutdown},
    {"video", vid_init, vid_shutdown},
    {"sound", snd_init, snd_shutdown},
    {"ADB", adb_init, adb_shutdown},
    {"clock", clk_init, clk_shutdown},
    {"IWM", iwm_init, iwm_shutdown},
    {"SmartPort", smpt_init, smpt_shutdown},
};
const core_start_step* core_start_steps = core_default_steps;
void (*core_run_entry)() = cpu_run;

void core_usage(const char* program) {
    std::fprintf(stderr,
                 "\nUsage: %s [-s5d1 filename ] [-s5d2 filename ] [-s6d1 filename ] [-s6d2 filename ] "
                 "[-smpt# filename ] [-ram # ] [-trace]\n",
                 program ? program : "qor");
    std::exit(1);
}

void core_set_trace(int on) { cpu_set_trace(on); }

// The C library's decimal reading (leading blanks, a sign, the digits up to
// the first other character, 0 without digits), with a number beyond the int
// range held at the range's end instead of overflowing.
static int decimal_value(const char* text) {
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

void core_parse_options(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : nullptr;
    core_s5d1_path = core_s5d2_path = core_s6d1_path = core_s6d2_path = nullptr;
    for (auto& p : core_smpt_paths) p = nullptr;
    mem_fast_ram_mb = 2;
    snd_enabled = 1;

    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const char** drive = nullptr;
        if (std::strcmp(arg, "-trace") == 0) {
            core_set_trace(1);
            continue;
        }
        if (std::strcmp(arg, "-nosound") == 0) {
            snd_enabled = 0;
            continue;
        }
        if (std::strcmp(arg, "-ram") == 0) {
            if (i + 1 >= argc) core_usage(program);
            mem_fast_ram_mb = decimal_value(argv[++i]);
            continue;
        }
        if (std::strcmp(arg, "-s5d1") == 0)
            drive = &core_s5d1_path;
        else if (std::strcmp(arg, "-s5d2") == 0)
            drive = &core_s5d2_path;
        else if (std::strcmp(arg, "-s6d1") == 0)
            drive = &core_s6d1_path;
        else if (std::strcmp(arg, "-s6d2") == 0)
            drive = &core_s6d2_path;
        else if (std::strncmp(arg, "-smpt", 5) == 0) {
            int unit = decimal_value(arg + 5);
            if (unit < 0 || unit > 13) core_usage(program);
            drive = &core_smpt_paths[unit];
        } else {
            core_usage(program);
        }
        if (i + 1 >= argc) core_usage(program);
        *drive = argv[++i];
    }
}

int core_start_chain() {
    for (int step = 0; step < CORE_START_STEPS; step++) {
        int status = core_start_steps[step].init();
        if (status != 0) {
            for (int done = step - 1; done >= 0; done--) core_start_steps[done].shutdown();
            return status;
        }
    }
    return 0;
}

int core_main(int argc, char** argv) {
    core_parse_options(argc, argv);
    std::printf("%s\n", "QOR Version 0.50");
    if (int status = core_start_chain()) return status;
    std::printf("\nInitializing emulator core\n");
    core_timing_start();
    core_reset();
    return 0;
}

// Completes a drive's log line with the mount's outcome, and says why on a
// line of its own when the image layer or the loader gave a reason.
static void log_mount(int status) {
    if (status == 0)
        std::printf("Done\n");
    else
        std::printf("Failed (err #%d)\n", status);
    if (img_reason()[0]) std::printf("        %s\n", img_reason());
}

static void load_drive(const char* label, int slot, int drive, const char* path) {
    if (!path) return;
    std::printf("    - Loading %s from \"%s\": ", label, path);
    img_clear_reason();
    log_mount(iwm_load_drive(slot, drive, path));
}

void core_load_drives() {
    std::printf("\nLoading startup drives\n");
    for (int unit = 0; unit < 14; unit++) {
        const char* path = core_smpt_paths[unit];
        if (!path) continue;
        std::printf("    - Loading SmartPort device %d from \"%s\": ", unit, path);
        img_clear_reason();
        log_mount(smpt_mount(unit, path));
    }
    load_drive("S5, D1", 5, 1, core_s5d1_path);
    load_drive("S5, D2", 5, 2, core_s5d2_path);
    load_drive("S6, D1", 6, 1, core_s6d1_path);
    load_drive("S6, D2", 6, 2, core_s6d2_path);
}

void core_load_drives_and_run() {
    core_load_drives();
    std::printf("\n*** EMULATOR IS RUNNING ***\n");
    cpu_set_slice(64);
    core_run_entry();
    // The run loop ends the process itself; a swapped entry that comes back
    // has nowhere to return to.
    std::exit(0);
}
