// Helpers shared by the tests: a data directory of our own with a ROM image,
// the memory map brought up over it, and plain RAM behind the whole address
// space for the processor's tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/cpu.h"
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

// The shipped keyboard maps, copied into a data directory: the ADB start-up
// fails without the one it is set to.
inline void copy_keymaps(const std::string& data_dir) {
    namespace fs = std::filesystem;
    const fs::path to = fs::path(data_dir) / "VAZODE" / "KEYBOARD";
    fs::create_directories(to);
    for (const auto& f : fs::directory_iterator(fs::path(QOR_SOURCE_DIR) / "data" / "VAZODE" / "KEYBOARD"))
        fs::copy_file(f.path(), to / f.path().filename(), fs::copy_options::overwrite_existing);
}

// The data directories made, each removed when the process that made it
// ends (a death test's child leaves its parent's alone).
struct made_dirs {
    std::vector<std::pair<pid_t, std::string>> dirs;
    ~made_dirs() {
        std::error_code ec;
        for (const auto& [pid, dir] : dirs)
            if (pid == ::getpid()) std::filesystem::remove_all(dir, ec);
    }
};
inline made_dirs data_dirs_made;

// A fresh data directory (QOR_PATH points at it) holding QOR01.ROM or
// QOR03.ROM, the keyboard maps and the data files of the build
// (VAZODE/VAZODE.DAT).
inline std::string make_data_dir(const std::vector<uint8_t>& rom, int version = 1) {
    static int serial = 0;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() /
                   ("qor_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    data_dirs_made.dirs.emplace_back(::getpid(), dir.string());
    fs::copy(fs::path(QOR_BUILD_DIR) / "data", dir, fs::copy_options::recursive);
    std::snprintf(host_rom_name, sizeof host_rom_name, "QOR0%d", version);
    write_file((dir / (std::string(host_rom_name) + ".ROM")).string(), rom);
    copy_keymaps(dir.string());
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

// Plain RAM behind every page of the 24-bit address space, one zeroed 16 MB
// buffer; the page table is given back as it was when the object goes. With
// `vectors_in_bank0`, page $FF:FF00 shows bank $00's last page, so the reset
// and interrupt entries read the vectors a test puts at $00:FFxx.
class flat_ram {
public:
    static constexpr uint32_t k_size = 1u << 24;
    static constexpr uint32_t k_pages = k_size / 256;

    explicit flat_ram(bool vectors_in_bank0 = false)
        : ram_(new uint8_t[k_size]()), saved_(mem_page_table, mem_page_table + k_pages) {
        for (uint32_t page = 0; page < k_pages; page++)
            mem_page_table[page] = page_entry{&ram_[page * 256], &ram_[page * 256], 0, 0};
        if (vectors_in_bank0) mem_page_table[0xFFFF] = mem_page_table[0x00FF];
        mem_page_table_changed();
    }
    ~flat_ram() {
        std::copy(saved_.begin(), saved_.end(), mem_page_table);
        mem_page_table_changed();
    }
    flat_ram(const flat_ram&) = delete;
    flat_ram& operator=(const flat_ram&) = delete;

    uint8_t& operator[](uint32_t addr) { return ram_[addr & (k_size - 1)]; }
    uint8_t* data() { return ram_.get(); }
    void clear() { std::fill(ram_.get(), ram_.get() + k_size, 0); }

private:
    std::unique_ptr<uint8_t[]> ram_;
    std::vector<page_entry> saved_;
};

// Clears every request and run flag of the processor.
inline void clear_run_state() {
    cpu_reset_request = cpu_abort_request = cpu_nmi_request = 0;
    cpu_waiting = cpu_stopped = 0;
    cpu_clear_irq();
}

}  // namespace qor_test
