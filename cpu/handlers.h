// The 1,300 handlers of the five dispatch tables, declared by name:
// <table prefix>_<mnemonic>_<addressing mode>, and <prefix>_reset, _abort,
// _nmi and _irq for entries 256 to 259.
#pragma once
#include "core/cpu.h"

#define QOR_OP(op, mn, md, ...)    \
    void emu_##mn##_##md();        \
    void m8x8_##mn##_##md();       \
    void m8x16_##mn##_##md();      \
    void m16x8_##mn##_##md();      \
    void m16x16_##mn##_##md();
#include "cpu/opcodes.def"
#undef QOR_OP

#define QOR_ENTRIES(prefix) \
    void prefix##_reset();  \
    void prefix##_abort();  \
    void prefix##_nmi();    \
    void prefix##_irq();
QOR_ENTRIES(emu)
QOR_ENTRIES(m8x8)
QOR_ENTRIES(m8x16)
QOR_ENTRIES(m16x8)
QOR_ENTRIES(m16x16)
#undef QOR_ENTRIES
