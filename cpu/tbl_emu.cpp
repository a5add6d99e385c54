// Emulation mode (E = 1; m and x are 1).
#define QOR_TABLE_ID cpu_impl::T_EMU
#define QOR_TABLE_PREFIX emu
#define QOR_TABLE_NAME tbl_emu
#define QOR_TABLE_CYCLES(c0, c1, c2, c3, c4) c0
#include "cpu/table.inc"
