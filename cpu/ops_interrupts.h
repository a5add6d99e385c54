// Interrupts, their entries and RTI, and the block moves.
#pragma once
#include <cstdint>

#include "cpu/ops_stack_control.h"

namespace cpu_impl {

// Vectors of the reset and the hardware interrupts come from the ROM's last
// page; BRK and COP read theirs from bank $00 like any other memory.
QOR_INLINE uint16_t read_vector(uint32_t addr) { return read_pair(addr, addr + 1); }

// The frame of an interrupt: PBR (native only), PC, P. DBR is left alone.
template <int T>
QOR_INLINE void push_frame(uint8_t p_pushed) {
    uint16_t s = cpu_s;
    const uint32_t pc = cpu_pc;
    if constexpr (!table_mode<T>::E) push<T>(s, uint8_t(pc >> 16));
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
    cpu_pc = read_vector(table_mode<T>::E ? VEC_EMU : VEC_NATIVE);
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
    push_frame<T>(table_mode<T>::E ? uint8_t(cpu_p & ~CPU_X) : cpu_p);
    cpu_pc = read_vector(table_mode<T>::E ? VEC_EMU : VEC_NATIVE);
    cpu_cycles += table_mode<T>::E ? 7 : 8;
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
    const uint8_t p = force_mx_in_emu<T>(pull<T>(s));
    uint32_t pc = pull_word<T>(s);
    if constexpr (table_mode<T>::E) pc |= cpu_pc & 0xFF0000;
    else pc |= uint32_t(pull<T>(s)) << 16;
    cpu_s = s;
    cpu_pc = pc;
    cpu_p = p;
    // Six cycles in emulation mode, where no bank byte is pulled.
    if constexpr (table_mode<T>::E) cpu_cycles -= 1;
    cpu_select_table();
}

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
    constexpr uint32_t mask = width_mask<table_mode<T>::X8>;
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
