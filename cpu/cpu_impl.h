// The behaviour of every 65816 instruction, written once as templates over
// the dispatch table (which fixes E, m and x at compile time) and the
// addressing mode. The table files expand the opcode list into one named
// handler per entry; each handler inlines its template body, so no handler
// looks at E, m or x while it runs.
//
// Registers live in the globals of core/cpu.h because the run loop and the
// devices read them; handlers copy what they need into locals, because every
// store through a page pointer may alias any global and would force reloads.
#pragma once
#include <cstdint>

#include "core/core.h"
#include "core/cpu.h"
#include "cpu/slow_calls.h"

#define QOR_INLINE inline __attribute__((always_inline))

namespace cpu_impl {

// Tables, in the order of the dispatch tables' prefixes.
enum : int { T_EMU = 0, T_M8X8 = 1, T_M8X16 = 2, T_M16X8 = 3, T_M16X16 = 4 };

template <int T>
struct Tr {
    static constexpr bool E = T == T_EMU;
    static constexpr bool M8 = T == T_EMU || T == T_M8X8 || T == T_M8X16;
    static constexpr bool X8 = T == T_EMU || T == T_M8X8 || T == T_M16X8;
};

enum Am : int {
    am_imm, am_abs, am_absx, am_absy, am_long, am_longx, am_absind, am_absindx, am_absindl,
    am_dp, am_dpx, am_dpy, am_dpind, am_dpindx, am_dpindy, am_dpindl, am_dpindly,
    am_sr, am_srindy, am_acc, am_imp, am_rel, am_rell, am_stk, am_blk,
};

template <Am A>
inline constexpr bool is_dp_mode = A == am_dp || A == am_dpx || A == am_dpy || A == am_dpind ||
                                   A == am_dpindx || A == am_dpindy || A == am_dpindl ||
                                   A == am_dpindly;

// ---------------------------------------------------------------------------
// Memory, operand fetch and cycles

// cpu_read_byte with its I/O path through the register-keeping stub. Writes
// are cpu_write_byte itself: most handlers end with their write, where the
// call to mem_write_slow becomes a jump, and the shadowed video stores that
// take it are far too frequent for the stub's saves.
QOR_INLINE uint8_t rd(uint32_t addr) {
    const page_entry& e = cpu_page_entry(addr);
    if (__builtin_expect(e.read_flags & MEM_RF_IO, 0)) return slow_read(addr);
    return e.read[addr & 0xFF];
}

// PC advances within the program bank (cpu_pc_step); PBR never changes by a
// fetch.
QOR_INLINE uint8_t fetch8(uint32_t& pc) {
    uint8_t v = rd(pc);
    pc = cpu_pc_step(pc, 1);
    return v;
}
// Two or three bytes in one page that is not an I/O page come through one
// page-table entry: a read of plain memory cannot remap the page, so this
// is the same as reading them one by one. Anything else goes byte by byte,
// so an I/O page sees one handler call per byte, in order.

QOR_INLINE uint16_t fetch16(uint32_t& pc) {
    const uint32_t at = pc;
    const page_entry& e = cpu_page_entry(at);
    if (__builtin_expect(!(e.read_flags & MEM_RF_IO), 1)) {
        const uint8_t* b = e.read + (at & 0xFF);
        if (__builtin_expect((at & 0xFF) != 0xFF, 1)) {
            pc = cpu_pc_step(at, 2);
            return uint16_t(b[0] | b[1] << 8);
        }
        // The low byte ends a plain page; the high byte starts the next one.
        const uint8_t lo = b[0];
        pc = cpu_pc_step(at, 1);
        return uint16_t(lo | fetch8(pc) << 8);
    }
    uint16_t lo = fetch8(pc);
    return uint16_t(lo | fetch8(pc) << 8);
}
QOR_INLINE uint32_t fetch24(uint32_t& pc) {
    const uint32_t at = pc;
    // One four-byte load, kept inside the page: the fourth byte is dropped.
    if (__builtin_expect((at & 0xFF) < 0xFD, 1)) {
        const page_entry& e = cpu_page_entry(at);
        if (__builtin_expect(!(e.read_flags & MEM_RF_IO), 1)) {
            pc = cpu_pc_step(at, 3);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            uint32_t v;
            __builtin_memcpy(&v, e.read + (at & 0xFF), 4);
            return v & 0xFFFFFF;
#else
            const uint8_t* b = e.read + (at & 0xFF);
            return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
#endif
        }
    }
    uint32_t lo = fetch8(pc);
    lo |= uint32_t(fetch8(pc)) << 8;
    return lo | uint32_t(fetch8(pc)) << 16;
}

// A word at lo and hi (hi is lo + 1 with the mode's wrap rule). Every wrap
// rule (bank, 16 bits, direct page) gives hi = lo + 1 unless lo is the last
// byte of its page, so that is the one case to test for.
QOR_INLINE uint16_t read_pair(uint32_t lo, uint32_t hi) {
    if (__builtin_expect((lo & 0xFF) != 0xFF, 1)) {
        const page_entry& e = cpu_page_entry(lo);
        if (__builtin_expect(!(e.read_flags & MEM_RF_IO), 1)) {
            const uint8_t* b = e.read + (lo & 0xFF);
            return uint16_t(b[0] | b[1] << 8);
        }
    }
    uint16_t v = rd(lo);
    return uint16_t(v | rd(hi) << 8);
}
QOR_INLINE void write_pair(uint32_t lo, uint32_t hi, uint16_t v) {
    if (__builtin_expect((lo & 0xFF) != 0xFF, 1)) {
        const page_entry& e = cpu_page_entry(lo);
        if (__builtin_expect(e.write_flags == 0, 1)) {
            uint8_t* b = e.write + (lo & 0xFF);
            b[0] = uint8_t(v);
            b[1] = uint8_t(v >> 8);
            return;
        }
    }
    write_two(lo, v & 0xFF, hi, v >> 8);
}

// Base count first, then the direct-page cycle, both before any access.
template <Am A, int C>
QOR_INLINE void start() {
    if constexpr (is_dp_mode<A>)
        cpu_cycles += C + ((cpu_d & 0xFF) != 0);
    else
        cpu_cycles += C;
}

template <int T>
QOR_INLINE void page_cycle(uint32_t a, uint32_t b) {
    if constexpr (Tr<T>::X8) cpu_cycles += ((a ^ b) & 0xFF00) != 0;
}

// A direct-page address: bank $00, 16-bit wrap; in emulation mode with
// D.lo = 0 the whole access stays inside the direct page.
template <int T>
QOR_INLINE uint32_t dp_addr(uint32_t d, uint32_t off) {
    if constexpr (Tr<T>::E) {
        // Offsets stay below $200 here (a byte, plus an 8-bit index, plus
        // one): the mask keeps the offset's low byte with D.lo = 0 and all
        // of it otherwise, without a branch. Adding $FF to D changes bit 8
        // exactly when D.lo is not 0 (bits above it may change too, which
        // such offsets do not reach); D.lo itself is left to the cycle
        // count, which tests it with a compare.
        const uint32_t mask = ((d + 0xFF) ^ d) | 0xFF;
        return (d + (off & mask)) & 0xFFFF;
    }
    return (d + off) & 0xFFFF;
}
// The same for an offset below $100: with D.lo = 0 the sum cannot leave the
// page, so no mode needs its own rule.
QOR_INLINE uint32_t dp_addr_byte(uint32_t d, uint32_t off) { return (d + off) & 0xFFFF; }

// Where an operand lies: the low byte and the byte after it. The second
// address wraps within bank $00 for direct-page and stack-relative operands
// and runs on into the next bank for every other mode.
struct Ea {
    uint32_t lo, hi;
};
QOR_INLINE Ea ea24(uint32_t a) {
    a &= 0xFFFFFF;
    return {a, (a + 1) & 0xFFFFFF};
}

template <int T, Am A>
QOR_INLINE Ea effective_address(uint32_t& pc) {
    const uint32_t dbr = uint32_t(cpu_dbr) << 16;
    if constexpr (A == am_abs) {
        return ea24(dbr | fetch16(pc));
    } else if constexpr (A == am_absx || A == am_absy) {
        uint32_t a = fetch16(pc);
        uint32_t ea = (dbr + a + (A == am_absx ? cpu_x : cpu_y)) & 0xFFFFFF;
        page_cycle<T>(a, ea);
        return ea24(ea);
    } else if constexpr (A == am_long) {
        return ea24(fetch24(pc));
    } else if constexpr (A == am_longx) {
        return ea24(fetch24(pc) + cpu_x);
    } else if constexpr (A == am_dp || A == am_dpx || A == am_dpy) {
        uint32_t off = fetch8(pc);
        if constexpr (A == am_dpx) off += cpu_x;
        if constexpr (A == am_dpy) off += cpu_y;
        const uint32_t d = cpu_d;
        if constexpr (A == am_dp) return {dp_addr_byte(d, off), dp_addr<T>(d, off + 1)};
        else return {dp_addr<T>(d, off), dp_addr<T>(d, off + 1)};
    } else if constexpr (A == am_dpind || A == am_dpindy) {
        const uint32_t dd = fetch8(pc), d = cpu_d;
        const uint32_t p = read_pair(dp_addr_byte(d, dd), dp_addr<T>(d, dd + 1));
        if constexpr (A == am_dpind) return ea24(dbr | p);
        uint32_t ea = ((dbr | p) + cpu_y) & 0xFFFFFF;
        page_cycle<T>(p, ea);
        return ea24(ea);
    } else if constexpr (A == am_dpindx) {
        const uint32_t d = cpu_d;
        const uint32_t off = fetch8(pc) + uint32_t(cpu_x);
        // Only with D.lo = 0 does emulation mode keep the pointer inside the
        // direct page; otherwise it is D plus the offset, in bank $00.
        const uint32_t p = read_pair(dp_addr<T>(d, off), dp_addr<T>(d, off + 1));
        return ea24(dbr | p);
    } else if constexpr (A == am_dpindl || A == am_dpindly) {
        // Long pointers are never confined to the page, in any mode.
        const uint32_t dd = fetch8(pc), d = cpu_d;
        uint32_t p = read_pair((d + dd) & 0xFFFF, (d + dd + 1) & 0xFFFF);
        p |= uint32_t(rd((d + dd + 2) & 0xFFFF)) << 16;
        if constexpr (A == am_dpindly) p += cpu_y;
        return ea24(p);
    } else if constexpr (A == am_sr) {
        const uint32_t a = (uint32_t(cpu_s) + fetch8(pc)) & 0xFFFF;
        return {a, (a + 1) & 0xFFFF};
    } else if constexpr (A == am_srindy) {
        const uint32_t a = uint32_t(cpu_s) + fetch8(pc);
        const uint32_t p = read_pair(a & 0xFFFF, (a + 1) & 0xFFFF);
        return ea24((dbr | p) + cpu_y);
    } else {
        static_assert(A == am_abs, "not a data addressing mode");
    }
}

// The operand of a read instruction: the immediate bytes or the data at the
// effective address, 8 or 16 bits.
template <int T, Am A, bool W8>
QOR_INLINE uint16_t read_operand(uint32_t& pc) {
    if constexpr (A == am_imm) {
        if constexpr (W8) return fetch8(pc);
        else return fetch16(pc);
    } else {
        const Ea ea = effective_address<T, A>(pc);
        if constexpr (W8) return rd(ea.lo);
        else return read_pair(ea.lo, ea.hi);
    }
}

template <bool W8>
QOR_INLINE void write_word(const Ea& ea, uint16_t v) {
    if constexpr (W8) cpu_write_byte(ea.lo, uint8_t(v));
    else write_pair(ea.lo, ea.hi, v);
}

// ---------------------------------------------------------------------------
// Flags and register widths

// N and Z of each byte value: one load instead of a sign test and a zero test.
struct NzTable {
    uint8_t v[256];
    constexpr NzTable() : v() {
        for (int i = 0; i < 256; i++) v[i] = uint8_t((i & 0x80) | (i == 0 ? CPU_Z : 0));
    }
    constexpr uint8_t operator[](uint32_t i) const { return v[i]; }
};
inline constexpr NzTable nz_of_byte{};

template <bool W8>
QOR_INLINE uint8_t set_nz(uint8_t p, uint32_t v) {
    p &= uint8_t(~(CPU_N | CPU_Z));
    if constexpr (W8) {
        return uint8_t(p | nz_of_byte[v & 0xFF]);
    } else {
        v &= 0xFFFF;
        return uint8_t(p | ((v & 0x8000) >> 8) | (v == 0 ? CPU_Z : 0));
    }
}

template <bool W8>
QOR_INLINE uint16_t set_low(uint16_t reg, uint16_t v) {
    if constexpr (W8) return uint16_t((reg & 0xFF00) | (v & 0xFF));
    else return v;
}

// The same as reg = set_low<W8>(reg, v): with 8 bits, a store of the low
// byte alone, which needs no load of the register's high byte.
template <bool W8>
QOR_INLINE void put_low(uint16_t& reg, uint16_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if constexpr (W8) {
        *reinterpret_cast<uint8_t*>(&reg) = uint8_t(v);
        return;
    }
#endif
    reg = set_low<W8>(reg, v);
}

template <bool W8>
inline constexpr uint32_t width_mask = W8 ? 0xFFu : 0xFFFFu;

// ---------------------------------------------------------------------------
// Stack. The 6502 pushes and pulls keep S in page $01 in emulation mode;
// the 65816's own stack instructions move all 16 bits of S while they run
// and put S back into page $01 at the end, as the chip does.

// LINEAR: all 16 bits of S count (native mode, and the 65816's own stack
// instructions in emulation mode); otherwise S.lo alone in emulation mode.
template <int T, bool LINEAR>
QOR_INLINE uint16_t stack_step(uint16_t s, int delta) {
    if constexpr (Tr<T>::E && !LINEAR) return uint16_t((s & 0xFF00) | ((s + delta) & 0xFF));
    else return uint16_t(s + delta);
}
template <int T, bool LINEAR = false>
QOR_INLINE void push(uint16_t& s, uint8_t v) {
    cpu_write_byte(s, v);
    s = stack_step<T, LINEAR>(s, -1);
}
template <int T, bool LINEAR = false>
QOR_INLINE uint8_t pull(uint16_t& s) {
    s = stack_step<T, LINEAR>(s, 1);
    return rd(s);
}
// A word: high byte pushed first, low byte pulled first. Both bytes in one
// page take one page-table entry.
template <int T, bool LINEAR = false>
QOR_INLINE void push_word(uint16_t& s, uint16_t v) {
    if (__builtin_expect((s & 0xFF) != 0, 1)) {
        const page_entry& e = cpu_page_entry(s);
        if (__builtin_expect(e.write_flags == 0, 1)) {
            uint8_t* b = e.write + (s & 0xFF);
            b[0] = uint8_t(v >> 8);
            b[-1] = uint8_t(v);
            s = stack_step<T, LINEAR>(s, -2);
            return;
        }
    }
    push<T, LINEAR>(s, uint8_t(v >> 8));
    push<T, LINEAR>(s, uint8_t(v));
}
template <int T, bool LINEAR = false>
QOR_INLINE uint16_t pull_word(uint16_t& s) {
    const uint16_t first = stack_step<T, LINEAR>(s, 1);
    if (__builtin_expect((first & 0xFF) != 0xFF, 1)) {
        const page_entry& e = cpu_page_entry(first);
        if (__builtin_expect(!(e.read_flags & MEM_RF_IO), 1)) {
            const uint8_t* b = e.read + (first & 0xFF);
            s = uint16_t(first + 1);
            return uint16_t(b[0] | b[1] << 8);
        }
    }
    uint16_t v = pull<T, LINEAR>(s);
    return uint16_t(v | pull<T, LINEAR>(s) << 8);
}
// The same writes for a handler that has already stored its new S and
// everything else: the push is its last act, so a slow write is a jump.
template <int T, bool LINEAR = false>
QOR_INLINE void push_word_last(uint16_t s, uint16_t v) {
    if (__builtin_expect((s & 0xFF) != 0, 1)) {
        const page_entry& e = cpu_page_entry(s);
        if (__builtin_expect(e.write_flags == 0, 1)) {
            uint8_t* b = e.write + (s & 0xFF);
            b[0] = uint8_t(v >> 8);
            b[-1] = uint8_t(v);
            return;
        }
    }
    write_two(s, v >> 8, stack_step<T, LINEAR>(s, -1), v & 0xFF);
}
template <int T>
QOR_INLINE void push_n(uint16_t& s, uint8_t v) { push<T, true>(s, v); }
template <int T>
QOR_INLINE uint8_t pull_n(uint16_t& s) { return pull<T, true>(s); }
template <int T>
QOR_INLINE uint16_t stack_end(uint16_t s) {
    if constexpr (Tr<T>::E) return uint16_t(0x0100 | (s & 0xFF));
    else return s;
}

// The flags that the emulation table always holds set.
template <int T>
QOR_INLINE uint8_t fix_p(uint8_t p) {
    if constexpr (Tr<T>::E) return uint8_t(p | CPU_M | CPU_X);
    else return p;
}

// ---------------------------------------------------------------------------
// Loads and stores

template <int T, Am A, int C, bool W8>
QOR_INLINE void load(uint16_t& reg) {
    start<A, C>();
    uint32_t pc = cpu_pc;
    const uint16_t v = read_operand<T, A, W8>(pc);
    cpu_pc = pc;
    put_low<W8>(reg, v);
    cpu_p = set_nz<W8>(cpu_p, v);
}
template <int T, Am A, int C>
QOR_INLINE void op_lda() { load<T, A, C, Tr<T>::M8>(cpu_a); }
template <int T, Am A, int C>
QOR_INLINE void op_ldx() { load<T, A, C, Tr<T>::X8>(cpu_x); }
template <int T, Am A, int C>
QOR_INLINE void op_ldy() { load<T, A, C, Tr<T>::X8>(cpu_y); }

template <int T, Am A, int C, bool W8>
QOR_INLINE void store(uint16_t v) {
    start<A, C>();
    uint32_t pc = cpu_pc;
    const Ea ea = effective_address<T, A>(pc);
    cpu_pc = pc;
    write_word<W8>(ea, v);
}
template <int T, Am A, int C>
QOR_INLINE void op_sta() { store<T, A, C, Tr<T>::M8>(cpu_a); }
template <int T, Am A, int C>
QOR_INLINE void op_stx() { store<T, A, C, Tr<T>::X8>(cpu_x); }
template <int T, Am A, int C>
QOR_INLINE void op_sty() { store<T, A, C, Tr<T>::X8>(cpu_y); }
template <int T, Am A, int C>
QOR_INLINE void op_stz() { store<T, A, C, Tr<T>::M8>(0); }

// ---------------------------------------------------------------------------
// Logic, bit tests, compares

template <int T, Am A, int C, typename F>
QOR_INLINE void logic(F f) {
    constexpr bool W8 = Tr<T>::M8;
    start<A, C>();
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
    constexpr bool W8 = Tr<T>::M8;
    start<A, C>();
    uint32_t pc = cpu_pc;
    const uint32_t m = read_operand<T, A, W8>(pc);
    cpu_pc = pc;
    uint8_t p = cpu_p;
    if constexpr (A != am_imm) {
        const uint32_t top = W8 ? m : m >> 8;
        p = uint8_t((p & ~(CPU_N | CPU_V)) | (top & (CPU_N | CPU_V)));
    }
    p &= uint8_t(~CPU_Z);
    if ((cpu_a & m & width_mask<W8>) == 0) p |= CPU_Z;
    cpu_p = p;
}

template <int T, Am A, int C, bool W8>
QOR_INLINE void compare(uint32_t q) {
    start<A, C>();
    uint32_t pc = cpu_pc;
    const uint32_t m = read_operand<T, A, W8>(pc);
    cpu_pc = pc;
    q &= width_mask<W8>;
    // C cleared before N and Z are set: the two masks become one.
    cpu_p = uint8_t(set_nz<W8>(uint8_t(cpu_p & ~CPU_C), q - m) | (q >= m ? CPU_C : 0));
}
template <int T, Am A, int C>
QOR_INLINE void op_cmp() { compare<T, A, C, Tr<T>::M8>(cpu_a); }
template <int T, Am A, int C>
QOR_INLINE void op_cpx() { compare<T, A, C, Tr<T>::X8>(cpu_x); }
template <int T, Am A, int C>
QOR_INLINE void op_cpy() { compare<T, A, C, Tr<T>::X8>(cpu_y); }

// ---------------------------------------------------------------------------
// Add and subtract. Decimal mode corrects digit by digit as the chip does:
// each correction sees the raw sum of the digits below it, and V is taken
// before the top digit's correction, which is where digits above 9 give
// their odd results.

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
    if (r > int32_t(mask)) p |= CPU_C;
    put_low<W8>(cpu_a, uint16_t(r & int32_t(mask)));
    cpu_p = set_nz<W8>(p, uint32_t(r));
}

