// The emulated 65816's registers, run state, run loop and interrupt lines.
#pragma once
#include <cstdint>

#include "core/mem.h"

// Registers
extern uint16_t cpu_a;    // C; with an 8-bit accumulator A is the low byte, B the high
extern uint16_t cpu_x, cpu_y;
extern uint16_t cpu_s;
extern uint16_t cpu_d;
extern uint8_t cpu_dbr;
extern uint32_t cpu_pc;   // PC in bits 0-15, PBR in bits 16-23
extern uint8_t cpu_p;     // N V m x D I Z C
extern int cpu_e;

enum : uint8_t {
    CPU_C = 0x01, CPU_Z = 0x02, CPU_I = 0x04, CPU_D = 0x08,
    CPU_X = 0x10, CPU_M = 0x20, CPU_V = 0x40, CPU_N = 0x80,
};

// Run state
extern uint32_t cpu_cycles;
extern int cpu_slice_cycles;
extern int cpu_reset_request, cpu_abort_request, cpu_nmi_request;
// The IRQ line: every source owns one bit; cpu_irq_lines counts the bits set.
// Raising an asserted source or lowering one that is not asserted changes
// nothing, so no source can release a count that another owns. The RESET
// entries clear every source with the count.
extern int cpu_irq_lines;
extern uint32_t cpu_irq_sources;
enum : uint32_t {
    CPU_IRQ_VBL = 1u << 0,
    CPU_IRQ_QSEC = 1u << 1,
    CPU_IRQ_SECOND = 1u << 2,
    CPU_IRQ_SCANLINE = 1u << 3,
    CPU_IRQ_ADB_MOUSE = 1u << 4,
    CPU_IRQ_ADB_DATA = 1u << 5,
    CPU_IRQ_DESK_MANAGER = 1u << 6,
    CPU_IRQ_DOC = 1u << 7,
};
extern int cpu_waiting, cpu_stopped;
// Not 0 while any of the six flags above (reset, stopped, abort, NMI, IRQ
// lines, waiting) may be set: the run loop tests this one word before each
// instruction and sorts the flags out only when it is set. Whoever sets one
// of the flags sets it too; clearing a flag leaves it alone. A pass started
// by cpu_run_pass or cpu_run_cycles sets it, so flags set directly between
// runs are still seen.
extern int cpu_pending;
// Whether cycle count a comes before b. Counts wrap modulo 2^32, so this is
// true across the wrap for any two counts less than 2^31 apart, which every
// deadline of the run loop and the devices is.
[[gnu::always_inline]] inline bool cpu_cycle_before(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) < 0;
}
// Whether cpu_cycles has reached a deadline.
[[gnu::always_inline]] inline bool cpu_cycles_reached(uint32_t deadline) {
    return !cpu_cycle_before(cpu_cycles, deadline);
}
// Where the run loop's inner passes stop to look at cpu_pending and the
// slice end again. Whoever sets cpu_pending during a run sets this to
// cpu_cycles, so that the request is seen before the next instruction; so
// does cpu_select_table when it changes cpu_table, where the handlers return
// to the loop (without threaded dispatch, see cpu/ops_addressing.h).
extern uint32_t cpu_run_bound;
// What whoever sets one of the six flags during a run does next.
[[gnu::always_inline]] inline void cpu_note_pending() {
    cpu_pending = 1;
    cpu_run_bound = cpu_cycles;
}
extern int cpu_trace;

using op_handler = void (*)();
enum { CPU_ENTRY_RESET = 256, CPU_ENTRY_ABORT = 257, CPU_ENTRY_NMI = 258, CPU_ENTRY_IRQ = 259 };
extern const op_handler tbl_emu[260];
extern const op_handler tbl_m8x8[260];
extern const op_handler tbl_m8x16[260];
extern const op_handler tbl_m16x8[260];
extern const op_handler tbl_m16x16[260];
extern const op_handler* cpu_table;
// Indexed by the inverted m and x bits: m8x8, m8x16, m16x8, m16x16.
extern const op_handler* const cpu_native_tables[4];

[[noreturn]] void cpu_run();
// cpu_run is cpu_run_start followed by cpu_run_pass for ever; tests and tools
// drive the very same passes for a bounded number of cycles.
void cpu_run_start();
void cpu_run_pass();
void cpu_run_cycles(uint32_t cycles);
// The loop's own two values: the count at the last half-line tick and the
// slice end, where the next tick is due.
extern uint32_t cpu_last_tick, cpu_slice_end;
// Cycles that an idle pass (waiting or stopped) lets pass.
enum { CPU_IDLE_CYCLES = 2 };

