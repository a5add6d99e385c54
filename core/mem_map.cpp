// Bank switching of banks $00/$01 and the tops of $E0/$E1: main or aux RAM,
// the I/O page, slot ROM, the language card, the video shadow flags, and the
// soft switches and core registers that steer them. Every switch rewrites
// only the page entries that depend on it; nothing is copied.
#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "devices/adb.h"
#include "devices/iwm.h"
#include "devices/smartport.h"
#include "devices/video.h"

int mem_80store, mem_ramrd, mem_ramwrt, mem_altzp, mem_intcxrom, mem_rombank, mem_slotc3rom,
    mem_lcbnk2, mem_lc_read_ram, mem_lc_write, mem_lc_last, mem_shadow_text = 1,
    mem_shadow_hgr1 = 1, mem_shadow_hgr2 = 1, mem_shadow_shr, mem_shadow_aux = 1, mem_iolc_on = 1,
    mem_shadow_text2 = 1;
int mem_slot_rom[8] = {0, 0, 0, 0, 0, 0, 0, 1};
int mem_intflag;

static constexpr uint32_t k_aux = 0x10000;

static uint8_t* rom_bank_ff() { return mem_rom + (mem_rom03 ? 0x30000 : 0x10000); }

// Bank $00 pages [first, end) read main or aux and write main or aux.
static void map_bank00_pages(int first, int end, int aux_read, int aux_write) {
    uint8_t* r = mem_fast_ram + (aux_read ? k_aux : 0);
    uint8_t* w = mem_fast_ram + (aux_write ? k_aux : 0);
    mem_page_table_changed();
    for (int p = first; p < end; p++) {
        page_entry& e = mem_page_table[p];
        e.read = r + p * 256;
        e.write = w + p * 256;
    }
}

// Write flags alone leave every read where it was: the fetch keeps its page.
static void set_write_flags(int first, int end, uint16_t flags) {
    for (int p = first; p < end; p++) mem_page_table[p].write_flags = flags;
}

// With 80STORE on, PAGE2 picks the 64 KB of the text page, and of hi-res
// page 1 as well while HIRES is on.
static int text_page_aux() { return mem_80store ? vid_page2 : -1; }
static int hires_page_aux() { return mem_80store && vid_hires ? vid_page2 : -1; }

static uint16_t text_flags(int aux_written) {
    if (!mem_shadow_text) return 0;
    return aux_written ? MEM_WF_SHADOW_E1 : MEM_WF_SHADOW_E0;
}

// ROM 03 also shadows text page 2 ($0800-$0BFF) unless $C035 bit 5 inhibits.
static uint16_t text2_flags(int aux_written) {
    if (!mem_rom03 || !mem_shadow_text2) return 0;
    return aux_written ? MEM_WF_SHADOW_E1 : MEM_WF_SHADOW_E0;
}

static uint16_t hires_flags(int page_shadowed, int aux_written) {
    if (!aux_written) return page_shadowed ? MEM_WF_SHADOW_E0 : 0;
    return (page_shadowed && mem_shadow_aux) || mem_shadow_shr ? MEM_WF_SHADOW_E1 : 0;
}

static uint16_t shr_only_flags(int aux_written) {
    return aux_written && mem_shadow_shr ? MEM_WF_SHADOW_E1 : 0;
}

static void map_hires_page1_flags() {
    int sel = hires_page_aux();
    set_write_flags(0x20, 0x40, hires_flags(mem_shadow_hgr1, sel >= 0 ? sel : mem_ramwrt));
}

void mem_map_bank00() {
    int text = text_page_aux();
    int hires = hires_page_aux();
    map_bank00_pages(0x02, 0x04, mem_ramrd, mem_ramwrt);
    if (text >= 0)
        map_bank00_pages(0x04, 0x08, text, text);
    else
        map_bank00_pages(0x04, 0x08, mem_ramrd, mem_ramwrt);
    map_bank00_pages(0x08, 0x20, mem_ramrd, mem_ramwrt);
    if (hires >= 0)
        map_bank00_pages(0x20, 0x40, hires, hires);
    else
        map_bank00_pages(0x20, 0x40, mem_ramrd, mem_ramwrt);
    map_bank00_pages(0x40, 0xC0, mem_ramrd, mem_ramwrt);
    mem_update_shadow();
}