template <int T, Am A, int C, bool SUBTRACT>
QOR_INLINE void arith() {
    start<A, C>();
    uint32_t pc = cpu_pc;
    const uint16_t m = read_operand<T, A, Tr<T>::M8>(pc);
    cpu_pc = pc;
    add<Tr<T>::M8>(m, SUBTRACT);
}
template <int T, Am A, int C>
QOR_INLINE void op_adc() { arith<T, A, C, false>(); }
template <int T, Am A, int C>
QOR_INLINE void op_sbc() { arith<T, A, C, true>(); }

// ---------------------------------------------------------------------------
// Read-modify-write: shifts, rotates, increments, decrements, TSB, TRB.
// Each byte of the operand is read once and written once.

template <int T, Am A, int C, bool W8, typename F>
QOR_INLINE void rmw(F f) {
    start<A, C>();
    if constexpr (A == am_acc) {
        uint8_t p = cpu_p;
        const uint32_t r = f(uint32_t(cpu_a) & width_mask<W8>, p);
        put_low<W8>(cpu_a, uint16_t(r));
        cpu_p = p;
    } else {
        uint32_t pc = cpu_pc;
        const Ea ea = effective_address<T, A>(pc);
        cpu_pc = pc;
        uint32_t m;
        if constexpr (W8) m = rd(ea.lo);
        else m = read_pair(ea.lo, ea.hi);
        uint8_t p = cpu_p;
        const uint32_t r = f(m, p);
        cpu_p = p;
        write_word<W8>(ea, uint16_t(r));
    }
}

