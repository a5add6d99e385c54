// Shared set-up of the run-loop tests: a recording dispatch table, whose
// handlers note which entry ran, and bank $00 mapped to plain RAM.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"

namespace qor_run_test {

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

// 64 KB of plain RAM behind every page of bank $00; its last page also shows
// at $FF:FF00, where the reset and hardware interrupt vectors are read. The
// previous entries are put back afterwards.
struct bank0_ram {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
    page_entry saved[256];
    page_entry saved_vectors;
    bank0_ram() {
        std::memcpy(saved, mem_page_table, sizeof saved);
        saved_vectors = mem_page_table[0xFFFF];
        for (int page = 0; page < 256; page++)
            mem_page_table[page] = page_entry{&ram[page * 256], &ram[page * 256], 0, 0};
        mem_page_table[0xFFFF] = mem_page_table[0x00FF];
    }
    ~bank0_ram() {
        std::memcpy(mem_page_table, saved, sizeof saved);
        mem_page_table[0xFFFF] = saved_vectors;
    }
    bank0_ram(const bank0_ram&) = delete;
    bank0_ram& operator=(const bank0_ram&) = delete;
};

// Clears every request and run flag.
inline void clear_run_state() {
    cpu_reset_request = cpu_abort_request = cpu_nmi_request = 0;
    cpu_waiting = cpu_stopped = 0;
    cpu_clear_irq();
}

}  // namespace qor_run_test