void mem_map_hires_pages() {
    int hires = hires_page_aux();
    if (hires >= 0)
        map_bank00_pages(0x20, 0x40, hires, hires);
    else
        map_bank00_pages(0x20, 0x40, mem_ramrd, mem_ramwrt);
    map_hires_page1_flags();
}

// PAGE2 with 80STORE on moves only the display pages; software flips it
// constantly in 80-column and double hi-res modes.
void mem_map_display_pages() {
    int text = text_page_aux();
    if (text >= 0)
        map_bank00_pages(0x04, 0x08, text, text);
    else
        map_bank00_pages(0x04, 0x08, mem_ramrd, mem_ramwrt);
    set_write_flags(0x04, 0x08, text_flags(text >= 0 ? text : mem_ramwrt));
    mem_map_hires_pages();
}

// The shadow flags of bank $00, which follow RAMWRT as well.
static void update_bank00_shadow() {
    int text = text_page_aux();
    set_write_flags(0x04, 0x08, text_flags(text >= 0 ? text : mem_ramwrt));
    set_write_flags(0x08, 0x0C, text2_flags(mem_ramwrt));
    map_hires_page1_flags();
    set_write_flags(0x40, 0x60, hires_flags(mem_shadow_hgr2, mem_ramwrt));
    set_write_flags(0x60, 0xA0, shr_only_flags(mem_ramwrt));
}

void mem_update_shadow() {
    update_bank00_shadow();
    set_write_flags(0x0104, 0x0108, text_flags(1));
    set_write_flags(0x0108, 0x010C, text2_flags(1));
    set_write_flags(0x0120, 0x0140, hires_flags(mem_shadow_hgr1, 1));
    set_write_flags(0x0140, 0x0160, hires_flags(mem_shadow_hgr2, 1));
    set_write_flags(0x0160, 0x01A0, shr_only_flags(1));
}

void mem_map_zero_page() {
    map_bank00_pages(0x00, 0x02, mem_altzp, mem_altzp);
    mem_map_io_lc();
}

// Pages $C0-$CF of one bank: the I/O page and the slot ROM pages.
static void map_io_and_slots(page_entry* top) {
    uint8_t* rom = rom_bank_ff();
    mem_page_table_changed();
    top[0].read_flags = MEM_RF_IO;
    top[0].write_flags = MEM_WF_IO;
    for (int n = 1; n < 16; n++) {
        page_entry& e = top[n];
        if (n == 7)
            e.read = smpt_firmware_page;
        else if (n < 7 && mem_slot_rom[n])
            e.read = mem_filler_page;
        else
            e.read = rom + (0xC0 + n) * 256;
        e.read_flags = 0;
        e.write = mem_filler_page;
        e.write_flags = MEM_WF_IGNORE;
    }
}

// Pages $D0-$FF of one bank: the language card over the ROM, in the 64 KB
// of RAM at lc. Bank 2 lives in the $C000-$CFFF that the I/O page and the
// slot ROM hide.
// `reads` and `writes` pick the halves of the entries to set; a switch
// that leaves one half as it was skips it.
static void map_language_card(page_entry* top, uint8_t* lc, bool reads = true, bool writes = true) {
    uint8_t* rom = rom_bank_ff();
    uint8_t* d_ram = lc + (mem_lcbnk2 ? 0xC000 : 0xD000);
    const uint16_t wf = mem_lc_write ? 0 : MEM_WF_IGNORE;
    if (reads) {
        // $D0-$DF from the chosen RAM bank or the ROM, $E0-$FF likewise.
        // No page above $CFFF ever has read flags: only the pointers move.
        uint8_t* const d_from = mem_lc_read_ram ? d_ram : rom + 0xD000;
        uint8_t* const ef_from = (mem_lc_read_ram ? lc : rom) + 0xE000;
        mem_page_table_changed();
        for (int n = 0; n < 16; n++) top[16 + n].read = d_from + n * 256;
        for (int n = 0; n < 32; n++) top[32 + n].read = ef_from + n * 256;
    }
    if (writes) {
        for (int n = 0; n < 48; n++) {
            page_entry& e = top[16 + n];
            uint8_t* ram = n < 16 ? d_ram + n * 256 : lc + 0xD000 + n * 256;
            e.write = mem_lc_write ? ram : mem_filler_page;
            e.write_flags = wf;
        }
    }
}

