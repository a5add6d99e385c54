// Placeholder until the I/O tables are wired.
#include "core/mem.h"

extern const io_handler mem_io_read_table[256] = {};
extern const io_handler mem_io_write_table[256] = {};
