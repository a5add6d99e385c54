// The run-loop tests' dispatch table, whose handlers note which entry ran.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"

namespace qor_test {

inline std::vector<int> calls;                 // entries called, in order
inline std::array<uint32_t, 256> op_cycles{};  // what each recording opcode adds
constexpr uint32_t k_entry_cycles = 7;

// The recording entries clear the run flags as the real entries do.
template <int N>
void record() {
    calls.push_back(N);
    if constexpr (N < 256) {
        cpu_cycles += op_cycles[N];
    } else {
        cpu_cycles += k_entry_cycles;
        cpu_waiting = 0;
        if constexpr (N == CPU_ENTRY_RESET) {
            cpu_reset_request = cpu_abort_request = cpu_nmi_request = 0;
            cpu_stopped = 0;
            cpu_clear_irq();
        } else if constexpr (N == CPU_ENTRY_ABORT) {
            cpu_abort_request = 0;
        } else if constexpr (N == CPU_ENTRY_NMI) {
            cpu_nmi_request = 0;
        }
        if constexpr (N != CPU_ENTRY_RESET) cpu_p |= CPU_I;
    }
}

template <size_t... I>
constexpr std::array<op_handler, 260> make_table(std::index_sequence<I...>) {
    return {record<int(I)>...};
}
inline const std::array<op_handler, 260> recording_table = make_table(std::make_index_sequence<260>());

}  // namespace qor_test
