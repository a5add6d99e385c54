// The two I/O dispatch tables of $C000-$C0FF, fixed at build time. Each row
// holds eight addresses; N marks an address that no module claims.
#include "core/core.h"
#include "core/mem.h"
#include "devices/adb.h"
#include "devices/clock.h"
#include "devices/iwm.h"
#include "devices/sound.h"
#include "devices/video.h"

// Routes an access in the I/O page to the handler of the module that owns the address: memory,
// video, sound, ADB, clock, IWM or the core's timing. Once a page entry carries MEM_RF_IO, the
// processor's data reads and opcode fetches index the read table with the low address byte and
// call the slot without testing it, so an unclaimed slot needs mem_io_null and not a null pointer.
// Reads and writes have separate tables because one address can have different handlers by
// direction. The tables are constant and hold no machine state; compile-time checks at the end pin
// chosen slots to their addresses.
#define N mem_io_null

// The slot number is the low address byte: a read of $C019 takes index 0x19, the second entry of
// the $C018 row, core_rd_vbl. The processor's read paths pass 0, 0, so a handler is not told which
// address was read; that is why $C071-$C07F need a function each. Opcode fetches from an I/O page
// come here as well, so executing there has the same side effects as reading. extern gives the
// table external linkage, which constexpr alone would not, and constexpr lets the checks below
// read its entries.
extern constexpr io_handler mem_io_read_table[256] = {
    /* C000 */ adb_rd_keyboard, mem_rw_80store_on, mem_rw_ramrd_off, mem_rw_ramrd_on,
               mem_rw_ramwrt_off, mem_rw_ramwrt_on, mem_rw_intcxrom_off, mem_rw_intcxrom_on,
    /* C008 */ mem_rw_altzp_off, mem_rw_altzp_on, mem_rw_slotc3rom_off, mem_rw_slotc3rom_on,
               vid_rw_80col_off, vid_rw_80col_on, vid_rw_altchar_off, vid_rw_altchar_on,
    /* C010 */ adb_rw_kbd_strobe, mem_rd_lcbnk2, mem_rd_lcram, mem_rd_ramrd,
               mem_rd_ramwrt, mem_rd_intcxrom, mem_rd_altzp, mem_rd_slotc3rom,
    /* C018 */ mem_rd_80store, core_rd_vbl, vid_rd_text, vid_rd_mixed,
               vid_rd_page2, vid_rd_hires, vid_rd_altchar, vid_rd_80col,
    /* C020 */ N, N, vid_rd_text_colors, vid_rd_vgc_int,
               adb_rd_mouse_data, adb_rd_modifiers, adb_rd_data, adb_rd_status,
    /* C028 */ N, vid_rd_newvideo, N, N,
               N, mem_rd_sltromsel, vid_rd_vert_count, vid_rd_horiz_count,
    /* C030 */ snd_rw_speaker, iwm_rd_disk_reg, N, clk_rd_data,
               clk_rd_control, mem_rd_shadow, mem_rd_speed, N,
    /* C038 */ N, N, N, N,
               snd_rd_control, snd_rd_data, snd_rd_addr_lo, snd_rd_addr_hi,
    /* C040 */ N, mem_rd_inten, N, N,
               adb_rd_mega2_mouse_dx, adb_rd_mega2_mouse_dy, mem_rd_intflag, N,
    /* C048 */ N, N, N, N, N, N, N, N,
    /* C050 */ vid_rw_text_off, vid_rw_text_on, vid_rw_mixed_off, vid_rw_mixed_on,
               vid_rw_page2_off, vid_rw_page2_on, vid_rw_hires_off, vid_rw_hires_on,
    /* C058 */ N, N, N, N,
               N, N, vid_rw_dhires_on, vid_rw_dhires_off,
    /* C060 */ N, adb_rd_button0, adb_rd_button1, N,
               adb_rd_paddle0, adb_rd_paddle1, adb_rd_paddle2, adb_rd_paddle3,
    /* C068 */ mem_rd_statereg, N, N, N, N, N, N, N,
    /* C070 */ adb_rw_paddle_trigger, mem_rd_rom_c071, mem_rd_rom_c072, mem_rd_rom_c073,
               mem_rd_rom_c074, mem_rd_rom_c075, mem_rd_rom_c076, mem_rd_rom_c077,
    /* C078 */ mem_rd_rom_c078, mem_rd_rom_c079, mem_rd_rom_c07a, mem_rd_rom_c07b,
               mem_rd_rom_c07c, mem_rd_rom_c07d, mem_rd_rom_c07e, mem_rd_rom_c07f,
    /* C080 */ mem_rw_lc_c080, mem_rw_lc_c081, mem_rw_lc_c082, mem_rw_lc_c083, N, N, N, N,
    /* C088 */ mem_rw_lc_c088, mem_rw_lc_c089, mem_rw_lc_c08a, mem_rw_lc_c08b, N, N, N, N,
    /* C090 */ N, N, N, N, N, N, N, N,
    /* C098 */ N, N, N, N, N, N, N, N,
    /* C0A0 */ N, N, N, N, N, N, N, N,
    /* C0A8 */ N, N, N, N, N, N, N, N,
    /* C0B0 */ N, N, N, N, N, N, N, N,
    /* C0B8 */ N, N, N, N, N, N, N, N,
    /* C0C0 */ N, N, N, N, N, N, N, N,
    /* C0C8 */ N, N, N, N, N, N, N, N,
    /* C0D0 */ N, N, N, N, N, N, N, N,
    /* C0D8 */ N, N, N, N, N, N, N, N,
    /* C0E0 */ iwm_rd_c0e0, iwm_rd_c0e1, iwm_rd_c0e2, iwm_rd_c0e3,
               iwm_rd_c0e4, iwm_rd_c0e5, iwm_rd_c0e6, iwm_rd_c0e7,
    /* C0E8 */ iwm_rd_c0e8, iwm_rd_c0e9, iwm_rd_c0ea, iwm_rd_c0eb,
               iwm_rd_c0ec, iwm_rd_c0ed, iwm_rd_c0ee, iwm_rd_c0ef,
    /* C0F0 */ N, N, N, N, N, N, N, N,
    /* C0F8 */ N, N, N, N, N, N, N, N,
};

