// Loads, stores and register transfers.
#pragma once
#include <cstdint>

#include "cpu/ops_addressing.h"

namespace cpu_impl {

// Handlers count their cycles and then move a value between memory and a register or between two
// registers, at a width fixed at compile time. table_mode<T>::M8 sets the width for A and for STZ,
// X8 the width for X and Y. Loads and stores let the operand helpers advance a local copy of
// cpu_pc and store it back before they change the register or memory. Loads take N and Z from the
// value read, while stores leave cpu_p alone.
template <int T, Am A, int C, bool W8>
QOR_INLINE void load(uint16_t& reg) {
    count_base_cycles<A, C>();
    uint32_t pc = cpu_pc;
    const uint16_t v = read_operand<T, A, W8>(pc);
    cpu_pc = pc;
    put_low<W8>(reg, v);
    cpu_p = set_nz<W8>(cpu_p, v);
}
template <int T, Am A, int C>
QOR_INLINE void op_lda() { load<T, A, C, table_mode<T>::M8>(cpu_a); }
template <int T, Am A, int C>
QOR_INLINE void op_ldx() { load<T, A, C, table_mode<T>::X8>(cpu_x); }
template <int T, Am A, int C>
QOR_INLINE void op_ldy() { load<T, A, C, table_mode<T>::X8>(cpu_y); }

template <int T, Am A, int C, bool W8>
QOR_INLINE void store(uint16_t v) {
    count_base_cycles<A, C>();
    uint32_t pc = cpu_pc;
    const Ea ea = effective_address<T, A>(pc);
    cpu_pc = pc;
    write_word<W8>(ea, v);
}
template <int T, Am A, int C>
QOR_INLINE void op_sta() { store<T, A, C, table_mode<T>::M8>(cpu_a); }
template <int T, Am A, int C>
QOR_INLINE void op_stx() { store<T, A, C, table_mode<T>::X8>(cpu_x); }
template <int T, Am A, int C>
QOR_INLINE void op_sty() { store<T, A, C, table_mode<T>::X8>(cpu_y); }
template <int T, Am A, int C>
QOR_INLINE void op_stz() { store<T, A, C, table_mode<T>::M8>(0); }


template <int T, Am, int C>
QOR_INLINE void op_tax() { cpu_cycles += C; transfer<table_mode<T>::X8>(cpu_x, cpu_a); }
template <int T, Am, int C>
QOR_INLINE void op_tay() { cpu_cycles += C; transfer<table_mode<T>::X8>(cpu_y, cpu_a); }
template <int T, Am, int C>
QOR_INLINE void op_txa() { cpu_cycles += C; transfer<table_mode<T>::M8>(cpu_a, cpu_x); }
template <int T, Am, int C>
QOR_INLINE void op_tya() { cpu_cycles += C; transfer<table_mode<T>::M8>(cpu_a, cpu_y); }
template <int T, Am, int C>
QOR_INLINE void op_txy() { cpu_cycles += C; transfer<table_mode<T>::X8>(cpu_y, cpu_x); }
template <int T, Am, int C>
QOR_INLINE void op_tyx() { cpu_cycles += C; transfer<table_mode<T>::X8>(cpu_x, cpu_y); }
template <int T, Am, int C>
QOR_INLINE void op_tsx() { cpu_cycles += C; transfer<table_mode<T>::X8>(cpu_x, cpu_s); }
// Copies all 16 bits even when A is 8 bits wide, so the hidden high byte of A changes too.
template <int T, Am, int C>
QOR_INLINE void op_tsc() { cpu_cycles += C; transfer<false>(cpu_a, cpu_s); }
template <int T, Am, int C>
QOR_INLINE void op_tcd() { cpu_cycles += C; transfer<false>(cpu_d, cpu_a); }
template <int T, Am, int C>
QOR_INLINE void op_tdc() { cpu_cycles += C; transfer<false>(cpu_a, cpu_d); }
template <int T, Am, int C>
QOR_INLINE void op_txs() {
    cpu_cycles += C;
    // Emulation mode keeps S in page $01 and takes only the low byte of X: $34 gives $0134. cpu_p
    // is not touched.
    if constexpr (table_mode<T>::E) cpu_s = uint16_t(0x0100 | (cpu_x & 0xFF));
    else cpu_s = cpu_x;
}
template <int T, Am, int C>
QOR_INLINE void op_tcs() {
    cpu_cycles += C;
    if constexpr (table_mode<T>::E) cpu_s = uint16_t(0x0100 | (cpu_a & 0xFF));
    else cpu_s = cpu_a;
}
template <int T, Am, int C>
QOR_INLINE void op_xba() {
    cpu_cycles += C;
    // $1234 gives $12 | $123400, and the cast cuts that to $3412.
    const uint16_t a = uint16_t((cpu_a >> 8) | (cpu_a << 8));
    cpu_a = a;
    // The flags follow the new low byte alone, whatever the width of A: $8000 in A sets Z clear
    // and N set, since $80 moves down.
    cpu_p = set_nz<true>(cpu_p, a);
}

}  // namespace cpu_impl
