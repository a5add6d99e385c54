// The behaviour of every 65816 instruction, written once as templates over
// the dispatch table (which fixes E, m and x at compile time) and the
// addressing mode. The table files expand the opcode list into one named
// handler per entry; each handler inlines its template body, so no handler
// looks at E, m or x while it runs.
//
// Registers live in the globals of core/cpu.h because the run loop and the
// devices read them; handlers copy what they need into locals, because every
// store through a page pointer may alias any global and would force reloads.
//
// ops_addressing.h holds what they all build on; the other headers hold the
// instructions, grouped by kind.
#pragma once

#include "cpu/ops_addressing.h"
#include "cpu/ops_arithmetic.h"
#include "cpu/ops_interrupts.h"
#include "cpu/ops_load_store.h"
#include "cpu/ops_shift_logic.h"
#include "cpu/ops_stack_control.h"
