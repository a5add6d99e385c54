// Placeholder until the core's main is built.
#include "core/core.h"

#include <cstdlib>

#include "core/cpu.h"

const char* core_s5d1_path;
const char* core_s5d2_path;
const char* core_s6d1_path;
const char* core_s6d2_path;
const char* core_smpt_paths[14];

int core_main(int, char**) { return 1; }
void core_load_drives_and_run() { cpu_run(); }
void core_usage(const char*) { std::exit(1); }
void core_set_trace(int on) { cpu_set_trace(on); }
