// Placeholder until reset, quit and the traps are built.
#include "core/core.h"

#include <cstdlib>

void core_reset() {}
void core_quit() { std::exit(0); }
void core_wdm_trap(int) {}
void core_request_quit() {}
void core_install_quit_handlers() {}
