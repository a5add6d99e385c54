// The stack, branches, jumps, calls and returns, pushes and pulls, and the
// processor control instructions (REP, SEP, XCE, the flag instructions,
// WDM, WAI, STP).
#pragma once
#include <cstdint>

#include "cpu/ops_addressing.h"

namespace cpu_impl {

// ---------------------------------------------------------------------------
// Stack. The 6502 pushes and pulls keep S in page $01 in emulation mode;
// the 65816's own stack instructions move all 16 bits of S while they run
// and put S back into page $01 at the end, as the chip does.

// LINEAR: all 16 bits of S count (native mode, and the 65816's own stack
// instructions in emulation mode); otherwise S.lo alone in emulation mode.
template <int T, bool LINEAR>
QOR_INLINE uint16_t stack_step(uint16_t s, int delta) {
    // The high byte stays fixed and the low byte wraps: $0100 with delta -1 gives $01FF here, but
    // $00FF in the linear case.
    if constexpr (table_mode<T>::E && !LINEAR) return uint16_t((s & 0xFF00) | ((s + delta) & 0xFF));
    else return uint16_t(s + delta);
}
template <int T, bool LINEAR = false>
QOR_INLINE void push(uint16_t& s, uint8_t v) {
    // S points at the next free byte, so a push writes first and steps afterwards; pull steps
    // first and then reads.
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
    // With a low byte of 0 the second byte belongs at another page or at the top of this one, so
    // b[-1] would be wrong; the byte pushes below work out each address.
    if (__builtin_expect((s & 0xFF) != 0, 1)) {
        const page_entry& e = cpu_page_entry(s);
        // Any write flag on the page rules out plain stores and sends both bytes through
        // cpu_write_byte.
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
    // The address of the low byte; s itself stays unchanged, so the slow path can start over from
    // it.
    const uint16_t first = stack_step<T, LINEAR>(s, 1);
    // A low byte of $FF would put b[1] past the page. Otherwise first + 1 cannot leave the page,
    // so it needs no stack_step: S = $01FD reads $01FE and $01FF and ends at $01FF.
    if (__builtin_expect((first & 0xFF) != 0xFF, 1)) {
        const page_entry& e = cpu_page_entry(first);
        if (__builtin_expect(!(e.read_flags & MEM_RF_IO), 1)) {
            const uint8_t* b = e.read + (first & 0xFF);
            s = uint16_t(first + 1);
            return uint16_t(b[0] | b[1] << 8);
        }
    }
    uint16_t v = pull<T, LINEAR>(s);
    // The low byte was pulled in its own statement above, which fixes the order of the two reads.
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
    // The second address is stepped by the same rule as in push: with S = $0100 in emulation mode
    // it is $01FF, or $00FF when LINEAR.
    write_two(s, v >> 8, stack_step<T, LINEAR>(s, -1), v & 0xFF);
}
// The 65816's own stack instructions: bytes pushed and pulled with all 16
// bits of S, which stack_into_page1 then puts back into page $01 in
// emulation mode.
template <int T>
QOR_INLINE void push_linear(uint16_t& s, uint8_t v) { push<T, true>(s, v); }
template <int T>
QOR_INLINE uint8_t pull_linear(uint16_t& s) { return pull<T, true>(s); }
template <int T>
QOR_INLINE uint16_t stack_into_page1(uint16_t s) {
    // Only the final S is forced into the page; the accesses before it may have left it. After a
    // linear push, $00FE becomes $01FE.
    if constexpr (table_mode<T>::E) return uint16_t(0x0100 | (s & 0xFF));
    else return s;
}

// P as the emulation table always holds it: m and x set.
template <int T>
QOR_INLINE uint8_t force_mx_in_emu(uint8_t p) {
    if constexpr (table_mode<T>::E) return uint8_t(p | CPU_M | CPU_X);
    else return p;
}

// ---------------------------------------------------------------------------
// Branches, jumps, calls, returns

template <int T, int C, uint8_t FLAG, bool SET>
QOR_INLINE void branch() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    // The offset is signed and counts from the byte after it, so $FE (-2) leads back to the
    // branch's own opcode.
    const int8_t off = int8_t(fetch8(pc));
    if (((cpu_p & FLAG) != 0) == SET) {
        const uint32_t target = cpu_pc_step(pc, uint32_t(int32_t(off)));
        uint32_t extra = 1;
        // One cycle for the branch taken and, in emulation mode, one more if the page changes:
        // from $10F0 with offset $20 the target is $1110, so extra is 2.
        if constexpr (table_mode<T>::E) extra += ((target ^ pc) & 0xFF00) != 0;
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
    if constexpr (table_mode<T>::E) cpu_cycles += ((target ^ pc) & 0xFF00) != 0;
    cpu_pc = target;
}
template <int T, Am, int C>
QOR_INLINE void op_brl() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint16_t off = fetch16(pc);
    // The offset is not sign-extended, so going backward relies on the step staying within the
    // bank: $1003 + $FFFD has $1000 as its low 16 bits.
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
        // Each byte's address wraps separately, so a pointer at $FFFF takes its high byte from
        // $0000 of the same bank.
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
        // The bank byte wraps within bank $00 too: a pointer at $FFFE uses $FFFE, $FFFF and $0000.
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
        // The address of the last operand byte, not of the next instruction; op_rts adds the 1. A
        // JSR at $2000 pushes $2002 and returns to $2003.
        const uint32_t ret = (pc - 1) & 0xFFFF;
        // The local s keeps the old value, which push_word_last needs for its addresses.
        cpu_s = stack_step<T, false>(s, -2);
        cpu_pc = bank | a;
        push_word_last<T>(s, uint16_t(ret));
    } else {
        static_assert(A == am_absindx);
        // The chip pushes between the two operand bytes, before it reads the
        // pointer; the return address is that of the second operand byte.
        uint32_t a = fetch8(pc);
        // Only one operand byte has been fetched, so pc already is the return address, with no 1
        // to take off.
        const uint32_t ret = pc & 0xFFFF;
        push_word<T, true>(s, uint16_t(ret));
        // Fetched after the push, so a push that overwrites this byte changes the jump.
        a |= uint32_t(fetch8(pc)) << 8;
        cpu_s = stack_into_page1<T>(s);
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
    // All 16 bits of S count during the push, and only the result goes back to page $01 in
    // emulation mode.
    cpu_s = stack_into_page1<T>(uint16_t(s - 3));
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
    // The bank comes from the current PC, as only 16 bits were pushed.
    cpu_pc = cpu_pc_step(cpu_pc & 0xFF0000, t + 1);
}
template <int T, Am, int C>
QOR_INLINE void op_rtl() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    const uint32_t t = pull_word<T, true>(s);
    const uint32_t bank = uint32_t(pull_linear<T>(s)) << 16;
    cpu_s = stack_into_page1<T>(s);
    // The 1 is added within 16 bits, so a pulled $FFFF continues at $0000 of the pulled bank and
    // does not carry into the next.
    cpu_pc = bank | ((t + 1) & 0xFFFF);
}