template <int T, Am A, int C, int KIND>
QOR_INLINE void shift() {
    constexpr bool W8 = Tr<T>::M8;
    constexpr uint32_t top = W8 ? 0x80 : 0x8000;
    rmw<T, A, C, W8>([](uint32_t m, uint8_t& p) {
        const uint32_t c = p & CPU_C;
        uint32_t r, out;
        if constexpr (KIND == 0) { r = m << 1; out = m & top; }             // ASL
        else if constexpr (KIND == 1) { r = m >> 1; out = m & 1; }          // LSR
        else if constexpr (KIND == 2) { r = (m << 1) | c; out = m & top; }  // ROL
        else { r = (m >> 1) | (c ? top : 0); out = m & 1; }                 // ROR
        r &= width_mask<W8>;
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
QOR_INLINE void op_inc() {
    constexpr bool W8 = Tr<T>::M8;
    rmw<T, A, C, W8>([](uint32_t m, uint8_t& p) {
        const uint32_t r = (m + 1) & width_mask<W8>;
        p = set_nz<W8>(p, r);
        return r;
    });
}
template <int T, Am A, int C>
QOR_INLINE void op_dec() {
    constexpr bool W8 = Tr<T>::M8;
    rmw<T, A, C, W8>([](uint32_t m, uint8_t& p) {
        const uint32_t r = (m - 1) & width_mask<W8>;
        p = set_nz<W8>(p, r);
        return r;
    });
}
template <int T, Am A, int C>
QOR_INLINE void op_tsb() {
    constexpr bool W8 = Tr<T>::M8;
    const uint32_t a = cpu_a & width_mask<W8>;
    rmw<T, A, C, W8>([a](uint32_t m, uint8_t& p) {
        p = uint8_t((p & ~CPU_Z) | ((a & m) == 0 ? CPU_Z : 0));
        return m | a;
    });
}
template <int T, Am A, int C>
QOR_INLINE void op_trb() {
    constexpr bool W8 = Tr<T>::M8;
    const uint32_t a = cpu_a & width_mask<W8>;
    rmw<T, A, C, W8>([a](uint32_t m, uint8_t& p) {
        p = uint8_t((p & ~CPU_Z) | ((a & m) == 0 ? CPU_Z : 0));
        return m & ~a;
    });
}

// Index increments and decrements
template <int T, int C, int DELTA>
QOR_INLINE void step_index(uint16_t& reg) {
    constexpr bool W8 = Tr<T>::X8;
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

// ---------------------------------------------------------------------------
// Transfers

// A transfer of the given width into a register, with N and Z.
template <bool W8>
QOR_INLINE void transfer(uint16_t& dst, uint16_t v) {
    put_low<W8>(dst, v);
    cpu_p = set_nz<W8>(cpu_p, v);
}
template <int T, Am, int C>
QOR_INLINE void op_tax() { cpu_cycles += C; transfer<Tr<T>::X8>(cpu_x, cpu_a); }
template <int T, Am, int C>
QOR_INLINE void op_tay() { cpu_cycles += C; transfer<Tr<T>::X8>(cpu_y, cpu_a); }
template <int T, Am, int C>
QOR_INLINE void op_txa() { cpu_cycles += C; transfer<Tr<T>::M8>(cpu_a, cpu_x); }
template <int T, Am, int C>
QOR_INLINE void op_tya() { cpu_cycles += C; transfer<Tr<T>::M8>(cpu_a, cpu_y); }
template <int T, Am, int C>
QOR_INLINE void op_txy() { cpu_cycles += C; transfer<Tr<T>::X8>(cpu_y, cpu_x); }
template <int T, Am, int C>
QOR_INLINE void op_tyx() { cpu_cycles += C; transfer<Tr<T>::X8>(cpu_x, cpu_y); }
template <int T, Am, int C>
QOR_INLINE void op_tsx() { cpu_cycles += C; transfer<Tr<T>::X8>(cpu_x, cpu_s); }
template <int T, Am, int C>
QOR_INLINE void op_tsc() { cpu_cycles += C; transfer<false>(cpu_a, cpu_s); }
template <int T, Am, int C>
QOR_INLINE void op_tcd() { cpu_cycles += C; transfer<false>(cpu_d, cpu_a); }
template <int T, Am, int C>
QOR_INLINE void op_tdc() { cpu_cycles += C; transfer<false>(cpu_a, cpu_d); }
template <int T, Am, int C>
QOR_INLINE void op_txs() {
    cpu_cycles += C;
    if constexpr (Tr<T>::E) cpu_s = uint16_t(0x0100 | (cpu_x & 0xFF));
    else cpu_s = cpu_x;
}
template <int T, Am, int C>
QOR_INLINE void op_tcs() {
    cpu_cycles += C;
    if constexpr (Tr<T>::E) cpu_s = uint16_t(0x0100 | (cpu_a & 0xFF));
    else cpu_s = cpu_a;
}
template <int T, Am, int C>
QOR_INLINE void op_xba() {
    cpu_cycles += C;
    const uint16_t a = uint16_t((cpu_a >> 8) | (cpu_a << 8));
    cpu_a = a;
    cpu_p = set_nz<true>(cpu_p, a);
}

// ---------------------------------------------------------------------------
// Branches, jumps, calls, returns

template <int T, int C, uint8_t FLAG, bool SET>
QOR_INLINE void branch() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const int8_t off = int8_t(fetch8(pc));
    if (((cpu_p & FLAG) != 0) == SET) {
        const uint32_t target = cpu_pc_step(pc, uint32_t(int32_t(off)));
        uint32_t extra = 1;
        if constexpr (Tr<T>::E) extra += ((target ^ pc) & 0xFF00) != 0;
        cpu_cycles += extra;
        pc = target;
    }
    cpu_pc = pc;
}
template <int T, Am, int C>
QOR_INLINE void op_bpl() { branch<T, C, CPU_N, false>(); }
template <int T, Am, int C>
QOR_INLINE void op_bmi() { branch<T, C, CPU_N, true>(); }
template <int T, Am, int C>
QOR_INLINE void op_bvc() { branch<T, C, CPU_V, false>(); }
template <int T, Am, int C>
QOR_INLINE void op_bvs() { branch<T, C, CPU_V, true>(); }
template <int T, Am, int C>
QOR_INLINE void op_bcc() { branch<T, C, CPU_C, false>(); }
template <int T, Am, int C>
QOR_INLINE void op_bcs() { branch<T, C, CPU_C, true>(); }
template <int T, Am, int C>
QOR_INLINE void op_bne() { branch<T, C, CPU_Z, false>(); }
template <int T, Am, int C>
QOR_INLINE void op_beq() { branch<T, C, CPU_Z, true>(); }

// BRA has no taken cycle of its own: 2 cycles, and the page crossing in
// emulation mode.
template <int T, Am, int C>
QOR_INLINE void op_bra() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const int8_t off = int8_t(fetch8(pc));
    const uint32_t target = cpu_pc_step(pc, uint32_t(int32_t(off)));
    if constexpr (Tr<T>::E) cpu_cycles += ((target ^ pc) & 0xFF00) != 0;
    cpu_pc = target;
}
template <int T, Am, int C>
QOR_INLINE void op_brl() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint16_t off = fetch16(pc);
    cpu_pc = cpu_pc_step(pc, off);
}

template <int T, Am A, int C>
QOR_INLINE void op_jmp() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint32_t bank = pc & 0xFF0000;
    const uint32_t a = fetch16(pc);
    if constexpr (A == am_abs) {
        cpu_pc = bank | a;
    } else if constexpr (A == am_absind) {
        // The pointer lies in bank $00 and wraps within it.
        cpu_pc = bank | read_pair(a, (a + 1) & 0xFFFF);
    } else {
        static_assert(A == am_absindx);
        // The pointer lies in the program bank.
        const uint32_t pa = a + cpu_x;
        cpu_pc = bank | read_pair(bank | (pa & 0xFFFF), bank | ((pa + 1) & 0xFFFF));
    }
}
template <int T, Am A, int C>
QOR_INLINE void op_jml() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    if constexpr (A == am_long) {
        cpu_pc = fetch24(pc);
    } else {
        static_assert(A == am_absindl);
        const uint32_t a = fetch16(pc);
        uint32_t t = read_pair(a, (a + 1) & 0xFFFF);
        t |= uint32_t(rd((a + 2) & 0xFFFF)) << 16;
        cpu_pc = t;
    }
}
template <int T, Am A, int C>
QOR_INLINE void op_jsr() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint32_t bank = pc & 0xFF0000;
    uint16_t s = cpu_s;
    if constexpr (A == am_abs) {
        const uint32_t a = fetch16(pc);
        const uint32_t ret = (pc - 1) & 0xFFFF;
        cpu_s = stack_step<T, false>(s, -2);
        cpu_pc = bank | a;
        push_word_last<T>(s, uint16_t(ret));
    } else {
        static_assert(A == am_absindx);
        // The chip pushes between the two operand bytes, before it reads the
        // pointer; the return address is that of the second operand byte.
        uint32_t a = fetch8(pc);
        const uint32_t ret = pc & 0xFFFF;
        push_word<T, true>(s, uint16_t(ret));
        a |= uint32_t(fetch8(pc)) << 8;
        cpu_s = stack_end<T>(s);
        const uint32_t pa = a + cpu_x;
        cpu_pc = bank | read_pair(bank | (pa & 0xFFFF), bank | ((pa + 1) & 0xFFFF));
    }
}
template <int T, Am, int C>
QOR_INLINE void op_jsl() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint16_t s = cpu_s;
    const uint8_t pbr = uint8_t(pc >> 16);
    const uint32_t a = fetch24(pc);
    const uint16_t ret = uint16_t(pc - 1);
    cpu_s = stack_end<T>(uint16_t(s - 3));
    cpu_pc = a;
    // PBR, then the return address high and low byte, as the last act.
    if (__builtin_expect((s & 0xFF) >= 2, 1)) {
        const page_entry& e = cpu_page_entry(s);
        if (__builtin_expect(e.write_flags == 0, 1)) {
            uint8_t* b = e.write + (s & 0xFF);
            b[0] = pbr;
            b[-1] = uint8_t(ret >> 8);
            b[-2] = uint8_t(ret);
            return;
        }
    }
    write_three(s, pbr, uint16_t(s - 1), ret >> 8, uint16_t(s - 2), ret & 0xFF);
}
template <int T, Am, int C>
QOR_INLINE void op_rts() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    const uint32_t t = pull_word<T>(s);
    cpu_s = s;
    cpu_pc = cpu_pc_step(cpu_pc & 0xFF0000, t + 1);
}
template <int T, Am, int C>
QOR_INLINE void op_rtl() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    const uint32_t t = pull_word<T, true>(s);
    const uint32_t bank = uint32_t(pull_n<T>(s)) << 16;
    cpu_s = stack_end<T>(s);
    cpu_pc = bank | ((t + 1) & 0xFFFF);
}

