// Logic, bit tests, shifts and rotates, TSB and TRB.
#pragma once
#include <cstdint>

#include "cpu/ops_addressing.h"

namespace cpu_impl {

// Combines A with an operand, tests bits, or changes memory in place, at the width
// table_mode<T>::M8 gives. The logic handlers read an operand, merge the masked result into A and
// set N and Z from it. Shifts, TSB and TRB instead hand rmw a function that takes the old value
// and P by reference and returns the new value, so the addressing and the write back stay in one
// place.
template <int T, Am A, int C, typename F>
QOR_INLINE void logic(F f) {
    constexpr bool W8 = table_mode<T>::M8;
    count_base_cycles<A, C>();
    uint32_t pc = cpu_pc;
    const uint16_t m = read_operand<T, A, W8>(pc);
    cpu_pc = pc;
    const uint16_t r = uint16_t(f(cpu_a, m) & width_mask<W8>);
    put_low<W8>(cpu_a, r);
    cpu_p = set_nz<W8>(cpu_p, r);
}
template <int T, Am A, int C>
QOR_INLINE void op_ora() { logic<T, A, C>([](uint32_t a, uint32_t m) { return a | m; }); }
template <int T, Am A, int C>
QOR_INLINE void op_and() { logic<T, A, C>([](uint32_t a, uint32_t m) { return a & m; }); }
template <int T, Am A, int C>
QOR_INLINE void op_eor() { logic<T, A, C>([](uint32_t a, uint32_t m) { return a ^ m; }); }

template <int T, Am A, int C>
QOR_INLINE void op_bit() {
    constexpr bool W8 = table_mode<T>::M8;
    count_base_cycles<A, C>();
    uint32_t pc = cpu_pc;
    const uint32_t m = read_operand<T, A, W8>(pc);
    cpu_pc = pc;
    uint8_t p = cpu_p;
    // The immediate form changes Z alone. The other forms copy N and V from the operand itself,
    // not from the AND with A.
    if constexpr (A != am_imm) {
        // In 16-bit mode bits 15 and 14 move down to the N and V places: $4000 gives $40, so V is
        // set and N clear.
        const uint32_t top = W8 ? m : m >> 8;
        p = uint8_t((p & ~(CPU_N | CPU_V)) | (top & (CPU_N | CPU_V)));
    }
    p &= uint8_t(~CPU_Z);
    if ((cpu_a & m & width_mask<W8>) == 0) p |= CPU_Z;
    cpu_p = p;
}

template <int T, Am A, int C, int KIND>
QOR_INLINE void shift() {
    constexpr bool W8 = table_mode<T>::M8;
    constexpr uint32_t top = W8 ? 0x80 : 0x8000;
    rmw<T, A, C, W8>([](uint32_t m, uint8_t& p) {
        // The old carry must be read before p is rewritten below, as the rotates shift it in.
        const uint32_t c = p & CPU_C;
        uint32_t r, out;
        if constexpr (KIND == 0) { r = m << 1; out = m & top; }             // ASL
        else if constexpr (KIND == 1) { r = m >> 1; out = m & 1; }          // LSR
        else if constexpr (KIND == 2) { r = (m << 1) | c; out = m & top; }  // ROL
        else { r = (m >> 1) | (c ? top : 0); out = m & 1; }                 // ROR
        r &= width_mask<W8>;
        // An 8-bit ROL of $80 with carry set makes $101, masked to $01; out is $80, so C is set
        // and N and Z are clear.
        p = set_nz<W8>(uint8_t((p & ~CPU_C) | (out ? CPU_C : 0)), r);
        return r;
    });
}
template <int T, Am A, int C>
QOR_INLINE void op_asl() { shift<T, A, C, 0>(); }
template <int T, Am A, int C>
QOR_INLINE void op_lsr() { shift<T, A, C, 1>(); }
template <int T, Am A, int C>
QOR_INLINE void op_rol() { shift<T, A, C, 2>(); }
template <int T, Am A, int C>
QOR_INLINE void op_ror() { shift<T, A, C, 3>(); }

template <int T, Am A, int C>
QOR_INLINE void op_tsb() {
    constexpr bool W8 = table_mode<T>::M8;
    const uint32_t a = cpu_a & width_mask<W8>;
    rmw<T, A, C, W8>([a](uint32_t m, uint8_t& p) {
        // Z tests A against the old memory value, not the value written back.
        p = uint8_t((p & ~CPU_Z) | ((a & m) == 0 ? CPU_Z : 0));
        return m | a;
    });
}
template <int T, Am A, int C>
QOR_INLINE void op_trb() {
    constexpr bool W8 = table_mode<T>::M8;
    const uint32_t a = cpu_a & width_mask<W8>;
    rmw<T, A, C, W8>([a](uint32_t m, uint8_t& p) {
        p = uint8_t((p & ~CPU_Z) | ((a & m) == 0 ? CPU_Z : 0));
        // With A = $0F and memory $3C, the AND is $0C, so Z is clear and $30 is written.
        return m & ~a;
    });
}

}  // namespace cpu_impl
