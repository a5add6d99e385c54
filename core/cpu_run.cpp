// The processor's registers and run state, the run loop with its slice test
// and request priorities, the dispatch table choice and the IRQ line.
#include "core/core.h"
#include "core/cpu.h"

uint16_t cpu_a, cpu_x, cpu_y, cpu_s, cpu_d;
uint8_t cpu_dbr;
uint32_t cpu_pc;
uint8_t cpu_p;
int cpu_e;
uint32_t cpu_cycles;
int cpu_slice_cycles = 64;
int cpu_reset_request, cpu_abort_request, cpu_nmi_request;
int cpu_irq_lines;
uint32_t cpu_irq_sources;
int cpu_waiting, cpu_stopped;
int cpu_pending = 1;
int cpu_trace;
const op_handler* cpu_table = tbl_emu;
extern const op_handler* const cpu_native_tables[4] = {tbl_m8x8, tbl_m8x16, tbl_m16x8, tbl_m16x16};
uint32_t cpu_last_tick;
uint32_t cpu_slice_end;
uint32_t cpu_run_bound;
uint32_t cpu_fetch_page = CPU_NO_FETCH_PAGE;
const uint8_t* cpu_fetch_host;

namespace {

// Kept out of line so that the instruction path stays short: the tick runs
// once a slice, the requests are rare.
[[gnu::noinline]] void slice_tick() {
    core_half_line_tick();
    // Overrun cycles are not carried over: the next slice starts now.
    cpu_last_tick = cpu_cycles;
    cpu_slice_end = cpu_last_tick + static_cast<uint32_t>(cpu_slice_cycles);
}

// The request steps of a pass, in their order of priority. Returns true when
// the pass goes on to fetch an instruction.
[[gnu::noinline]] bool request_steps() {
    cpu_pending = cpu_reset_request | cpu_stopped | cpu_abort_request | cpu_nmi_request |
                  cpu_irq_lines | cpu_waiting;
    if (!cpu_pending) return true;
    if (cpu_reset_request) {
        cpu_table[CPU_ENTRY_RESET]();
        return false;
    }
    if (cpu_stopped) {
        cpu_cycles += CPU_IDLE_CYCLES;
        return false;
    }
    if (cpu_abort_request) {
        cpu_table[CPU_ENTRY_ABORT]();
        return false;
    }
    if (cpu_nmi_request) {
        cpu_table[CPU_ENTRY_NMI]();
        return false;
    }
    if (cpu_irq_lines != 0 && !(cpu_p & CPU_I)) {
        cpu_table[CPU_ENTRY_IRQ]();
        return false;
    }
    if (cpu_waiting) {
        // An asserted line ends the wait even with I set; the interrupt is
        // not taken and execution goes on with the next instruction.
        if (cpu_irq_lines == 0) {
            cpu_cycles += CPU_IDLE_CYCLES;
            return false;
        }
        cpu_waiting = 0;
    }
    return true;
}

// The fetch and the call of the next instruction through `table`.
[[gnu::always_inline]] inline void dispatch_next(const op_handler* table) {
    table[cpu_fetch_opcode()]();
}

// A pass after its slice test: the requests, or the next instruction.
[[gnu::always_inline]] inline void pass_after_slice_test() {
    // One test for all the rare conditions; request_steps sorts them out.
    if (__builtin_expect(cpu_pending != 0, 0)) {
        if (!request_steps()) return;
    }
    dispatch_next(cpu_table);
}

[[gnu::always_inline]] inline bool slice_ended() { return cpu_cycles_reached(cpu_slice_end); }

// Passes until `target` (Bounded) or for ever. Between two slice ends the
// slice test of a pass cannot succeed, and while cpu_pending stays 0 the
// request test cannot either, so the inner passes test only the one bound
// that comes first. Whoever sets cpu_pending pulls that bound to the
// present, which ends the inner passes after the current instruction; while
// cpu_pending stays set every pass goes through both tests. Where handlers
// return to the loop, a change of the dispatch table pulls the bound as
// well, so the inner passes keep the table they started with; handlers that
// go on by themselves go on through the new table, and only come back at
// the bound.
template <bool Bounded>
[[gnu::always_inline]] inline void run_passes(uint32_t target) {
    for (;;) {
        if (Bounded && cpu_cycles_reached(target)) return;
        if (slice_ended()) slice_tick();
        pass_after_slice_test();
        if (cpu_pending) continue;
        uint32_t stop = cpu_slice_end;
        if (Bounded && cpu_cycle_before(target, stop)) stop = target;
        cpu_run_bound = stop;
        const op_handler* const table = cpu_table;
        while (!cpu_cycles_reached(cpu_run_bound)) dispatch_next(table);
    }
}

}  // namespace