// ---------------------------------------------------------------------------
// Pushes and pulls

template <int T, bool W8>
QOR_INLINE void push_index(uint16_t v) {
    const uint16_t s = cpu_s;
    cpu_s = stack_step<T, false>(s, W8 ? -1 : -2);
    if constexpr (W8) cpu_write_byte(s, uint8_t(v));
    else push_word_last<T>(s, v);
}
template <int T, Am, int C>
QOR_INLINE void op_pha() {
    cpu_cycles += C;
    push_index<T, Tr<T>::M8>(cpu_a);
}
template <int T, Am, int C>
QOR_INLINE void op_phx() { cpu_cycles += C; push_index<T, Tr<T>::X8>(cpu_x); }
template <int T, Am, int C>
QOR_INLINE void op_phy() { cpu_cycles += C; push_index<T, Tr<T>::X8>(cpu_y); }
template <int T, Am, int C>
QOR_INLINE void op_php() { cpu_cycles += C; push_index<T, true>(cpu_p); }
template <int T, Am, int C>
QOR_INLINE void op_phb() { cpu_cycles += C; push_index<T, true>(cpu_dbr); }
template <int T, Am, int C>
QOR_INLINE void op_phk() { cpu_cycles += C; push_index<T, true>(uint16_t(cpu_pc >> 16)); }

