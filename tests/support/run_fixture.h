// The run-loop tests' fixture over a base fixture of their choice (the flat
// RAM's plain test or the memory map's MemTest): the processor with no
// request or run flag left by an earlier test, a 64-cycle slice, the run
// started in emulation mode, the stack at $01FF, direct page and data bank
// 0; afterwards no flag is left and the emulation table is the current one.
#pragma once
#include <gtest/gtest.h>

#include "core/cpu.h"
#include "tests/support/support.h"

namespace qor_test {

template <class Base = ::testing::Test>
class RunTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        clear_run_state();
        cpu_set_slice(64);
        cpu_run_start();
        cpu_s = 0x01FF;
        cpu_d = 0;
        cpu_dbr = 0;
    }
    void TearDown() override {
        clear_run_state();
        cpu_table = tbl_emu;
        Base::TearDown();
    }
};

}  // namespace qor_test
