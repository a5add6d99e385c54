// The core main's start-up chain and option parser, open to the tests: the
// chain is a table that a test may point elsewhere, so each step's failure
// and the unwinding behind it can be seen.
#pragma once

struct core_start_step {
    const char* name;
    int (*init)();
    void (*shutdown)();
};

enum { CORE_START_STEPS = 7 };
// memory, video, sound, ADB, clock, IWM, SmartPort.
extern const core_start_step core_default_steps[CORE_START_STEPS];
// The chain that core_main runs; core_default_steps unless a test swaps it.
extern const core_start_step* core_start_steps;
// What core_load_drives_and_run enters at its end; cpu_run unless a test
// swaps it.
extern void (*core_run_entry)();

// Sets the option results from the argument vector; a wrong command line
// ends the process through core_usage.
void core_parse_options(int argc, char** argv);
// Runs the chain: 0 when every step started, else the failed step's status
// after the steps before it were shut down in reverse order.
int core_start_chain();
// Mounts the start-up drives with their log lines.
void core_load_drives();
