// Placeholder until the memory blocks and page table are built.
#include "core/mem.h"

page_entry mem_page_table[65536];
int mem_fast_ram_mb = 2;
uint8_t* mem_fast_ram = nullptr;
uint8_t* mem_slow_ram = nullptr;
uint8_t* mem_save_ram = nullptr;
uint8_t* mem_rom = nullptr;
uint32_t mem_rom_size = 0;
uint8_t mem_filler_page[256];
int mem_rom03 = 0;
uint8_t* mem_rom_c070 = nullptr;

int mem_init() { return 2; }
void mem_shutdown() {}
void mem_frame() {}
