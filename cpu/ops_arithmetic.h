// Compares, add and subtract, increments and decrements. Decimal mode
// corrects digit by digit as the chip does: each correction sees the raw sum
// of the digits below it, and V is taken before the top digit's correction,
// which is where digits above 9 give their odd results.
#pragma once
#include <cstdint>

#include "cpu/ops_addressing.h"

namespace cpu_impl {

template <int T, Am A, int C, bool W8>
QOR_INLINE void compare(uint32_t q) {
    count_base_cycles<A, C>();
    uint32_t pc = cpu_pc;
    const uint32_t m = read_operand<T, A, W8>(pc);
    cpu_pc = pc;
    q &= width_mask<W8>;
    // C cleared before N and Z are set: the two masks become one.
    cpu_p = uint8_t(set_nz<W8>(uint8_t(cpu_p & ~CPU_C), q - m) | (q >= m ? CPU_C : 0));
}
template <int T, Am A, int C>
QOR_INLINE void op_cmp() { compare<T, A, C, table_mode<T>::M8>(cpu_a); }
template <int T, Am A, int C>
QOR_INLINE void op_cpx() { compare<T, A, C, table_mode<T>::X8>(cpu_x); }
template <int T, Am A, int C>
QOR_INLINE void op_cpy() { compare<T, A, C, table_mode<T>::X8>(cpu_y); }


template <bool W8>
QOR_INLINE void add(uint32_t m, bool subtract) {
    constexpr int digits = W8 ? 2 : 4;
    constexpr uint32_t mask = width_mask<W8>;
    constexpr uint32_t sign = W8 ? 0x80 : 0x8000;
    const uint32_t a = cpu_a & mask;
    uint8_t p = cpu_p;
    if (subtract) m = ~m & mask;
    int32_t r;
    if (!(p & CPU_D)) {
        r = int32_t(a + m + (p & CPU_C));
    } else {
        int32_t carry = p & CPU_C;
        r = 0;
        for (int k = 0; k < digits; k++) {
            const int shift = 4 * k;
            const int32_t below = (int32_t(1) << shift) - 1;
            r = int32_t(a & (0xFu << shift)) + int32_t(m & (0xFu << shift)) + (carry << shift) +
                (r & below);
            if (k == digits - 1) break;
            if (!subtract) {
                if (r > (0xA << shift) - 1) r += 6 << shift;
            } else {
                if (r <= (0x10 << shift) - 1) r -= 6 << shift;
            }
            carry = r > (0x10 << shift) - 1;
        }
    }
    const uint32_t ru = uint32_t(r);
    p &= uint8_t(~(CPU_V | CPU_C));
    if (~(a ^ m) & (a ^ ru) & sign) p |= CPU_V;
    if (p & CPU_D) {
        constexpr int top = 4 * (digits - 1);
        if (!subtract) {
            if (r > (0xA << top) - 1) r += 6 << top;
        } else {
            if (r <= int32_t(mask)) r -= 6 << top;
        }
    }
    // C without a branch: carries are as good as random in real code.
    p = uint8_t(p | uint8_t(r > int32_t(mask)));
    static_assert(CPU_C == 1);
    put_low<W8>(cpu_a, uint16_t(r & int32_t(mask)));
    cpu_p = set_nz<W8>(p, uint32_t(r));
}

template <int T, Am A, int C, bool SUBTRACT>
QOR_INLINE void arith() {
    count_base_cycles<A, C>();
    uint32_t pc = cpu_pc;
    const uint16_t m = read_operand<T, A, table_mode<T>::M8>(pc);
    cpu_pc = pc;
    add<table_mode<T>::M8>(m, SUBTRACT);
}
template <int T, Am A, int C>
QOR_INLINE void op_adc() { arith<T, A, C, false>(); }
template <int T, Am A, int C>
QOR_INLINE void op_sbc() { arith<T, A, C, true>(); }

template <int T, Am A, int C>
QOR_INLINE void op_inc() {
    constexpr bool W8 = table_mode<T>::M8;
    rmw<T, A, C, W8>([](uint32_t m, uint8_t& p) {
        const uint32_t r = (m + 1) & width_mask<W8>;
        p = set_nz<W8>(p, r);
        return r;
    });
}
template <int T, Am A, int C>
QOR_INLINE void op_dec() {
    constexpr bool W8 = table_mode<T>::M8;
    rmw<T, A, C, W8>([](uint32_t m, uint8_t& p) {
        const uint32_t r = (m - 1) & width_mask<W8>;
        p = set_nz<W8>(p, r);
        return r;
    });
}

// Index increments and decrements
template <int T, int C, int DELTA>
QOR_INLINE void step_index(uint16_t& reg) {
    constexpr bool W8 = table_mode<T>::X8;
    cpu_cycles += C;
    const uint16_t r = uint16_t((reg + DELTA) & width_mask<W8>);
    put_low<W8>(reg, r);
    cpu_p = set_nz<W8>(cpu_p, r);
}
template <int T, Am, int C>
QOR_INLINE void op_inx() { step_index<T, C, 1>(cpu_x); }
template <int T, Am, int C>
QOR_INLINE void op_iny() { step_index<T, C, 1>(cpu_y); }
template <int T, Am, int C>
QOR_INLINE void op_dex() { step_index<T, C, -1>(cpu_x); }
template <int T, Am, int C>
QOR_INLINE void op_dey() { step_index<T, C, -1>(cpu_y); }

}  // namespace cpu_impl