template <int T, bool W8>
QOR_INLINE uint16_t pull_register() {
    uint16_t s = cpu_s;
    uint16_t v;
    if constexpr (W8) v = pull<T>(s);
    else v = pull_word<T>(s);
    cpu_s = s;
    return v;
}
template <int T, Am, int C>
QOR_INLINE void op_pla() {
    cpu_cycles += C;
    transfer<Tr<T>::M8>(cpu_a, pull_register<T, Tr<T>::M8>());
}
template <int T, Am, int C>
QOR_INLINE void op_plx() {
    cpu_cycles += C;
    transfer<Tr<T>::X8>(cpu_x, pull_register<T, Tr<T>::X8>());
}
template <int T, Am, int C>
QOR_INLINE void op_ply() {
    cpu_cycles += C;
    transfer<Tr<T>::X8>(cpu_y, pull_register<T, Tr<T>::X8>());
}
template <int T, Am, int C>
QOR_INLINE void op_plp() {
    cpu_cycles += C;
    const uint8_t p = fix_p<T>(uint8_t(pull_register<T, true>()));
    cpu_p = p;
    cpu_select_table();
}
template <int T, Am, int C>
QOR_INLINE void op_plb() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    const uint8_t v = pull_n<T>(s);
    cpu_s = stack_end<T>(s);
    cpu_dbr = v;
    cpu_p = set_nz<true>(cpu_p, v);
}
template <int T, Am, int C>
QOR_INLINE void op_phd() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    push_word<T, true>(s, cpu_d);
    cpu_s = stack_end<T>(s);
}
template <int T, Am, int C>
QOR_INLINE void op_pld() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    const uint16_t v = pull_word<T, true>(s);
    cpu_s = stack_end<T>(s);
    cpu_d = v;
    cpu_p = set_nz<false>(cpu_p, v);
}
template <int T>
QOR_INLINE void push_word_n(uint16_t v) {
    const uint16_t s = cpu_s;
    cpu_s = stack_end<T>(stack_step<T, true>(s, -2));
    push_word_last<T, true>(s, v);
}
template <int T, Am, int C>
QOR_INLINE void op_pea() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint16_t v = fetch16(pc);
    cpu_pc = pc;
    push_word_n<T>(v);
}
template <int T, Am, int C>
QOR_INLINE void op_pei() {
    start<am_dp, C>();
    uint32_t pc = cpu_pc;
    const uint32_t a = uint32_t(cpu_d) + fetch8(pc);
    cpu_pc = pc;
    const uint16_t v = read_pair(a & 0xFFFF, (a + 1) & 0xFFFF);
    push_word_n<T>(v);
}
template <int T, Am, int C>
QOR_INLINE void op_per() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint16_t off = fetch16(pc);
    cpu_pc = pc;
    push_word_n<T>(uint16_t(pc + off));
}