void mem_map_bank_top(int first_page, uint32_t lc_offset, uint8_t* ram_base) {
    page_entry* top = &mem_page_table[first_page + 0xC0];
    map_io_and_slots(top);
    map_language_card(top, ram_base + lc_offset);
}

// The language-card and slot switches touch only their part of each bank
// top that holds them; banks $00 and $01 hold none while I/O and language
// card are off.
static void remap_language_cards(bool reads = true, bool writes = true) {
    map_language_card(&mem_page_table[0xE0C0], mem_slow_ram, reads, writes);
    map_language_card(&mem_page_table[0xE1C0], mem_slow_ram + k_aux, reads, writes);
    if (!mem_iolc_on) return;
    map_language_card(&mem_page_table[0x00C0], mem_fast_ram + (mem_altzp ? k_aux : 0), reads, writes);
    map_language_card(&mem_page_table[0x01C0], mem_fast_ram + k_aux, reads, writes);
}

static void remap_slot_pages() {
    map_io_and_slots(&mem_page_table[0xE0C0]);
    map_io_and_slots(&mem_page_table[0xE1C0]);
    if (!mem_iolc_on) return;
    map_io_and_slots(&mem_page_table[0x00C0]);
    map_io_and_slots(&mem_page_table[0x01C0]);
}

// Banks $00 and $01 above $BFFF while I/O and language card are off: plain
// RAM, bank $00 following RAMRD and RAMWRT like its pages below.
static void map_low_tops_as_ram() {
    uint8_t* main = mem_fast_ram;
    uint8_t* aux = mem_fast_ram + k_aux;
    mem_page_table_changed();
    for (int p = 0xC0; p < 0x100; p++) {
        page_entry& e0 = mem_page_table[p];
        e0.read = (mem_ramrd ? aux : main) + p * 256;
        e0.write = (mem_ramwrt ? aux : main) + p * 256;
        e0.read_flags = 0;
        e0.write_flags = 0;
        page_entry& e1 = mem_page_table[0x100 + p];
        e1.read = aux + p * 256;
        e1.write = aux + p * 256;
        e1.read_flags = 0;
        e1.write_flags = 0;
    }
}

void mem_map_io_lc() {
    mem_map_bank_top(0xE000, 0, mem_slow_ram);
    mem_map_bank_top(0xE100, k_aux, mem_slow_ram);
    if (mem_iolc_on) {
        mem_map_bank_top(0x0000, mem_altzp ? k_aux : 0, mem_fast_ram);
        mem_map_bank_top(0x0100, k_aux, mem_fast_ram);
    } else {
        map_low_tops_as_ram();
    }
}

void mem_reset() {
    mem_80store = mem_ramrd = mem_ramwrt = mem_altzp = 0;
    mem_lcbnk2 = mem_lc_read_ram = mem_lc_write = mem_lc_last = 0;
    mem_shadow_text = mem_shadow_hgr1 = mem_shadow_hgr2 = 1;
    mem_shadow_shr = 0;
    mem_shadow_aux = 1;
    mem_shadow_text2 = 1;
    mem_iolc_on = 1;
    for (int n = 0; n < 5; n++) mem_slot_rom[n] = 0;
    mem_slot_rom[7] = 1;
    mem_map_bank00();
    mem_map_zero_page();
}

