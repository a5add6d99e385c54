// Placeholder until the timing is built.
#include "core/core.h"

int core_half_line, core_vbl, core_frame_count, core_frame_in_second;
int core_vbl_int_enable, core_qsec_int_enable, core_second_int_enable, core_scanline_int_enable;
int core_prev_frame_ms;
double core_frame_ms[60];
int core_frame_cycles[60];
double core_ms_sum;
int64_t core_cycle_sum;
uint32_t core_prev_frame_cycles;
double core_target_mhz = 2.5;
int core_speed_fast = 1;
char core_status_text[256];

void core_timing_start() {}
void core_half_line_tick() {}
void core_frame_update() {}
int core_rd_vbl(int, int) { return core_vbl; }