// ---------------------------------------------------------------------------
// Interrupts and processor control

// Vectors of the reset and the hardware interrupts come from the ROM's last
// page; BRK and COP read theirs from bank $00 like any other memory.
QOR_INLINE uint16_t read_vector(uint32_t addr) { return read_pair(addr, addr + 1); }

// The frame of an interrupt: PBR (native only), PC, P. DBR is left alone.
template <int T>
QOR_INLINE void push_frame(uint8_t p_pushed) {
    uint16_t s = cpu_s;
    const uint32_t pc = cpu_pc;
    if constexpr (!Tr<T>::E) push<T>(s, uint8_t(pc >> 16));
    push_word<T>(s, uint16_t(pc));
    push<T>(s, p_pushed);
    cpu_s = s;
    cpu_p = uint8_t((cpu_p | CPU_I) & ~CPU_D);
}

template <int T, uint32_t VEC_NATIVE, uint32_t VEC_EMU>
QOR_INLINE void software_interrupt(int cycles) {
    cpu_cycles += cycles;
    // The signature byte is read and skipped: RTI returns after it.
    uint32_t pc = cpu_pc;
    fetch8(pc);
    cpu_pc = pc;
    push_frame<T>(cpu_p);
    cpu_pc = read_vector(Tr<T>::E ? VEC_EMU : VEC_NATIVE);
}
template <int T, Am, int C>
QOR_INLINE void op_brk() { software_interrupt<T, 0x00FFE6, 0x00FFFE>(C); }
template <int T, Am, int C>
QOR_INLINE void op_cop() { software_interrupt<T, 0x00FFE4, 0x00FFF4>(C); }