// RAMRD and RAMWRT also steer bank $00 above $BFFF while it is plain RAM.
// RAMRD moves only where bank $00 reads from: the read pointers of the pages
// that follow it, as mem_map_bank00 and map_low_tops_as_ram set them. Code
// switches it around every access to aux memory, so it rewrites no more.
static void ramrd_changed() {
    uint8_t* r = mem_fast_ram + (mem_ramrd ? k_aux : 0);
    const bool text_own = text_page_aux() >= 0, hires_own = hires_page_aux() >= 0;
    mem_page_table_changed();
    for (int p = 0x02; p < 0xC0; p++) {
        if ((text_own && p >= 0x04 && p < 0x08) || (hires_own && p >= 0x20 && p < 0x40)) continue;
        mem_page_table[p].read = r + p * 256;
    }
    if (!mem_iolc_on)
        for (int p = 0xC0; p < 0x100; p++) mem_page_table[p].read = r + p * 256;
}

// RAMWRT likewise moves only where bank $00 writes go, and the shadow flags
// that follow the written memory; reads, and so the fetch's page, stay.
static void ramwrt_changed() {
    uint8_t* w = mem_fast_ram + (mem_ramwrt ? k_aux : 0);
    const bool text_own = text_page_aux() >= 0, hires_own = hires_page_aux() >= 0;
    for (int p = 0x02; p < 0xC0; p++) {
        if ((text_own && p >= 0x04 && p < 0x08) || (hires_own && p >= 0x20 && p < 0x40)) continue;
        mem_page_table[p].write = w + p * 256;
    }
    if (!mem_iolc_on)
        for (int p = 0xC0; p < 0x100; p++) mem_page_table[p].write = w + p * 256;
    update_bank00_shadow();
}

// 80STORE decides only how the display pages are mapped, and whether PAGE2
// shows the second display page.
int mem_wr_80store_off(int, int) {
    mem_80store = 0;
    mem_map_display_pages();
    vid_select_mode();
    return 0;
}
int mem_rw_80store_on(int, int) {
    mem_80store = 1;
    mem_map_display_pages();
    vid_select_mode();
    return 0;
}
int mem_rw_ramrd_off(int, int) {
    mem_ramrd = 0;
    ramrd_changed();
    return 0;
}
int mem_rw_ramrd_on(int, int) {
    mem_ramrd = 1;
    ramrd_changed();
    return 0;
}
int mem_rw_ramwrt_off(int, int) {
    mem_ramwrt = 0;
    ramwrt_changed();
    return 0;
}
int mem_rw_ramwrt_on(int, int) {
    mem_ramwrt = 1;
    ramwrt_changed();
    return 0;
}
int mem_rw_intcxrom_off(int, int) {
    mem_intcxrom = 0;
    return 0;
}
int mem_rw_intcxrom_on(int, int) {
    mem_intcxrom = 1;
    return 0;
}
int mem_rw_altzp_off(int, int) {
    mem_altzp = 0;
    mem_map_zero_page();
    return 0;
}
int mem_rw_altzp_on(int, int) {
    mem_altzp = 1;
    mem_map_zero_page();
    return 0;
}
int mem_rw_slotc3rom_off(int, int) {
    mem_slotc3rom = 0;
    return 0;
}
int mem_rw_slotc3rom_on(int, int) {
    mem_slotc3rom = 1;
    return 0;
}

static int status(int on) { return on ? 0x80 : 0; }
int mem_rd_lcbnk2(int, int) { return status(mem_lcbnk2); }
int mem_rd_lcram(int, int) { return status(mem_lc_read_ram); }
int mem_rd_ramrd(int, int) { return status(mem_ramrd); }
int mem_rd_ramwrt(int, int) { return status(mem_ramwrt); }
int mem_rd_intcxrom(int, int) { return status(mem_intcxrom); }
int mem_rd_altzp(int, int) { return status(mem_altzp); }
int mem_rd_slotc3rom(int, int) { return status(mem_slotc3rom); }
int mem_rd_80store(int, int) { return status(mem_80store); }

