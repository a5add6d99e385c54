// The slow memory paths of the handlers: an I/O read, and the word and
// three-byte writes through mem_write_slow. On x86-64 the read goes through
// a stub that keeps every general register (see cpu/slow_calls.cpp);
// elsewhere it is a plain call.
#pragma once
#include <cstdint>

#include "core/mem.h"

#if defined(__x86_64__) && !defined(QOR_NO_SLOW_STUBS)
#define QOR_SLOW_STUBS 1
#else
#define QOR_SLOW_STUBS 0
#endif

namespace cpu_impl {

[[gnu::always_inline]] inline uint8_t slow_read(uint32_t addr) {
#if QOR_SLOW_STUBS
    uint32_t r;
    // The stub's call may not land in this function's red zone.
    asm volatile("lea -128(%%rsp), %%rsp\n\tcall cpu_slow_read_stub\n\tlea 128(%%rsp), %%rsp"
                 : "=a"(r)
                 : "D"(addr)
                 : "memory", "cc");
    // The stub's result is a byte: no extension needed after the merge.
    if (r > 0xFF) __builtin_unreachable();
    return static_cast<uint8_t>(r);
#else
    return static_cast<uint8_t>(mem_io_read_table[addr & 0xFF](0, 0));
#endif
}

// Two byte writes in order, out of line: a handler whose last act is a
// word write that is not two plain stores in one page ends with a jump here
// instead of keeping its values across a first call.
[[gnu::noinline, gnu::cold]] void write_two(uint32_t a1, uint32_t v1, uint32_t a2, uint32_t v2);
[[gnu::noinline, gnu::cold]] void write_three(uint32_t a1, uint32_t v1, uint32_t a2, uint32_t v2,
                                              uint32_t a3, uint32_t v3);

}  // namespace cpu_impl
