// The public 6502 functional test, run in emulation mode on a plain 64 KB
// bank $00 through the run loop's own passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/support.h"

namespace {

constexpr uint32_t k_start = 0x0400;
constexpr uint32_t k_success = 0x3469;
// The test needs roughly 100 million cycles; the budget leaves room.
constexpr uint64_t k_cycle_budget = 400'000'000;

TEST(CpuRunFunctional, Reaches6502SuccessTrap) {
    const std::string path = std::string(QOR_CONFORMANCE_DIR) + "/6502-functional/6502_functional_test.bin";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "conformance folder missing: " << path;
    const std::vector<uint8_t> image = qor_test::read_file(path);
    ASSERT_EQ(image.size(), 0x10000u);
    for (int n = 0; n < 256; n++) ASSERT_NE(tbl_emu[n], nullptr) << "emulation handler " << n << " missing";

    qor_test::flat_ram ram(true);
    std::copy(image.begin(), image.end(), ram.data());
    qor_test::clear_run_state();
    cpu_set_slice(64);
    cpu_run_start();
    cpu_pc = k_start;
    cpu_s = 0x01FF;
    cpu_d = 0;
    cpu_dbr = 0;
    cpu_a = cpu_x = cpu_y = 0;

    // A trap is a jump or branch to itself: a pass that leaves PC in place.
    // The test runs in bounded runs, where the handlers of a build with
    // threaded dispatch go on by themselves, with one pass after each.
    constexpr uint32_t k_run = 5000;
    uint64_t used = 0;
    uint32_t trap = 0xFFFFFFFF;
    while (used < k_cycle_budget) {
        const uint32_t before = cpu_cycles;
        cpu_run_cycles(k_run);
        const uint32_t pc = cpu_pc;
        cpu_run_pass();
        used += cpu_cycles - before;
        if (cpu_pc == pc) {
            trap = pc;
            break;
        }
    }
    ASSERT_NE(trap, 0xFFFFFFFFu) << "no trap within " << k_cycle_budget << " cycles; PC $" << std::hex
                                 << cpu_pc << ", test case $" << int(ram[0x0200]);
    EXPECT_EQ(trap, k_success) << "trapped at $" << std::hex << trap << ", test case $"
                               << int(ram[0x0200]);
    std::printf("6502 functional test: trap at $%04X after %llu cycles\n", unsigned(trap),
                static_cast<unsigned long long>(used));
}

}  // namespace
