// The video soft switches, the text colours, the interrupt register and the
// scan-line counters, and the choice of mode with what it marks for redraw.
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "devices/video.h"
#include "devices/video_internal.h"

int vid_text = 1, vid_mixed, vid_page2, vid_hires, vid_80col, vid_altchar, vid_dhires;
int vid_shr, vid_linear, vid_mono;
int vid_vgc_int;
int vid_scan_line;
int vid_mode = 12;
void (*vid_renderer)() = vid_render_text40_page1;

namespace {

constexpr int k_bank_e1 = 256;  // dirty-word index of bank $E1's page 0
constexpr int k_newvideo_bits = 0xE0;

int status(int on) { return on ? 0x80 : 0; }

// A page flip between two pages of the same kind: the screen shows what the
// old page held when it was last drawn, plus its changes since, so the new
// page must draw its old page's marks and every group in which the two pages
// differ.
void carry_marks(int from_page, int to_page, int pages, int bank) {
    const uint8_t* ram = mem_slow_ram + (bank ? 0x10000 : 0);
    for (int k = 0; k < pages; k++) {
        uint32_t word = mem_video_dirty[bank * k_bank_e1 + from_page + k];
        const uint8_t* a = ram + (from_page + k) * 256;
        const uint8_t* b = ram + (to_page + k) * 256;
        for (int g = 0; g < 32; g++) {
            uint64_t x, y;
            std::memcpy(&x, a + g * 8, 8);
            std::memcpy(&y, b + g * 8, 8);
            if (x != y) word |= 1u << g;
        }
        mem_video_dirty[bank * k_bank_e1 + to_page + k] = word;
    }
}

// The flip away from page 1 (from_page2 0) or page 2 of hi-res in bank $E0,
// and in bank $E1 too for double hi-res; and of the text pages of the mixed
// rows in both banks, which the 80-column rows read.
void flip_hires(int from_page2, int aux_hires) {
    const int hires_from = from_page2 ? 0x40 : 0x20, hires_to = from_page2 ? 0x20 : 0x40;
    const int text_from = from_page2 ? 0x08 : 0x04, text_to = from_page2 ? 0x04 : 0x08;
    carry_marks(hires_from, hires_to, 32, 0);
    if (aux_hires) carry_marks(hires_from, hires_to, 32, 1);
    carry_marks(text_from, text_to, 4, 0);
    carry_marks(text_from, text_to, 4, 1);
}

int chosen_mode() {
    const int p = vid_page2 && !mem_80store;
    if (vid_shr) return 12;
    if (vid_text) return (vid_80col ? 2 : 0) + p;
    if (vid_hires) return (vid_dhires && vid_80col ? 10 : 8) + p;
    return (vid_dhires && vid_80col ? 6 : 4) + p;
}

bool graphics_mode() { return vid_mode >= 4 && vid_mode <= 11; }
// The mixed rows of lo-res and hi-res: 40 or 80 columns by 80COL.
bool mixed_single() {
    return vid_mixed && (vid_mode == 4 || vid_mode == 5 || vid_mode == 8 || vid_mode == 9);
}
bool shows_mixed() { return graphics_mode(); }
bool shows_altchar() { return vid_mode == 0 || vid_mode == 1 || (mixed_single() && !vid_80col); }
bool shows_80col() { return mixed_single(); }
bool shows_mono() { return vid_mode >= 8 && vid_mode <= 11; }

// A switch whose change may leave the mode as it is: the picture still
// changes wherever the renderers read it, so all of it is drawn again.
void set_switch(int& sw, int value, bool (*shown)()) {
    const int changed = sw != value;
    sw = value;
    const int old_mode = vid_mode;
    vid_select_mode();
    if (changed && shown && vid_mode == old_mode && shown()) vid_mark_all();
}

}  // namespace

void (*const vid_renderers[13])() = {
    vid_render_text40_page1, vid_render_text40_page2, vid_render_text80_page1, vid_render_text80_page2,
    vid_render_lores1,       vid_render_lores2,       vid_render_dlores1,      vid_render_dlores2,
    vid_render_hires1,       vid_render_hires2,       vid_render_dhires1,      vid_render_dhires2,
    vid_render_shr,
};

void vid_mark_all() {
    for (uint32_t& w : mem_video_dirty) w = ~0u;
}

void vid_select_mode() {
    const int mode = chosen_mode();
    const int old = vid_mode;
    if (mode != old) {
        if ((old == 8 && mode == 9) || (old == 9 && mode == 8)) {
            flip_hires(old == 9, 0);
        } else if ((old == 10 && mode == 11) || (old == 11 && mode == 10)) {
            flip_hires(old == 11, 1);
        } else {
            vid_mark_all();
            if (mode == 12) {
                vid_load_shr_palette();
                vid_make_display(640, 400);
            } else if (old == 12) {
                vid_set_palette();
                vid_make_display(560, 384);
            }
        }
    }
    vid_mode = mode;
    vid_renderer = vid_renderers[mode];
}

