// Native mode, 8-bit accumulator, 8-bit index registers.
#define QOR_TABLE_ID cpu_impl::T_M8X8
#define QOR_TABLE_PREFIX m8x8
#define QOR_TABLE_NAME tbl_m8x8
#define QOR_TABLE_CYCLES(c0, c1, c2, c3, c4) c1
#include "cpu/table.inc"
