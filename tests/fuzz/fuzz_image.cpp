// Fuzz target of the disk-image layer and the SmartPort mount: the input,
// less its first byte, becomes an image file whose extension the first byte
// chooses; whatever opens is read unit by unit, written once and closed, and
// mounted as a SmartPort unit that answers a STATUS and a READBLOCK.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/mem.h"
#include "devices/image.h"
#include "devices/smartport.h"

namespace {

const char* const k_extensions[] = {"po", "dsk", "do", "raw", "nib", "dc", "2mg", "hdv", "PO", "img"};
std::string scratch;
std::vector<uint8_t> ram(0x10000);

// One 64 KB RAM behind every page of the address space: the traps read and
// write emulated memory through the page table, and a guest buffer may lie
// in any bank.
void map_ram() {
    for (uint32_t page = 0; page < 65536; page++)
        mem_page_table[page] = page_entry{&ram[(page & 0xFF) * 256], &ram[(page & 0xFF) * 256], 0, 0};
    mem_page_table_changed();
}

void put(uint32_t addr, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) ram[addr++ & 0xFFFF] = b;
}

// JSR $C783 from $1000 with the command and list behind it.
void smartport_call(uint8_t command, uint16_t list) {
    put(0x1003, {command, uint8_t(list), uint8_t(list >> 8)});
    cpu_e = 1;
    cpu_s = 0x01FD;
    put(0x01FE, {0x02, 0x10});  // the JSR's return address: $1002
    smpt_dispatch();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/qor_fuzz_image_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    scratch = tmpl;
    map_ram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string path = scratch + "/image." + k_extensions[data[0] % (sizeof k_extensions / sizeof *k_extensions)];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    disk_image* img = nullptr;
    if (img_open(path.c_str(), &img) == 0) {
        std::vector<uint8_t> unit(img->unit_size);
        for (uint32_t u = 0; u < img->units; u++) img_read_blocks(img, unit.data(), u, 1);
        img_write_blocks(img, unit.data(), img->units - 1, 1);
        if (img_close(img) != 0) std::abort();
    } else if (img) {
        std::abort();  // a failed open leaves nothing behind
    }

    if (smpt_mount(0, path.c_str()) == 0) {
        put(0x0300, {3, 1, 0x00, 0x20, 0});  // STATUS unit 1, code 0, buffer $2000
        smartport_call(0x00, 0x0300);
        put(0x0310, {3, 1, 0x00, 0x20, data[size - 1], uint8_t(size), 0});  // READBLOCK
        smartport_call(0x01, 0x0310);
        put(0x0042, {1, 0, 0x00, 0xFF, data[size - 1], 0});  // ProDOS READ to $FF00
        smpt_prodos_call();
    }
    smpt_mount(0, nullptr);
    std::remove(path.c_str());
    return 0;
}