template <int T, uint32_t VEC_NATIVE, uint32_t VEC_EMU>
QOR_INLINE void hardware_interrupt() {
    cpu_waiting = 0;
    // The pushed status of a hardware interrupt has B (bit 4) clear in
    // emulation mode.
    push_frame<T>(Tr<T>::E ? uint8_t(cpu_p & ~CPU_X) : cpu_p);
    cpu_pc = read_vector(Tr<T>::E ? VEC_EMU : VEC_NATIVE);
    cpu_cycles += Tr<T>::E ? 7 : 8;
}
template <int T>
QOR_INLINE void entry_abort() {
    cpu_abort_request = 0;
    hardware_interrupt<T, 0xFFFFE8, 0xFFFFF8>();
}
template <int T>
QOR_INLINE void entry_nmi() {
    cpu_nmi_request = 0;
    hardware_interrupt<T, 0xFFFFEA, 0xFFFFFA>();
}
template <int T>
QOR_INLINE void entry_irq() {
    hardware_interrupt<T, 0xFFFFEE, 0xFFFFFE>();
}
template <int T>
QOR_INLINE void entry_reset() {
    cpu_reset_request = 0;
    cpu_abort_request = 0;
    cpu_nmi_request = 0;
    cpu_clear_irq();
    cpu_waiting = 0;
    cpu_stopped = 0;
    cpu_p = CPU_M | CPU_X | CPU_I;
    cpu_e = 1;
    cpu_d = 0;
    cpu_dbr = 0;
    cpu_s = 0x01FF;
    cpu_a = cpu_x = cpu_y = 0;
    cpu_pc = read_vector(0xFFFFFC);
    cpu_select_table();
}

