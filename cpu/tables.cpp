// Placeholder until the opcode handlers are built.
#include "core/cpu.h"

extern const op_handler tbl_emu[260] = {};
extern const op_handler tbl_m8x8[260] = {};
extern const op_handler tbl_m8x16[260] = {};
extern const op_handler tbl_m16x8[260] = {};
extern const op_handler tbl_m16x16[260] = {};
