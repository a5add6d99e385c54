// Native mode, 8-bit accumulator, 16-bit index registers.
#define QOR_TABLE_ID cpu_impl::T_M8X16
#define QOR_TABLE_PREFIX m8x16
#define QOR_TABLE_NAME tbl_m8x16
#define QOR_TABLE_CYCLES(c0, c1, c2, c3, c4) c2
#include "cpu/table.inc"