void vid_redraw_all() {
    vid_mark_all();
    vid_mode = -1;
    vid_select_mode();
    vid_refill_border();
}

int vid_rw_80col_off(int, int) {
    set_switch(vid_80col, 0, shows_80col);
    return 0;
}
int vid_rw_80col_on(int, int) {
    set_switch(vid_80col, 1, shows_80col);
    return 0;
}
int vid_rw_altchar_off(int, int) {
    set_switch(vid_altchar, 0, shows_altchar);
    return 0;
}
int vid_rw_altchar_on(int, int) {
    set_switch(vid_altchar, 1, shows_altchar);
    return 0;
}
int vid_rd_text(int, int) { return status(vid_text); }
int vid_rd_mixed(int, int) { return status(vid_mixed); }
int vid_rd_page2(int, int) { return status(vid_page2); }
int vid_rd_hires(int, int) { return status(vid_hires); }
int vid_rd_altchar(int, int) { return status(vid_altchar); }
int vid_rd_80col(int, int) { return status(vid_80col); }

int vid_rd_text_colors(int, int) { return vid_text_fg * 16 + vid_text_bg; }
int vid_wr_text_colors(int value, int) {
    vid_text_fg = (value >> 4) & 15;
    vid_text_bg = value & 15;
    vid_update_text_colors();
    return 0;
}

int vid_rd_vgc_int(int, int) {
    return (vid_vgc_int & 0xF8) | (core_second_int_enable ? 4 : 0) | (core_scanline_int_enable ? 2 : 0);
}
// Only the enables: a pending flag stays, and the IRQ line with it.
int vid_wr_vgc_int(int value, int) {
    core_second_int_enable = (value >> 2) & 1;
    core_scanline_int_enable = (value >> 1) & 1;
    return 0;
}

int vid_rd_newvideo(int, int) { return 1 | (vid_shr ? 0x80 : 0) | (vid_linear ? 0x40 : 0) | (vid_mono ? 0x20 : 0); }
int vid_wr_newvideo(int value, int) {
    value &= k_newvideo_bits;
    vid_shr = (value >> 7) & 1;
    vid_linear = (value >> 6) & 1;
    set_switch(vid_mono, (value >> 5) & 1, shows_mono);
    return 0;
}

int vid_rd_vert_count(int, int) { return ((vid_scan_line + 250) >> 1) & 0xFF; }
int vid_rd_horiz_count(int, int) { return ((vid_scan_line & 1) << 7) | ((std::rand() >> 16) & 0x7F); }

// A 0 bit clears its flag and releases that source's hold on the IRQ line.
int vid_wr_clear_vgc_int(int value, int) {
    if (!(value & VID_VGC_SECOND)) {
        if (vid_vgc_int & VID_VGC_SECOND) cpu_lower_irq(CPU_IRQ_SECOND);
        vid_vgc_int &= ~VID_VGC_SECOND;
    }
    if (!(value & VID_VGC_SCANLINE)) {
        if (vid_vgc_int & VID_VGC_SCANLINE) cpu_lower_irq(CPU_IRQ_SCANLINE);
        vid_vgc_int &= ~VID_VGC_SCANLINE;
    }
    if (!(vid_vgc_int & (VID_VGC_SECOND | VID_VGC_SCANLINE))) vid_vgc_int &= ~VID_VGC_PENDING;
    return 0;
}

int vid_rw_text_off(int, int) {
    set_switch(vid_text, 0, nullptr);
    return 0;
}
int vid_rw_text_on(int, int) {
    set_switch(vid_text, 1, nullptr);
    return 0;
}
int vid_rw_mixed_off(int, int) {
    set_switch(vid_mixed, 0, shows_mixed);
    return 0;
}
int vid_rw_mixed_on(int, int) {
    set_switch(vid_mixed, 1, shows_mixed);
    return 0;
}

// With 80STORE on, PAGE2 picks main or aux for the display pages of bank
// $00 and shows no other page: the mode stays. Software flips it constantly
// in 80-column and double hi-res modes.
int vid_rw_page2_off(int, int) {
    vid_page2 = 0;
    if (mem_80store)
        mem_map_display_pages();
    else
        vid_select_mode();
    return 0;
}
int vid_rw_page2_on(int, int) {
    vid_page2 = 1;
    if (mem_80store)
        mem_map_display_pages();
    else
        vid_select_mode();
    return 0;
}
// With 80STORE on, HIRES decides whether hi-res page 1 follows PAGE2.
int vid_rw_hires_off(int, int) {
    vid_hires = 0;
    if (mem_80store) mem_map_hires_pages();
    vid_select_mode();
    return 0;
}
int vid_rw_hires_on(int, int) {
    vid_hires = 1;
    if (mem_80store) mem_map_hires_pages();
    vid_select_mode();
    return 0;
}
int vid_rw_dhires_on(int, int) {
    set_switch(vid_dhires, 1, nullptr);
    return 0;
}
int vid_rw_dhires_off(int, int) {
    set_switch(vid_dhires, 0, nullptr);
    return 0;
}
