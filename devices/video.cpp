// Video set-up: the host screen and the glyph data file, the display's place
// on the screen, the Apple II palette, redraw pacing, the status line, and
// the module's reset and shut-down.
#include "devices/video.h"

#include <cstdio>
#include <cstring>

#include "core/cpu.h"
#include "devices/adb.h"
#include "devices/video_internal.h"
#include "host/display.h"
#include "host/host.h"
#include "host/input.h"

int vid_border_color, vid_text_bg, vid_text_fg = 15;
int vid_refresh_interval = 4;
int vid_frame_count;
uint8_t vid_status_color = 15, vid_dialog_bg;
vid_area vid_display;
int vid_screen_open;
int vid_band_first = 1 << 30, vid_band_last = -1;
uint8_t vid_glyph_pixels[HOST_GLYPHS + 1][HOST_GLYPH_H][VID_GLYPH_PITCH];

namespace {

// The sixteen Apple colours, 6 bits per component.
constexpr host_rgb k_colors[16] = {
    {0, 0, 0},    {54, 0, 12},  {0, 0, 37},   {54, 7, 54},  {0, 29, 7},   {20, 20, 20},
    {7, 7, 63},   {24, 41, 63}, {33, 20, 0},  {63, 24, 0},  {41, 41, 41}, {63, 37, 33},
    {0, 54, 0},   {63, 63, 0},  {20, 63, 37}, {63, 63, 63},
};
// Host entries of the border, the text background and the text foreground.
constexpr int k_border_entry = 252;
constexpr int k_status_height = 8;

void log_open_failure() { std::printf("FAILED\nError returned by Allegro : \n%s\n", host_display_error()); }

void reset_band() {
    vid_band_first = 1 << 30;
    vid_band_last = -1;
}

// One glyph of the data file, as host_load_glyphs hands it over.
void take_glyph(int object, const host_image& image) {
    if (object < 1 || object > HOST_GLYPHS) return;
    const int w = image.width < HOST_GLYPH_WIDE_W ? image.width : HOST_GLYPH_WIDE_W;
    const int h = image.height < HOST_GLYPH_H ? image.height : HOST_GLYPH_H;
    std::memset(vid_glyph_pixels[object], 0, sizeof vid_glyph_pixels[object]);
    for (int y = 0; y < h; y++) std::memcpy(vid_glyph_pixels[object][y], image.pixels + y * image.pitch, size_t(w));
}

}  // namespace

int vid_init() {
    std::printf("\nInitializing emulator console\n");
    return vid_open_screen();
}

// Every host has a windowed driver here, so the choice of a VBE/AF driver
// (host_vesa_af) selects nothing.
int vid_open_screen() {
    vid_frame_count = 0;
    const int width = host_screen_mode == 3 ? 800 : 640;
    const int height = host_screen_mode == 2 ? 480 : host_screen_mode == 3 ? 600 : 400;
    std::printf("    - Passing to windowed mode %dx%dx256 : ", width, height);
    if (host_display_open(width, height, 0) != 0) {
        log_open_failure();
        std::printf("\nAttemping to pass to any graphics driver...... ");
        if (host_display_open(width, height, 1) != 0) {
            log_open_failure();
            return 1;
        }
    }
    std::printf("Passed\n");
    std::printf("    - Loading Allegro fonts : ");
    char path[1024];
    std::snprintf(path, sizeof path, "%s", host_data_path(VID_GLYPH_FILE));
    if (vid_load_glyphs(path) != 0) {
        std::printf("FAILED : %s: %s\n", path, host_display_error());
        return 1;
    }
    std::printf("Done\n");
    vid_screen_open = 1;
    vid_set_palette();
    return 0;
}

int vid_load_glyphs(const char* path) {
    if (host_load_glyphs(path, take_glyph) != 0) return 1;
    vid_build_glyph_tables();
    return 0;
}

void vid_close_screen() {
    std::printf("    - Shutting down Allegro sub-system\n");
    if (vid_screen_open) host_display_close();
    vid_screen_open = 0;
    vid_display = vid_area{};
}