template <int T, Am, int C>
QOR_INLINE void op_rti() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    const uint8_t p = fix_p<T>(pull<T>(s));
    uint32_t pc = pull_word<T>(s);
    if constexpr (Tr<T>::E) pc |= cpu_pc & 0xFF0000;
    else pc |= uint32_t(pull<T>(s)) << 16;
    cpu_s = s;
    cpu_pc = pc;
    cpu_p = p;
    // Six cycles in emulation mode, where no bank byte is pulled.
    if constexpr (Tr<T>::E) cpu_cycles -= 1;
    cpu_select_table();
}

template <int T, Am, int C>
QOR_INLINE void op_rep() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint8_t v = fetch8(pc);
    cpu_pc = pc;
    cpu_p = fix_p<T>(uint8_t(cpu_p & ~v));
    cpu_select_table();
}
template <int T, Am, int C>
QOR_INLINE void op_sep() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint8_t v = fetch8(pc);
    cpu_pc = pc;
    const uint8_t p = uint8_t(cpu_p | v);
    cpu_p = p;
    cpu_select_table();
}
template <int T, Am, int C>
QOR_INLINE void op_xce() {
    cpu_cycles += C;
    uint8_t p = cpu_p;
    const int carry = p & CPU_C;
    // The old E is this table's.
    p = uint8_t((p & ~CPU_C) | (Tr<T>::E ? CPU_C : 0));
    cpu_e = carry;
    if (carry) {
        p |= CPU_M | CPU_X;
        cpu_s = uint16_t(0x0100 | (cpu_s & 0xFF));
        cpu_x &= 0xFF;
        cpu_y &= 0xFF;
    }
    cpu_p = p;
    cpu_select_table();
}
template <int T, Am, int C>
QOR_INLINE void op_wdm() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint8_t v = fetch8(pc);
    cpu_pc = pc;
    core_wdm_trap(v);
}
template <int T, Am, int C>
QOR_INLINE void op_wai() {
    cpu_cycles += C;
    cpu_waiting = 1;
    cpu_note_pending();
}
template <int T, Am, int C>
QOR_INLINE void op_stp() {
    cpu_cycles += C;
    cpu_stopped = 1;
    cpu_note_pending();
}
template <int T, Am, int C>
QOR_INLINE void op_nop() { cpu_cycles += C; }

template <int C, uint8_t FLAG, bool SET>
QOR_INLINE void flag() {
    cpu_cycles += C;
    if constexpr (SET) cpu_p |= FLAG;
    else cpu_p &= uint8_t(~FLAG);
}
template <int T, Am, int C>
QOR_INLINE void op_clc() { flag<C, CPU_C, false>(); }
template <int T, Am, int C>
QOR_INLINE void op_sec() { flag<C, CPU_C, true>(); }
template <int T, Am, int C>
QOR_INLINE void op_cli() { flag<C, CPU_I, false>(); }
template <int T, Am, int C>
QOR_INLINE void op_sei() { flag<C, CPU_I, true>(); }
template <int T, Am, int C>
QOR_INLINE void op_cld() { flag<C, CPU_D, false>(); }
template <int T, Am, int C>
QOR_INLINE void op_sed() { flag<C, CPU_D, true>(); }
template <int T, Am, int C>
QOR_INLINE void op_clv() { flag<C, CPU_V, false>(); }

// Block moves: one byte per dispatch. The move ends when C passes from
// $0000 to $FFFF, so C + 1 bytes move; until then PC goes back to the
// opcode and the run loop may take interrupts between bytes.
template <int T, int C, int DELTA>
QOR_INLINE void block_move() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint32_t opcode_pc = cpu_pc_step(pc, 0xFFFF);
    const uint32_t banks = fetch16(pc);
    const uint32_t dst = banks & 0xFF, src = banks >> 8;
    cpu_dbr = uint8_t(dst);
    const uint16_t x = cpu_x, y = cpu_y;
    const uint8_t v = rd((src << 16) | x);
    // The registers are final before the write, which thus ends the
    // handler: a slow write is then a jump, not a call to come back from.
    constexpr uint32_t mask = width_mask<Tr<T>::X8>;
    cpu_x = uint16_t((x + DELTA) & mask);
    cpu_y = uint16_t((y + DELTA) & mask);
    const uint16_t a = uint16_t(cpu_a - 1);
    cpu_a = a;
    cpu_pc = a == 0xFFFF ? pc : opcode_pc;
    cpu_write_byte((dst << 16) | y, v);
}
template <int T, Am, int C>
QOR_INLINE void op_mvn() { block_move<T, C, 1>(); }
template <int T, Am, int C>
QOR_INLINE void op_mvp() { block_move<T, C, -1>(); }

}  // namespace cpu_impl