int mem_rd_sltromsel(int, int) {
    int v = 0;
    for (int n = 0; n < 8; n++) v |= (mem_slot_rom[n] ? 1 : 0) << n;
    return v;
}
int mem_wr_sltromsel(int value, int) {
    for (int n = 0; n < 8; n++) mem_slot_rom[n] = (value >> n) & 1;
    remap_slot_pages();
    return 0;
}

// A set bit of $C035 inhibits. Bit 5 (text page 2) exists on ROM 03 only.
int mem_rd_shadow(int, int) {
    return (mem_shadow_text ? 0 : 0x01) | (mem_shadow_hgr1 ? 0 : 0x02) | (mem_shadow_hgr2 ? 0 : 0x04) |
           (mem_shadow_shr ? 0 : 0x08) | (mem_shadow_aux ? 0 : 0x10) |
           (mem_rom03 && !mem_shadow_text2 ? 0x20 : 0) | (mem_iolc_on ? 0 : 0x40);
}
int mem_wr_shadow(int value, int) {
    mem_shadow_text = !(value & 0x01);
    mem_shadow_hgr1 = !(value & 0x02);
    mem_shadow_hgr2 = !(value & 0x04);
    mem_shadow_shr = !(value & 0x08);
    mem_shadow_aux = !(value & 0x10);
    mem_shadow_text2 = !(value & 0x20);
    mem_iolc_on = !(value & 0x40);
    mem_map_io_lc();
    mem_update_shadow();
    return 0;
}

int mem_rd_speed(int, int) {
    return (core_speed_fast ? 0x80 : 0) | (iwm_motor_detect0 ? 0x01 : 0) | (iwm_motor_detect1 ? 0x02 : 0) |
           (iwm_motor_detect2 ? 0x04 : 0) | (iwm_motor_detect3 ? 0x08 : 0);
}
int mem_wr_speed(int value, int) {
    core_speed_fast = (value >> 7) & 1;
    iwm_motor_detect0 = value & 1;
    iwm_motor_detect1 = (value >> 1) & 1;
    iwm_motor_detect2 = (value >> 2) & 1;
    iwm_motor_detect3 = (value >> 3) & 1;
    // Only the status line's target follows; nothing throttles the processor.
    core_target_mhz = core_speed_fast ? 0.0 : 1.0;
    return 0;
}

int mem_rd_inten(int, int) {
    return (adb_mega2_mouse_enable ? 0x01 : 0) | (adb_mega2_move_int_enable ? 0x02 : 0) |
           (adb_mega2_switch_int_enable ? 0x04 : 0) | (core_vbl_int_enable ? 0x08 : 0) |
           (core_qsec_int_enable ? 0x10 : 0);
}
int mem_wr_inten(int value, int) {
    adb_mega2_mouse_enable = value & 1;
    adb_mega2_move_int_enable = (value >> 1) & 1;
    adb_mega2_switch_int_enable = (value >> 2) & 1;
    core_vbl_int_enable = (value >> 3) & 1;
    core_qsec_int_enable = (value >> 4) & 1;
    return 0;
}

int mem_rd_intflag(int, int) { return mem_intflag & 0xFF; }

// Each source releases only its own hold on the IRQ line; one that a reset
// already cleared is not asserted, so lowering it changes nothing.
int mem_wr_clrvblint(int, int) {
    if (mem_intflag & MEM_INTFLAG_QSEC) cpu_lower_irq(CPU_IRQ_QSEC);
    if (mem_intflag & MEM_INTFLAG_VBL) cpu_lower_irq(CPU_IRQ_VBL);
    mem_intflag &= ~(MEM_INTFLAG_VBL | MEM_INTFLAG_QSEC);
    return 0;
}

