// Memory blocks, the ROM image and the page table's start contents.
#include "core/mem.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "host/host.h"

// Allocates the machine's RAM, loads the ROM image and fills the page table, one entry per
// 256-byte page, through which the processor finds host memory. mem_init runs after the options
// have set mem_fast_ram_mb, and maps banks only once the blocks exist, since the entries hold
// plain pointers into them.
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

static constexpr uint32_t k_bank = 0x10000;

// Both bank bounds are inclusive. A null base points every page at the one shared filler page, so
// a null write_base needs nonzero write_flags: with 0 the processor would store straight into that
// page, and the byte would show in all unmapped banks. Read flags are cleared, so I/O marks must
// be set after mapping.
void mem_map_banks(int first_bank, int last_bank, uint8_t* read_base, uint8_t* write_base,
                   uint16_t write_flags) {
    mem_page_table_changed();
    for (int bank = first_bank; bank <= last_bank; bank++) {
        for (int page = 0; page < 256; page++) {
            page_entry& e = mem_page_table[bank * 256 + page];
            // Counted from the range's first bank: with first_bank 0xE0, page 0x04 of bank 0xE1 is
            // at 0x10400.
            uint32_t off = uint32_t(bank - first_bank) * k_bank + uint32_t(page) * 256;
            e.read = read_base ? read_base + off : mem_filler_page;
            e.write = write_base ? write_base + off : mem_filler_page;
            e.read_flags = 0;
            e.write_flags = write_flags;
        }
    }
}

static uint8_t* alloc_block(const char* step, size_t size) {
    std::printf("%s", step);
    uint8_t* p = static_cast<uint8_t*>(std::calloc(size, 1));
    std::printf(p ? "Done\n" : "Failed\n");
    return p;
}

static int load_rom() {
    std::printf("    - Loading ROM image: ");
    char name[16];
    std::snprintf(name, sizeof name, "%s.ROM", host_rom_name);
    const char* path = host_data_path(name);
    // The user's own image: the line after "Failed" says plainly what is
    // wrong with it.
    struct stat st;
    if (stat(path, &st) != 0) {
        std::printf("Failed\n        %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    if (!S_ISREG(st.st_mode)) {
        std::printf("Failed\n        %s: not a regular file\n", path);
        return 2;
    }
    if (st.st_size != 131072 && st.st_size != 262144) {
        std::printf("Failed\n        %s: %lld bytes, not 131072 (ROM 01) or 262144 (ROM 03)\n", path,
                    static_cast<long long>(st.st_size));
        return 2;
    }
    uint32_t size = uint32_t(st.st_size);
    uint8_t* rom = static_cast<uint8_t*>(std::malloc(size));
    FILE* f = rom ? std::fopen(path, "rb") : nullptr;
    // Saved now because the free and printf below may change errno.
    int open_error = errno;
    size_t got = f ? std::fread(rom, 1, size, f) : 0;
    if (f) std::fclose(f);
    // A failed allocation or open leaves got at 0, so this one test covers them too; the globals
    // are set only after a whole read.
    if (got != size) {
        std::free(rom);
        std::printf("Failed\n        %s: %s\n", path,
                    !rom ? "out of memory" : !f ? std::strerror(open_error) : "could not be read whole");
        return 2;
    }
    mem_rom = rom;
    mem_rom_size = size;
    mem_rom03 = size == 262144;
    std::printf("Done\n");
    return 0;
}

int mem_init() {
    // A -ram value without digits arrives as 0 and becomes 1 MB.
    if (mem_fast_ram_mb < 1) mem_fast_ram_mb = 1;
    if (mem_fast_ram_mb > 8) mem_fast_ram_mb = 8;

    mem_slow_ram = alloc_block("    - Allocating 128 KB for slow RAM: ", 2 * k_bank);
    if (!mem_slow_ram) return 1;
    char step[64];
    std::snprintf(step, sizeof step, "    - Allocating %d MB for fast RAM: ", mem_fast_ram_mb);
    mem_fast_ram = alloc_block(step, size_t(mem_fast_ram_mb) << 20);
    if (!mem_fast_ram) return 1;
    mem_save_ram = alloc_block("    - Allocating 128 KB save RAM: ", 2 * k_bank);
    if (!mem_save_ram) return 1;
    if (int status = load_rom()) return status;

    std::printf(mem_rom03 ? "    - ROM 03 emulation mode\n" : "    - ROM 01 emulation mode\n");
    // Either offset is the image's byte for $FF:C070, as the image ends with bank 0xFF.
    mem_rom_c070 = mem_rom + (mem_rom03 ? 0x3C070 : 0x1C070);
    std::printf("\nInitializing emulator memory\n");

    // A megabyte is 16 banks, so 2 MB fills banks 0x00-0x1F.
    const int ram_banks = 16 * mem_fast_ram_mb;
    const int first_rom_bank = mem_rom03 ? 0xFC : 0xFE;
    mem_map_banks(0x00, ram_banks - 1, mem_fast_ram, mem_fast_ram, 0);
    mem_map_banks(ram_banks, 0xDF, nullptr, nullptr, MEM_WF_IGNORE);
    mem_map_banks(0xE0, 0xE1, mem_slow_ram, mem_slow_ram, MEM_WF_SLOW);
    mem_map_banks(0xE2, first_rom_bank - 1, nullptr, nullptr, MEM_WF_IGNORE);
    mem_map_banks(first_rom_bank, 0xFF, mem_rom, nullptr, MEM_WF_IGNORE);
    // Must follow the filler mapping from 0xE2 up, which covers these two banks and would
    // overwrite them.
    mem_map_banks(0xE8, 0xE9, mem_save_ram, mem_save_ram, 0);
    return 0;
}

void mem_shutdown() {
    std::printf("\nShutting down emulator memory\n");
    std::free(mem_save_ram);
    std::free(mem_fast_ram);
    std::free(mem_slow_ram);
    std::free(mem_rom);
    mem_save_ram = mem_fast_ram = mem_slow_ram = mem_rom = nullptr;
    mem_rom_size = 0;
    mem_rom_c070 = nullptr;
}

void mem_frame() {}