// ---------------------------------------------------------------------------
// Pushes and pulls

template <int T, bool W8>
QOR_INLINE void push_index(uint16_t v) {
    const uint16_t s = cpu_s;
    // The new S is stored first, while the write below still uses the old one, so the write can be
    // the last act.
    cpu_s = stack_step<T, false>(s, W8 ? -1 : -2);
    if constexpr (W8) cpu_write_byte(s, uint8_t(v));
    else push_word_last<T>(s, v);
}
template <int T, Am, int C>
QOR_INLINE void op_pha() {
    cpu_cycles += C;
    push_index<T, table_mode<T>::M8>(cpu_a);
}
template <int T, Am, int C>
QOR_INLINE void op_phx() { cpu_cycles += C; push_index<T, table_mode<T>::X8>(cpu_x); }
template <int T, Am, int C>
QOR_INLINE void op_phy() { cpu_cycles += C; push_index<T, table_mode<T>::X8>(cpu_y); }
template <int T, Am, int C>
QOR_INLINE void op_php() { cpu_cycles += C; push_index<T, true>(cpu_p); }
template <int T, Am, int C>
QOR_INLINE void op_phb() { cpu_cycles += C; push_index<T, true>(cpu_dbr); }
template <int T, Am, int C>
QOR_INLINE void op_phk() { cpu_cycles += C; push_index<T, true>(uint16_t(cpu_pc >> 16)); }

