// Placeholder until bank mapping and the memory switches are built.
#include "core/mem.h"

int mem_80store, mem_ramrd, mem_ramwrt, mem_altzp, mem_intcxrom, mem_rombank, mem_slotc3rom,
    mem_lcbnk2, mem_lc_read_ram, mem_lc_write, mem_lc_last, mem_shadow_text, mem_shadow_hgr1,
    mem_shadow_hgr2, mem_shadow_shr, mem_shadow_aux, mem_iolc_on;
int mem_slot_rom[8];
int mem_intflag;

void mem_map_bank00() {}
void mem_map_zero_page() {}
void mem_map_io_lc() {}
void mem_map_bank_top(int, uint32_t, uint8_t*) {}
void mem_update_shadow() {}
void mem_reset() {}

int mem_wr_80store_off(int, int) { return 0; }
int mem_rw_80store_on(int, int) { return 0; }
int mem_rw_ramrd_off(int, int) { return 0; }
int mem_rw_ramrd_on(int, int) { return 0; }
int mem_rw_ramwrt_off(int, int) { return 0; }
int mem_rw_ramwrt_on(int, int) { return 0; }
int mem_rw_intcxrom_off(int, int) { return 0; }
int mem_rw_intcxrom_on(int, int) { return 0; }
int mem_rw_altzp_off(int, int) { return 0; }
int mem_rw_altzp_on(int, int) { return 0; }
int mem_rw_slotc3rom_off(int, int) { return 0; }
int mem_rw_slotc3rom_on(int, int) { return 0; }
int mem_rd_lcbnk2(int, int) { return 0; }
int mem_rd_lcram(int, int) { return 0; }
int mem_rd_ramrd(int, int) { return 0; }
int mem_rd_ramwrt(int, int) { return 0; }
int mem_rd_intcxrom(int, int) { return 0; }
int mem_rd_altzp(int, int) { return 0; }
int mem_rd_slotc3rom(int, int) { return 0; }
int mem_rd_80store(int, int) { return 0; }
int mem_rd_sltromsel(int, int) { return 0; }
int mem_wr_sltromsel(int, int) { return 0; }
int mem_rd_shadow(int, int) { return 0; }
int mem_wr_shadow(int, int) { return 0; }
int mem_rd_speed(int, int) { return 0; }
int mem_wr_speed(int, int) { return 0; }
int mem_rd_inten(int, int) { return 0; }
int mem_wr_inten(int, int) { return 0; }
int mem_rd_intflag(int, int) { return 0; }
int mem_wr_clrvblint(int, int) { return 0; }
int mem_rd_statereg(int, int) { return 0; }
int mem_wr_statereg(int, int) { return 0; }
int mem_rw_lc_c080(int, int) { return 0; }
int mem_rw_lc_c081(int, int) { return 0; }
int mem_rw_lc_c082(int, int) { return 0; }
int mem_rw_lc_c083(int, int) { return 0; }
int mem_rw_lc_c088(int, int) { return 0; }
int mem_rw_lc_c089(int, int) { return 0; }
int mem_rw_lc_c08a(int, int) { return 0; }
int mem_rw_lc_c08b(int, int) { return 0; }
int mem_rd_rom_c071(int, int) { return 0; }
int mem_rd_rom_c072(int, int) { return 0; }
int mem_rd_rom_c073(int, int) { return 0; }
int mem_rd_rom_c074(int, int) { return 0; }
int mem_rd_rom_c075(int, int) { return 0; }
int mem_rd_rom_c076(int, int) { return 0; }
int mem_rd_rom_c077(int, int) { return 0; }
int mem_rd_rom_c078(int, int) { return 0; }
int mem_rd_rom_c079(int, int) { return 0; }
int mem_rd_rom_c07a(int, int) { return 0; }
int mem_rd_rom_c07b(int, int) { return 0; }
int mem_rd_rom_c07c(int, int) { return 0; }
int mem_rd_rom_c07d(int, int) { return 0; }
int mem_rd_rom_c07e(int, int) { return 0; }
int mem_rd_rom_c07f(int, int) { return 0; }