// Switches that react to either direction repeat their read-table handler here, so a change to one
// of them has to be made in both tables. Other addresses differ: $C000 reads the keyboard but its
// write slot turns 80store off, and $C026 reads ADB data but writes an ADB command. The pairs at
// $C050-$C057 have off at the even address and on at the odd one, while $C05E is dhires on and
// $C05F off; keep that reversed order in both tables.
extern constexpr io_handler mem_io_write_table[256] = {
    /* C000 */ mem_wr_80store_off, mem_rw_80store_on, mem_rw_ramrd_off, mem_rw_ramrd_on,
               mem_rw_ramwrt_off, mem_rw_ramwrt_on, mem_rw_intcxrom_off, mem_rw_intcxrom_on,
    /* C008 */ mem_rw_altzp_off, mem_rw_altzp_on, mem_rw_slotc3rom_off, mem_rw_slotc3rom_on,
               vid_rw_80col_off, vid_rw_80col_on, vid_rw_altchar_off, vid_rw_altchar_on,
    /* C010 */ adb_rw_kbd_strobe, N, N, N, N, N, N, N,
    /* C018 */ N, N, N, N, N, N, N, N,
    /* C020 */ N, N, vid_wr_text_colors, vid_wr_vgc_int,
               N, N, adb_wr_command, adb_wr_status,
    /* C028 */ N, vid_wr_newvideo, N, N,
               N, mem_wr_sltromsel, N, N,
    /* C030 */ snd_rw_speaker, iwm_wr_disk_reg, vid_wr_clear_vgc_int, clk_wr_data,
               clk_wr_control, mem_wr_shadow, mem_wr_speed, N,
    /* C038 */ N, N, N, N,
               snd_wr_control, snd_wr_data, snd_wr_addr_lo, snd_wr_addr_hi,
    /* C040 */ N, mem_wr_inten, N, N, N, N, N, mem_wr_clrvblint,
    /* C048 */ N, N, N, N, N, N, N, N,
    /* C050 */ vid_rw_text_off, vid_rw_text_on, vid_rw_mixed_off, vid_rw_mixed_on,
               vid_rw_page2_off, vid_rw_page2_on, vid_rw_hires_off, vid_rw_hires_on,
    /* C058 */ N, N, N, N,
               N, N, vid_rw_dhires_on, vid_rw_dhires_off,
    /* C060 */ N, N, N, N, N, N, N, N,
    /* C068 */ mem_wr_statereg, N, N, N, N, N, N, N,
    /* C070 */ adb_rw_paddle_trigger, N, N, N, N, N, N, N,
    /* C078 */ N, N, N, N, N, N, N, N,
    /* C080 */ mem_rw_lc_c080, mem_rw_lc_c081, mem_rw_lc_c082, mem_rw_lc_c083, N, N, N, N,
    /* C088 */ mem_rw_lc_c088, mem_rw_lc_c089, mem_rw_lc_c08a, mem_rw_lc_c08b, N, N, N, N,
    /* C090 */ N, N, N, N, N, N, N, N,
    /* C098 */ N, N, N, N, N, N, N, N,
    /* C0A0 */ N, N, N, N, N, N, N, N,
    /* C0A8 */ N, N, N, N, N, N, N, N,
    /* C0B0 */ N, N, N, N, N, N, N, N,
    /* C0B8 */ N, N, N, N, N, N, N, N,
    /* C0C0 */ N, N, N, N, N, N, N, N,
    /* C0C8 */ N, N, N, N, N, N, N, N,
    /* C0D0 */ N, N, N, N, N, N, N, N,
    /* C0D8 */ N, N, N, N, N, N, N, N,
    /* C0E0 */ iwm_wr_c0e0, iwm_wr_c0e1, iwm_wr_c0e2, iwm_wr_c0e3,
               iwm_wr_c0e4, iwm_wr_c0e5, iwm_wr_c0e6, iwm_wr_c0e7,
    /* C0E8 */ iwm_wr_c0e8, iwm_wr_c0e9, iwm_wr_c0ea, iwm_wr_c0eb,
               iwm_wr_c0ec, iwm_wr_c0ed, iwm_wr_c0ee, iwm_wr_c0ef,
    /* C0F0 */ N, N, N, N, N, N, N, N,
    /* C0F8 */ N, N, N, N, N, N, N, N,
};

#undef N

// A missing or extra entry would shift every address after it.
static_assert(sizeof mem_io_read_table / sizeof mem_io_read_table[0] == 256);
// With the bound written out, one entry too few still compiles and leaves a null pointer in slot
// 0xFF, which the last comparison catches. The inner slots catch a missing entry that an extra one
// further on makes up for: drop one before $C068 and add an N after it, and slot 0x68 no longer
// holds mem_rd_statereg.
static_assert(mem_io_read_table[0x68] == mem_rd_statereg && mem_io_read_table[0x8B] == mem_rw_lc_c08b &&
              mem_io_read_table[0xEF] == iwm_rd_c0ef && mem_io_read_table[0xFF] == mem_io_null);
// Slot 0x47 is tested here because its handler stands alone behind five N entries, where a
// miscount is easily made.
static_assert(mem_io_write_table[0x47] == mem_wr_clrvblint && mem_io_write_table[0x68] == mem_wr_statereg &&
              mem_io_write_table[0x8B] == mem_rw_lc_c08b && mem_io_write_table[0xEF] == iwm_wr_c0ef &&
              mem_io_write_table[0xFF] == mem_io_null);