// The table of E, m and x as they are now; with x set, X.hi and Y.hi are
// cleared. Inline: the mode instructions end with it.
[[gnu::always_inline]] inline void cpu_select_table() {
    const op_handler* table = tbl_emu;
    if (!cpu_e) {
        if (cpu_p & CPU_X) {
            cpu_x &= 0x00FF;
            cpu_y &= 0x00FF;
        }
        table = cpu_native_tables[(~cpu_p >> 4) & 3];
    }
    if (table != cpu_table) {
        cpu_table = table;
#if !QOR_THREADED_DISPATCH
        cpu_run_bound = cpu_cycles;
#endif
    }
}
void cpu_set_slice(int cycles);
void cpu_set_trace(int on);
void cpu_request_reset();
void cpu_request_abort();
void cpu_request_nmi();
void cpu_raise_irq(uint32_t source);
void cpu_lower_irq(uint32_t source);
void cpu_clear_irq();  // the RESET entries: no source asserted

// PC plus n within its bank: the low 16 bits wrap, PBR stays.
[[gnu::always_inline]] inline uint32_t cpu_pc_step(uint32_t pc, uint32_t n) {
#if defined(__x86_64__) || defined(__i386__)
    // A 16-bit add leaves bits 16-31 of the register as they are.
    asm("addw %w1, %w0" : "+r"(pc) : "ri"(static_cast<uint16_t>(n)) : "cc");
    return pc;
#else
    return (pc & 0xFFFF0000u) | ((pc + n) & 0xFFFFu);
#endif
}

// The page-table entry of an address. An entry is 32 bytes, so its byte
// offset in the table is the address shifted right by 3 with the in-page
// bits and those above bit 23 masked off.
[[gnu::always_inline]] inline const page_entry& cpu_page_entry(uint32_t addr) {
    static_assert(sizeof(page_entry) == 32);
    return *reinterpret_cast<const page_entry*>(reinterpret_cast<const char*>(mem_page_table) +
                                                ((addr >> 3) & 0x1FFFE0u));
}

// The fetch's page: the host bytes of the page that holds PC, as the page
// table gave them. The opcode and operand fetches read through it while PC
// stays in that page; a jump or branch to another page, or a page crossing,
// finds the new page through the table, and every change of the table
// drops it (mem_page_table_changed), so one compare is all a fetch makes.
// An I/O page is never kept, so every fetch from it goes to its handler.
constexpr uint32_t CPU_NO_FETCH_PAGE = 0xFFFFFFFFu;
extern uint32_t cpu_fetch_page;  // PBR:PC with the in-page bits clear, or CPU_NO_FETCH_PAGE
extern const uint8_t* cpu_fetch_host;
// The opcode at pc through the page table, keeping its page when it is no
// I/O page; out of line, as it runs once per page the code enters.
uint8_t cpu_fetch_new_page(uint32_t pc);
// Whether pc lies in the fetch's page.
[[gnu::always_inline]] inline bool cpu_in_fetch_page(uint32_t pc) {
    return (pc ^ cpu_fetch_page) < 0x100;
}
// The same fetch from a new page, followed by the jump to the opcode's
// handler in `table`: the end of a threaded handler that leaves its page,
// out of line so that the handler keeps nothing across a call.
void cpu_dispatch_from_new_page(const op_handler* table);
// The opcode at PBR:PC, with PC moved past it: the run loop's fetch.
[[gnu::always_inline]] inline uint8_t cpu_fetch_opcode() {
    const uint32_t pc = cpu_pc;
    uint8_t opcode;
    if (__builtin_expect(cpu_in_fetch_page(pc), 1))
        opcode = cpu_fetch_host[pc & 0xFF];
    else
        opcode = cpu_fetch_new_page(pc);
    cpu_pc = cpu_pc_step(pc, 1);
    return opcode;
}

// The byte read and write that every handler does inline.
[[gnu::always_inline]] inline uint8_t cpu_read_byte(uint32_t addr) {
    const page_entry& e = cpu_page_entry(addr);
    if (__builtin_expect(e.read_flags & MEM_RF_IO, 0))
        return static_cast<uint8_t>(mem_io_read_table[addr & 0xFF](0, 0));
    return e.read[addr & 0xFF];
}

[[gnu::always_inline]] inline void cpu_write_byte(uint32_t addr, uint8_t value) {
    const page_entry& e = cpu_page_entry(addr);
    if (__builtin_expect(e.write_flags == 0, 1))
        e.write[addr & 0xFF] = value;
    else
        mem_write_slow(addr & 0xFFFFFF, value);
}