void vid_make_display(int width, int height) {
    if (!vid_screen_open) return;
    uint8_t* screen = host_display_pixels();
    const int pitch = host_display_pitch();
    const int sw = host_display_width(), sh = host_display_height();
    const int x = sw / 2 - width / 2;
    const int y = (sh + 1) / 2 - height / 2;
    vid_display = vid_area{screen + y * pitch + x, pitch, x, y, width, height};
    for (int row = 0; row < sh; row++) std::memset(screen + row * pitch, k_border_entry, size_t(sw));
    // The front-end re-centres the pointer on the anchors after each motion;
    // moving the host pointer here would warp the user's pointer.
    adb_mouse_anchor_x = 320;
    adb_mouse_anchor_y = 200;
    reset_band();
    host_display_present(0, sh - 1);
}

// The border around the display is filled again, so that front-end text
// drawn there (the status line, a file selector) goes; the display itself
// is drawn whole at the next redraw.
void vid_refill_border() {
    if (!vid_screen_open || !vid_display.pixels) return;
    uint8_t* screen = host_display_pixels();
    const int pitch = host_display_pitch();
    const int sw = host_display_width(), sh = host_display_height();
    const vid_area& d = vid_display;
    for (int row = 0; row < sh; row++) {
        uint8_t* line = screen + row * pitch;
        if (row < d.y || row >= d.y + d.height) {
            std::memset(line, k_border_entry, size_t(sw));
        } else {
            std::memset(line, k_border_entry, size_t(d.x));
            std::memset(line + d.x + d.width, k_border_entry, size_t(sw - d.x - d.width));
        }
    }
    host_display_present(0, sh - 1);
}

void vid_set_palette() {
    if (vid_screen_open) {
        host_display_set_palette(0, 16, k_colors);
        vid_update_text_colors();
    }
    vid_dialog_bg = 0;
    vid_status_color = 15;
}

void vid_update_text_colors() {
    if (!vid_screen_open) return;
    const host_rgb c[3] = {k_colors[vid_border_color & 15], k_colors[vid_text_bg & 15],
                           k_colors[vid_text_fg & 15]};
    host_display_set_palette(k_border_entry, 3, c);
}

void vid_update_border() {
    if (!vid_screen_open) return;
    host_display_set_palette(k_border_entry, 1, &k_colors[vid_border_color & 15]);
}

uint8_t vid_get_border_color() { return uint8_t(vid_border_color); }

void vid_set_border_color(uint8_t value) {
    const int v = value & 15;
    if (v == vid_border_color) return;
    vid_border_color = v;
    vid_update_border();
}

void vid_reset() {
    vid_text = 1;
    vid_80col = vid_altchar = vid_mixed = vid_page2 = vid_hires = vid_dhires = 0;
    vid_shr = vid_linear = vid_mono = 0;
    // Their pending bits go, and so does their hold on the IRQ line.
    cpu_lower_irq(CPU_IRQ_SECOND);
    cpu_lower_irq(CPU_IRQ_SCANLINE);
    vid_vgc_int = 0;
    vid_border_color = 0;
    vid_text_bg = 0;
    vid_text_fg = 15;
    vid_scan_line = 0;
    vid_mode = 12;
    vid_select_mode();
}

void vid_shutdown() {
    std::printf("\nShutting down emulator console\n");
    vid_close_screen();
}

// A count at or past the interval redraws, so a lowered interval takes
// effect at once; an interval below 1 redraws every frame.
void vid_frame() {
    if (++vid_frame_count < vid_refresh_interval) return;
    vid_frame_count = 0;
    if (!vid_display.pixels) return;
    reset_band();
    vid_renderer();
    if (vid_band_first <= vid_band_last)
        host_display_present(vid_display.y + vid_band_first, vid_display.y + vid_band_last);
}

void vid_draw_status(const char* text) {
    if (!host_status_line || !vid_screen_open) return;
    host_display_text(0, host_display_height() - k_status_height, text, vid_status_color);
}
