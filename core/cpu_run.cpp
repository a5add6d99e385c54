// Placeholder until the run loop is built.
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
int cpu_trace;
const op_handler* cpu_table = tbl_emu;

void cpu_run_start() {}
void cpu_run_pass() {}
void cpu_run_cycles(uint32_t) {}
void cpu_run() {
    for (;;) cpu_run_pass();
}
void cpu_select_table() {}
void cpu_set_slice(int cycles) { cpu_slice_cycles = cycles; }
void cpu_set_trace(int on) { cpu_trace = on; }
void cpu_request_reset() { cpu_reset_request = 1; }
void cpu_request_abort() { cpu_abort_request = 1; }
void cpu_request_nmi() { cpu_nmi_request = 1; }
void cpu_raise_irq(uint32_t source) {
    cpu_irq_sources |= source;
    cpu_irq_lines = __builtin_popcount(cpu_irq_sources);
}
void cpu_lower_irq(uint32_t source) {
    cpu_irq_sources &= ~source;
    cpu_irq_lines = __builtin_popcount(cpu_irq_sources);
}
void cpu_clear_irq() {
    cpu_irq_sources = 0;
    cpu_irq_lines = 0;
}