void mem_page_table_changed() { cpu_fetch_page = CPU_NO_FETCH_PAGE; }

uint8_t cpu_fetch_new_page(uint32_t pc) {
    const page_entry& e = cpu_page_entry(pc);
    if (e.read_flags & MEM_RF_IO) {
        cpu_fetch_page = CPU_NO_FETCH_PAGE;
        return static_cast<uint8_t>(mem_io_read_table[pc & 0xFF](0, 0));
    }
    cpu_fetch_page = pc & 0xFFFF00u;
    cpu_fetch_host = e.read;
    return e.read[pc & 0xFF];
}

void cpu_dispatch_from_new_page(const op_handler* table) {
    const uint32_t pc = cpu_pc;
    const uint8_t opcode = cpu_fetch_new_page(pc);
    cpu_pc = cpu_pc_step(pc, 1);
    return table[opcode]();
}

void cpu_run_start() {
    cpu_e = 1;
    cpu_p |= CPU_M | CPU_X;
    cpu_cycles = 0;
    cpu_last_tick = 0;
    cpu_slice_end = static_cast<uint32_t>(cpu_slice_cycles);
    cpu_select_table();
}

void cpu_run_pass() {
    // The flags may have been set directly since the last pass; and one
    // pass runs one instruction, also with handlers that go on by themselves.
    cpu_pending = 1;
    cpu_run_bound = cpu_cycles;
    cpu_fetch_page = CPU_NO_FETCH_PAGE;  // and so may the page table
    if (slice_ended()) slice_tick();
    pass_after_slice_test();
}

void cpu_run_cycles(uint32_t cycles) {
    // The signed test stays valid for runs below 2^31 cycles; longer runs
    // go in parts.
    constexpr uint32_t k_part = 1u << 30;
    cpu_pending = 1;
    cpu_run_bound = cpu_cycles;
    cpu_fetch_page = CPU_NO_FETCH_PAGE;  // as for a pass
    while (cycles > 0) {
        const uint32_t part = cycles < k_part ? cycles : k_part;
        cycles -= part;
        run_passes<true>(cpu_cycles + part);
    }
}

void cpu_run() {
    cpu_run_start();
    cpu_pending = 1;
    cpu_run_bound = cpu_cycles;
    run_passes<false>(0);
    __builtin_unreachable();
}

void cpu_set_slice(int cycles) { cpu_slice_cycles = cycles; }
void cpu_set_trace(int on) { cpu_trace = on; }
void cpu_request_reset() {
    cpu_reset_request = 1;
    cpu_note_pending();
}
void cpu_request_abort() {
    cpu_abort_request = 1;
    cpu_note_pending();
}
void cpu_request_nmi() {
    cpu_nmi_request = 1;
    cpu_note_pending();
}

void cpu_raise_irq(uint32_t source) {
    cpu_irq_sources |= source;
    cpu_irq_lines = __builtin_popcount(cpu_irq_sources);
    cpu_note_pending();
}
void cpu_lower_irq(uint32_t source) {
    cpu_irq_sources &= ~source;
    cpu_irq_lines = __builtin_popcount(cpu_irq_sources);
}
void cpu_clear_irq() {
    cpu_irq_sources = 0;
    cpu_irq_lines = 0;
}
