// Helpers shared by the tests: a data directory of our own with a ROM image,
// and the memory map brought up over it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/mem.h"
#include "host/host.h"

namespace qor_test {

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh data directory (QOR_PATH points at it) holding QOR01.ROM or
// QOR03.ROM and the data files of the build (VAZODE/VAZODE.DAT).
inline std::string make_data_dir(const std::vector<uint8_t>& rom, int version = 1) {
    static int serial = 0;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() /
                   ("qor_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(QOR_BUILD_DIR) / "data", dir, fs::copy_options::recursive);
    std::snprintf(host_rom_name, sizeof host_rom_name, "QOR0%d", version);
    write_file((dir / (std::string(host_rom_name) + ".ROM")).string(), rom);
    setenv("QOR_PATH", dir.c_str(), 1);
    return dir.string();
}

// A ROM image whose byte at each offset is a function of the offset, so a
// test can tell which image byte a page shows.
inline std::vector<uint8_t> pattern_rom(size_t size) {
    std::vector<uint8_t> rom(size);
    for (size_t i = 0; i < size; i++) rom[i] = uint8_t((i >> 8) ^ (i * 7));
    return rom;
}

inline std::vector<uint8_t> firmware(const std::string& name) {
    return read_file(std::string(QOR_FIRMWARE_DIR) + "/" + name);
}

// Brings the memory map up over the given ROM image; returns mem_init's status.
inline int start_memory(const std::vector<uint8_t>& rom, int ram_mb = 2) {
    mem_shutdown();
    make_data_dir(rom, rom.size() == 262144 ? 3 : 1);
    mem_fast_ram_mb = ram_mb;
    return mem_init();
}

}  // namespace qor_test
