// Native mode, 16-bit accumulator, 8-bit index registers.
#define QOR_TABLE_ID cpu_impl::T_M16X8
#define QOR_TABLE_PREFIX m16x8
#define QOR_TABLE_NAME tbl_m16x8
#define QOR_TABLE_CYCLES(c0, c1, c2, c3, c4) c3
#include "cpu/table.inc"
