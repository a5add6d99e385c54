// What every instruction template builds on: the tables' fixed E, m and x,
// the addressing modes, memory access and operand fetch through the page
// table, the cycle counts, the effective addresses, N and Z, and the
// read-modify-write access that shifts, increments and bit sets share.
#pragma once
#include <cstdint>

#include "core/core.h"
#include "core/cpu.h"
#include "cpu/slow_calls.h"

#define QOR_INLINE inline __attribute__((always_inline))

namespace cpu_impl {

// Tables, in the order of the dispatch tables' prefixes.
enum : int { T_EMU = 0, T_M8X8 = 1, T_M8X16 = 2, T_M16X8 = 3, T_M16X16 = 4 };

// What a dispatch table fixes: emulation mode, an 8-bit accumulator and
// memory (m), 8-bit index registers (x).
template <int T>
struct table_mode {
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

// Operand bytes: PC advances within the program bank (cpu_pc_step); PBR
// never changes by a fetch. They come from the fetch's page while they lie
// in it (a remap by an access before them has dropped it). Any other
// operand byte goes through the page table, so an I/O page sees one handler
// call per byte, in order.
QOR_INLINE uint8_t fetch8(uint32_t& pc) {
    const uint32_t at = pc;
    pc = cpu_pc_step(at, 1);
    if (__builtin_expect(cpu_in_fetch_page(at), 1)) return cpu_fetch_host[at & 0xFF];
    return rd(at);
}

QOR_INLINE uint16_t fetch16(uint32_t& pc) {
    const uint32_t at = pc;
    if (__builtin_expect(cpu_in_fetch_page(at) && (at & 0xFF) != 0xFF, 1)) {
        const uint8_t* b = cpu_fetch_host + (at & 0xFF);
        pc = cpu_pc_step(at, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint16_t lo = fetch8(pc);
    return uint16_t(lo | fetch8(pc) << 8);
}
QOR_INLINE uint32_t fetch24(uint32_t& pc) {
    const uint32_t at = pc;
    // One four-byte load, kept inside the page: the fourth byte is dropped.
    if (__builtin_expect(cpu_in_fetch_page(at) && (at & 0xFF) < 0xFD, 1)) {
        pc = cpu_pc_step(at, 3);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        uint32_t v;
        __builtin_memcpy(&v, cpu_fetch_host + (at & 0xFF), 4);
        return v & 0xFFFFFF;
#else
        const uint8_t* b = cpu_fetch_host + (at & 0xFF);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
#endif
    }
    uint32_t lo = fetch8(pc);
    lo |= uint32_t(fetch8(pc)) << 8;
    return lo | uint32_t(fetch8(pc)) << 16;
}

// The end of every handler in a build with threaded dispatch: while
// cpu_cycles is before the run bound the handler fetches the next opcode
// and goes on to its handler itself, in a call that the compiler makes a
// jump, so a chain of handlers runs in constant stack. The run loop's passes
// set the bound, and everything that must be seen between two instructions
// pulls it to the present (cpu_note_pending), so a chain stops exactly
// where the loop would look again. `table` is the handler's own, or
// cpu_table after PLP, RTI, REP, SEP and XCE, which may change it.
constexpr bool may_change_table(int opcode) {
    return opcode == 0x28 || opcode == 0x40 || opcode == 0xC2 || opcode == 0xE2 || opcode == 0xFB;
}
QOR_INLINE void next_instruction(const op_handler* table) {
    if (__builtin_expect(cpu_cycle_before(cpu_cycles, cpu_run_bound), 1)) {
        const uint32_t pc = cpu_pc;
        if (__builtin_expect(cpu_in_fetch_page(pc), 1)) {
            cpu_pc = cpu_pc_step(pc, 1);
            return table[cpu_fetch_host[pc & 0xFF]]();
        }
        return cpu_dispatch_from_new_page(table);
    }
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

// An instruction's base count first, then the direct-page cycle, both before any access.
template <Am A, int C>
QOR_INLINE void count_base_cycles() {
    if constexpr (is_dp_mode<A>)
        cpu_cycles += C + ((cpu_d & 0xFF) != 0);
    else
        cpu_cycles += C;
}

template <int T>
QOR_INLINE void page_cycle(uint32_t a, uint32_t b) {
    if constexpr (table_mode<T>::X8) cpu_cycles += ((a ^ b) & 0xFF00) != 0;
}

// A direct-page address: bank $00, 16-bit wrap; in emulation mode with
// D.lo = 0 the whole access stays inside the direct page.
template <int T>
QOR_INLINE uint32_t dp_addr(uint32_t d, uint32_t off) {
    if constexpr (table_mode<T>::E) {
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


// A transfer of the given width into a register, with N and Z.
template <bool W8>
QOR_INLINE void transfer(uint16_t& dst, uint16_t v) {
    put_low<W8>(dst, v);
    cpu_p = set_nz<W8>(cpu_p, v);
}

// ---------------------------------------------------------------------------
// Read-modify-write: shifts, rotates, increments, decrements, TSB, TRB.
// Each byte of the operand is read once and written once.

template <int T, Am A, int C, bool W8, typename F>
QOR_INLINE void rmw(F f) {
    count_base_cycles<A, C>();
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

}  // namespace cpu_impl
