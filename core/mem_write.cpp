// Placeholder until the write path is built.
#include "core/mem.h"

uint32_t mem_video_dirty[512];
const uint32_t mem_dirty_mask[256] = {};

void mem_write_slow(uint32_t, uint8_t) {}
int mem_io_null(int, int) { return 0; }
