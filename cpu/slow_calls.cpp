// The handlers' I/O read, reached through a stub that keeps every general
// register but the result. A handler that reads an I/O page keeps its
// values in caller-saved registers across the call, so its fast path needs
// no register saves of its own. The handlers are built without SSE
// registers (see CMakeLists.txt), so the stub need not keep those.
#include "cpu/slow_calls.h"

#include "core/cpu.h"

namespace cpu_impl {

// mem_write_slow takes plain pages too, so the two go there unsorted.
void write_two(uint32_t a1, uint32_t v1, uint32_t a2, uint32_t v2) {
    mem_write_slow(a1 & 0xFFFFFF, static_cast<uint8_t>(v1));
    mem_write_slow(a2 & 0xFFFFFF, static_cast<uint8_t>(v2));
}
void write_three(uint32_t a1, uint32_t v1, uint32_t a2, uint32_t v2, uint32_t a3, uint32_t v3) {
    mem_write_slow(a1 & 0xFFFFFF, static_cast<uint8_t>(v1));
    mem_write_slow(a2 & 0xFFFFFF, static_cast<uint8_t>(v2));
    mem_write_slow(a3 & 0xFFFFFF, static_cast<uint8_t>(v3));
}

}  // namespace cpu_impl

#if QOR_SLOW_STUBS

extern "C" {

[[gnu::used, gnu::visibility("hidden")]] uint32_t cpu_slow_read_body(uint32_t addr) {
    return static_cast<uint8_t>(mem_io_read_table[addr & 0xFF](0, 0));
}

}  // extern "C"

// The stub keeps the caller-saved registers the called body may change,
// aligns the stack for it and puts everything back.
#define QOR_SLOW_STUB(name, body)                                                   \
    asm(".text\n"                                                                   \
        ".p2align 4\n"                                                              \
        ".globl " #name "\n"                                                        \
        ".hidden " #name "\n"                                                       \
        ".type " #name ", @function\n" #name ":\n"                                  \
        ".cfi_startproc\n"                                                          \
        "push %rbp\n"                                                               \
        ".cfi_def_cfa_offset 16\n"                                                  \
        ".cfi_offset %rbp, -16\n"                                                   \
        "mov %rsp, %rbp\n"                                                          \
        ".cfi_def_cfa_register %rbp\n"                                              \
        "push %rcx\npush %rdx\npush %rsi\npush %rdi\n"                              \
        "push %r8\npush %r9\npush %r10\npush %r11\n"                                \
        "and $-16, %rsp\n"                                                          \
        "call " #body "\n"                                                          \
        "lea -64(%rbp), %rsp\n"                                                     \
        "pop %r11\npop %r10\npop %r9\npop %r8\n"                                    \
        "pop %rdi\npop %rsi\npop %rdx\npop %rcx\n"                                  \
        "pop %rbp\n"                                                                \
        ".cfi_def_cfa %rsp, 8\n"                                                    \
        "ret\n"                                                                     \
        ".cfi_endproc\n"                                                            \
        ".size " #name ", .-" #name "\n");

QOR_SLOW_STUB(cpu_slow_read_stub, cpu_slow_read_body)

#endif
