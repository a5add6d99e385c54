// Memory map: RAM and ROM blocks, the page table, the memory soft switches
// and the write path.
#pragma once
#include <cstdint>

// 32 bytes, so that the entry of a page is found with a shift and a mask.
struct alignas(32) page_entry {
    uint8_t* read;         // where reads of the page come from (not for I/O pages)
    uint8_t* write;        // where plain writes of the page go
    uint16_t read_flags;   // MEM_RF_IO: reads go to the I/O read table
    uint16_t write_flags;  // 0: plain store through `write`; else mem_write_slow
};

enum : uint16_t {
    MEM_RF_IO = 0x0004,
    MEM_WF_SHADOW_E0 = 0x0001,
    MEM_WF_SHADOW_E1 = 0x0002,
    MEM_WF_IO = 0x0004,
    MEM_WF_SLOW = 0x0008,
    MEM_WF_IGNORE = 0x8000,
};

// I/O handler: first word is the byte written (0 for a read), the second is
// read by no handler. The result is the byte read; write handlers return 0.
using io_handler = int (*)(int value, int unused);

extern page_entry mem_page_table[65536];
// Whoever changes where a page reads from or its read flags calls this, and
// so does a test that rewrites entries itself: the processor's fetch keeps
// the host page of PC (core/cpu.h) until the next change.
void mem_page_table_changed();
// Maps whole banks onto consecutive 64 KB of a block (null: the filler
// page), reads without flags; the start map and the sound RAM bank use it.
void mem_map_banks(int first_bank, int last_bank, uint8_t* read_base, uint8_t* write_base,
                   uint16_t write_flags);
extern const io_handler mem_io_read_table[256];
extern const io_handler mem_io_write_table[256];

// Memory blocks
extern int mem_fast_ram_mb;
extern uint8_t* mem_fast_ram;
extern uint8_t* mem_slow_ram;
extern uint8_t* mem_save_ram;
extern uint8_t* mem_rom;
extern uint32_t mem_rom_size;
extern uint8_t mem_filler_page[256];
extern int mem_rom03;
extern uint8_t* mem_rom_c070;

// Video change tracking: one mask per page of banks $E0/$E1, a bit per 8 bytes.
extern uint32_t mem_video_dirty[512];
extern const uint32_t mem_dirty_mask[256];

int mem_init();
void mem_shutdown();
void mem_frame();
void mem_reset();

void mem_write_slow(uint32_t addr, uint8_t value);
int mem_io_null(int value, int unused);

// Bank mapping
void mem_map_bank00();
// Bank $00 pages $20-$3F and their shadow flags again: the HIRES switches
// call it while 80STORE is on, when HIRES decides which 64 KB they reach.
void mem_map_hires_pages();
void mem_map_display_pages();  // text page 1 and hi-res page 1 of bank $00
void mem_map_zero_page();
void mem_map_io_lc();
void mem_map_bank_top(int first_page, uint32_t lc_offset, uint8_t* ram_base);
void mem_update_shadow();

// Switch state
extern int mem_80store, mem_ramrd, mem_ramwrt, mem_altzp, mem_intcxrom, mem_rombank,
    mem_slotc3rom, mem_lcbnk2, mem_lc_read_ram, mem_lc_write, mem_lc_last, mem_shadow_text,
    mem_shadow_hgr1, mem_shadow_hgr2, mem_shadow_shr, mem_shadow_aux, mem_iolc_on;
// Text page 2 shadowing, $C035 bit 5 inverted; only ROM 03 shadows it.
extern int mem_shadow_text2;
extern int mem_slot_rom[8];
// $C046: the interrupt flags, written by the frame work (core/timing.cpp),
// cleared through $C047.
extern int mem_intflag;
enum : int {
    MEM_INTFLAG_VBL = 0x08,   // a VBL interrupt is pending
    MEM_INTFLAG_QSEC = 0x10,  // a quarter-second interrupt is pending
};

// Soft-switch handlers of the memory map and the core's registers
int mem_wr_80store_off(int, int);
int mem_rw_80store_on(int, int);
int mem_rw_ramrd_off(int, int);
int mem_rw_ramrd_on(int, int);
int mem_rw_ramwrt_off(int, int);
int mem_rw_ramwrt_on(int, int);
int mem_rw_intcxrom_off(int, int);
int mem_rw_intcxrom_on(int, int);
int mem_rw_altzp_off(int, int);
int mem_rw_altzp_on(int, int);
int mem_rw_slotc3rom_off(int, int);
int mem_rw_slotc3rom_on(int, int);
int mem_rd_lcbnk2(int, int);
int mem_rd_lcram(int, int);
int mem_rd_ramrd(int, int);
int mem_rd_ramwrt(int, int);
int mem_rd_intcxrom(int, int);
int mem_rd_altzp(int, int);
int mem_rd_slotc3rom(int, int);
int mem_rd_80store(int, int);
int mem_rd_sltromsel(int, int);
int mem_wr_sltromsel(int, int);
int mem_rd_shadow(int, int);
int mem_wr_shadow(int, int);
int mem_rd_speed(int, int);
int mem_wr_speed(int, int);
int mem_rd_inten(int, int);
int mem_wr_inten(int, int);
int mem_rd_intflag(int, int);
int mem_wr_clrvblint(int, int);
int mem_rd_statereg(int, int);
int mem_wr_statereg(int, int);
int mem_rw_lc_c080(int, int);
int mem_rw_lc_c081(int, int);
int mem_rw_lc_c082(int, int);
int mem_rw_lc_c083(int, int);
int mem_rw_lc_c088(int, int);
int mem_rw_lc_c089(int, int);
int mem_rw_lc_c08a(int, int);
int mem_rw_lc_c08b(int, int);
// $C071-$C07F: the ROM bytes after mem_rom_c070, one handler per address.
int mem_rd_rom_c071(int, int);
int mem_rd_rom_c072(int, int);
int mem_rd_rom_c073(int, int);
int mem_rd_rom_c074(int, int);
int mem_rd_rom_c075(int, int);
int mem_rd_rom_c076(int, int);
int mem_rd_rom_c077(int, int);
int mem_rd_rom_c078(int, int);
int mem_rd_rom_c079(int, int);
int mem_rd_rom_c07a(int, int);
int mem_rd_rom_c07b(int, int);
int mem_rd_rom_c07c(int, int);
int mem_rd_rom_c07d(int, int);
int mem_rd_rom_c07e(int, int);
int mem_rd_rom_c07f(int, int);