// Steps S by the ordinary rule, wrapping in page $01 in emulation mode, and stores it before
// returning. An 8-bit value comes back with a zero high byte; flags are left to the caller.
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
    transfer<table_mode<T>::M8>(cpu_a, pull_register<T, table_mode<T>::M8>());
}
template <int T, Am, int C>
QOR_INLINE void op_plx() {
    cpu_cycles += C;
    transfer<table_mode<T>::X8>(cpu_x, pull_register<T, table_mode<T>::X8>());
}
template <int T, Am, int C>
QOR_INLINE void op_ply() {
    cpu_cycles += C;
    transfer<table_mode<T>::X8>(cpu_y, pull_register<T, table_mode<T>::X8>());
}
template <int T, Am, int C>
QOR_INLINE void op_plp() {
    cpu_cycles += C;
    // The pulled byte may have m or x clear, which emulation mode does not allow.
    const uint8_t p = force_mx_in_emu<T>(uint8_t(pull_register<T, true>()));
    cpu_p = p;
    // The pulled m and x may call for other register widths, and each handler has its widths
    // compiled in, so the table must be chosen again after cpu_p is stored.
    cpu_select_table();
}
template <int T, Am, int C>
QOR_INLINE void op_plb() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    // In emulation mode S = $01FF reads from $0200, not $0100, and S then ends at $0100.
    const uint8_t v = pull_linear<T>(s);
    cpu_s = stack_into_page1<T>(s);
    cpu_dbr = v;
    cpu_p = set_nz<true>(cpu_p, v);
}
template <int T, Am, int C>
QOR_INLINE void op_phd() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    // With S = $0100 in emulation mode the bytes go to $0100 and $00FF, and S ends at $01FE.
    push_word<T, true>(s, cpu_d);
    cpu_s = stack_into_page1<T>(s);
}
template <int T, Am, int C>
QOR_INLINE void op_pld() {
    cpu_cycles += C;
    uint16_t s = cpu_s;
    const uint16_t v = pull_word<T, true>(s);
    cpu_s = stack_into_page1<T>(s);
    cpu_d = v;
    // D is 16 bits wide in every mode, so N comes from bit 15 and Z from the whole word, whatever
    // m says.
    cpu_p = set_nz<false>(cpu_p, v);
}
template <int T>
QOR_INLINE void push_word_linear(uint16_t v) {
    const uint16_t s = cpu_s;
    // cpu_s gets its final value before the push, whose addresses come from the old s.
    cpu_s = stack_into_page1<T>(stack_step<T, true>(s, -2));
    push_word_last<T, true>(s, v);
}
template <int T, Am, int C>
QOR_INLINE void op_pea() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint16_t v = fetch16(pc);
    cpu_pc = pc;
    push_word_linear<T>(v);
}
template <int T, Am, int C>
QOR_INLINE void op_pei() {
    // Unlike PEA and PER this reads its word through the direct page, so its cycles are counted as
    // for that addressing mode.
    count_base_cycles<am_dp, C>();
    uint32_t pc = cpu_pc;
    const uint32_t a = uint32_t(cpu_d) + fetch8(pc);
    cpu_pc = pc;
    // The word lies in bank $00 and wraps at 64K, not at a page, even in emulation mode: D = $FFF0
    // with operand $0F reads $FFFF and $0000.
    const uint16_t v = read_pair(a & 0xFFFF, (a + 1) & 0xFFFF);
    push_word_linear<T>(v);
}
template <int T, Am, int C>
QOR_INLINE void op_per() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint16_t off = fetch16(pc);
    cpu_pc = pc;
    // The offset counts from the next instruction: a PER at $2000 with offset $0010 pushes $2013.
    // The cast wraps the sum and drops the bank, and nothing is read from that address.
    push_word_linear<T>(uint16_t(pc + off));
}


// ---------------------------------------------------------------------------
// Processor control

template <int T, Am, int C>
QOR_INLINE void op_rep() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint8_t v = fetch8(pc);
    cpu_pc = pc;
    // Bits set in v are cleared in P, but in emulation mode m and x are set again at once.
    cpu_p = force_mx_in_emu<T>(uint8_t(cpu_p & ~v));
    cpu_select_table();
}
template <int T, Am, int C>
QOR_INLINE void op_sep() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint8_t v = fetch8(pc);
    cpu_pc = pc;
    // An OR cannot clear m or x, so P needs no forcing here.
    const uint8_t p = uint8_t(cpu_p | v);
    cpu_p = p;
    cpu_select_table();
}
template <int T, Am, int C>
QOR_INLINE void op_xce() {
    cpu_cycles += C;
    uint8_t p = cpu_p;
    // Taken before C is overwritten, since C and E trade places.
    const int carry = p & CPU_C;
    // The old E is this table's.
    p = uint8_t((p & ~CPU_C) | (table_mode<T>::E ? CPU_C : 0));
    cpu_e = carry;
    // Entering emulation mode makes the index registers 8 bits wide and moves S to page $01: $1FF0
    // becomes $01F0. A keeps its high byte. Leaving it changes none of these, and m and x stay set
    // until REP or PLP clears them.
    if (carry) {
        p |= CPU_M | CPU_X;
        cpu_s = uint16_t(0x0100 | (cpu_s & 0xFF));
        cpu_x &= 0xFF;
        cpu_y &= 0xFF;
    }
    cpu_p = p;
    // Must come last, once cpu_e and cpu_p both hold their new values.
    cpu_select_table();
}
template <int T, Am, int C>
QOR_INLINE void op_wdm() {
    cpu_cycles += C;
    uint32_t pc = cpu_pc;
    const uint8_t v = fetch8(pc);
    cpu_pc = pc;
    // The PC is already past the operand byte when the trap runs.
    core_wdm_trap(v);
}
template <int T, Am, int C>
QOR_INLINE void op_wai() {
    cpu_cycles += C;
    // The handler only sets the flag and returns; it must be set before cpu_note_pending is
    // called, as that call gets no argument to tell it.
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

// Used for C, I, D and V only. A change of m or x would also need cpu_select_table, which this
// does not call.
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

}  // namespace cpu_impl