int mem_rd_statereg(int, int) {
    return (mem_intcxrom ? 0x01 : 0) | (mem_rombank ? 0x02 : 0) | (mem_lcbnk2 ? 0x04 : 0) |
           (mem_lc_read_ram ? 0 : 0x08) | (mem_ramwrt ? 0x10 : 0) | (mem_ramrd ? 0x20 : 0) |
           (vid_page2 ? 0x40 : 0) | (mem_altzp ? 0x80 : 0);
}
int mem_wr_statereg(int value, int) {
    mem_intcxrom = value & 1;
    mem_rombank = (value >> 1) & 1;
    mem_lcbnk2 = (value >> 2) & 1;
    mem_lc_read_ram = !(value & 0x08);
    mem_ramwrt = (value >> 4) & 1;
    mem_ramrd = (value >> 5) & 1;
    if (value & 0x40)
        vid_rw_page2_on(0, 0);
    else
        vid_rw_page2_off(0, 0);
    mem_altzp = (value >> 7) & 1;
    mem_map_bank00();
    mem_map_zero_page();
    return 0;
}

// The language card: even switches write-protect; writing is enabled by two
// accesses in a row to the same odd switch.
// An access remaps only the half of the entries it changes: the reads when
// it changes RAM or ROM, or the RAM bank that is read; the writes when it
// changes write enabling, or the RAM bank that is written.
static void lc_switch(int last, int bank2, int read_ram) {
    const int was_bank2 = mem_lcbnk2, was_read_ram = mem_lc_read_ram, was_write = mem_lc_write;
    mem_lcbnk2 = bank2;
    mem_lc_read_ram = read_ram;
    if (!(last & 1))
        mem_lc_write = 0;
    else if (mem_lc_last == last)
        mem_lc_write = 1;
    mem_lc_last = last;
    const bool bank_moved = mem_lcbnk2 != was_bank2;
    const bool reads = mem_lc_read_ram != was_read_ram || (mem_lc_read_ram && bank_moved);
    const bool writes = mem_lc_write != was_write || (mem_lc_write && bank_moved);
    if (reads || writes) remap_language_cards(reads, writes);
}
int mem_rw_lc_c080(int, int) {
    lc_switch(0x80, 1, 1);
    return 0;
}
int mem_rw_lc_c081(int, int) {
    lc_switch(0x81, 1, 0);
    return 0;
}
int mem_rw_lc_c082(int, int) {
    lc_switch(0x82, 1, 0);
    return 0;
}
int mem_rw_lc_c083(int, int) {
    lc_switch(0x83, 1, 1);
    return 0;
}
int mem_rw_lc_c088(int, int) {
    lc_switch(0x88, 0, 1);
    return 0;
}
int mem_rw_lc_c089(int, int) {
    lc_switch(0x89, 0, 0);
    return 0;
}
int mem_rw_lc_c08a(int, int) {
    lc_switch(0x8A, 0, 0);
    return 0;
}
int mem_rw_lc_c08b(int, int) {
    lc_switch(0x8B, 0, 1);
    return 0;
}

int mem_rd_rom_c071(int, int) { return mem_rom_c070[0x1]; }
int mem_rd_rom_c072(int, int) { return mem_rom_c070[0x2]; }
int mem_rd_rom_c073(int, int) { return mem_rom_c070[0x3]; }
int mem_rd_rom_c074(int, int) { return mem_rom_c070[0x4]; }
int mem_rd_rom_c075(int, int) { return mem_rom_c070[0x5]; }
int mem_rd_rom_c076(int, int) { return mem_rom_c070[0x6]; }
int mem_rd_rom_c077(int, int) { return mem_rom_c070[0x7]; }
int mem_rd_rom_c078(int, int) { return mem_rom_c070[0x8]; }
int mem_rd_rom_c079(int, int) { return mem_rom_c070[0x9]; }
int mem_rd_rom_c07a(int, int) { return mem_rom_c070[0xA]; }
int mem_rd_rom_c07b(int, int) { return mem_rom_c070[0xB]; }
int mem_rd_rom_c07c(int, int) { return mem_rom_c070[0xC]; }
int mem_rd_rom_c07d(int, int) { return mem_rom_c070[0xD]; }
int mem_rd_rom_c07e(int, int) { return mem_rom_c070[0xE]; }
int mem_rd_rom_c07f(int, int) { return mem_rom_c070[0xF]; }
