// qor-bench: runs 65816 workloads through the machine's own run loop,
// dispatch tables, page table and write path, each for a fixed number of
// emulated cycles, and prints the emulated speed of each in MHz.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "devices/adb.h"
#include "devices/iwm.h"
#include "devices/video.h"
#include "host/host.h"
#include "tools/qor-bench/doc_bench.h"
#include "tools/qor-bench/render_bench.h"

namespace {

constexpr uint32_t k_load_address = 0x1000;
constexpr int k_cleared_banks = 5;  // the banks the workloads touch
const char* const k_workloads[] = {"emu8", "native16", "blockmove", "shadow", "mix"};

void usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--cycles N] [--repeat N] [--redraws N] [--workload NAME] [--firmware DIR]\n", program);
    std::exit(2);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

// A ROM image of our own: zero filler with the reset vector pointing at the
// workloads' load address in RAM.
bool write_rom(const std::string& path) {
    std::vector<uint8_t> rom(131072, 0);
    rom[0x1FFFC] = k_load_address & 0xFF;
    rom[0x1FFFD] = k_load_address >> 8;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(rom.data(), 1, rom.size(), f) == rom.size();
    return std::fclose(f) == 0 && ok;
}

// Brings the memory map up over our ROM image, with its start-up log kept
// off the standard output, which carries only the figures.
bool start_memory() {
    char dir[] = "/tmp/qor-bench-XXXXXX";
    if (!mkdtemp(dir)) return false;
    const std::string rom = std::string(dir) + "/QOR01.ROM";
    if (!write_rom(rom)) return false;
    setenv("QOR_PATH", dir, 1);
    std::snprintf(host_rom_name, sizeof host_rom_name, "QOR01");

    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (FILE* null = std::fopen("/dev/null", "w")) {
        dup2(fileno(null), STDOUT_FILENO);
        std::fclose(null);
    }
    const int status = mem_init();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::remove(rom.c_str());
    rmdir(dir);
    if (status != 0) std::fprintf(stderr, "qor-bench: memory start-up failed (%d)\n", status);
    return status == 0;
}

// Emulated MHz of one workload, from the machine's reset on.
double run_workload(const std::vector<uint8_t>& code, uint64_t cycles) {
    std::memset(mem_fast_ram, 0, size_t(k_cleared_banks) << 16);
    mem_reset();
    for (size_t i = 0; i < code.size(); i++) cpu_write_byte(uint32_t(k_load_address + i), code[i]);

    cpu_reset_request = cpu_abort_request = cpu_nmi_request = 0;
    cpu_waiting = cpu_stopped = 0;
    cpu_clear_irq();
    core_timing_start();
    cpu_set_slice(64);
    cpu_request_reset();
    cpu_run_start();

    const auto t0 = std::chrono::steady_clock::now();
    uint64_t ran = 0;
    while (ran < cycles) {
        const uint64_t left = cycles - ran;
        const uint32_t before = cpu_cycles;
        cpu_run_cycles(left > (1u << 30) ? (1u << 30) : uint32_t(left));
        ran += uint32_t(cpu_cycles - before);
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    // A workload that has left its own code measures something else.
    const uint32_t pc = cpu_pc & 0xFFFFFF;
    if (pc < k_load_address || pc >= k_load_address + code.size() || cpu_stopped || cpu_waiting) {
        std::fprintf(stderr, "qor-bench: workload left its code (PC $%06X)\n", unsigned(pc));
        return -1;
    }
    return seconds > 0 ? double(ran) / seconds / 1e6 : 0.0;
}

// disk525, outside overall: the workload polls $C0EC with a 5.25-inch
// image of random sectors in drive 1 and the motor on, so most of its time
// goes to the timed reads of the nibble track.
double run_disk525(const std::string& firmware, uint64_t cycles, int repeat) {
    const std::vector<uint8_t> code = read_file(firmware + "/bench_disk525.bin");
    if (code.empty()) {
        std::fprintf(stderr, "qor-bench: cannot read %s/bench_disk525.bin\n", firmware.c_str());
        return -1;
    }
    char dir[] = "/tmp/qor-bench-XXXXXX";
    if (!mkdtemp(dir)) return -1;
    const std::string path = std::string(dir) + "/disk.po";
    std::vector<uint8_t> image(143360);
    uint32_t seed = 1;
    for (auto& b : image) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(image.data(), 1, image.size(), f) == image.size();
    if (f) std::fclose(f);

    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (FILE* null = std::fopen("/dev/null", "w")) {
        dup2(fileno(null), STDOUT_FILENO);
        std::fclose(null);
    }
    iwm_init();
    const int status = written ? iwm_load_drive(6, 1, path.c_str()) : -1;
    double mhz = 0;
    for (int r = 0; r < repeat && status == 0; r++) {
        iwm_reset();
        const double run = run_workload(code, cycles);
        if (run < 0) {
            mhz = -1;
            break;
        }
        mhz = std::max(mhz, run);
    }
    iwm_shutdown();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::remove(path.c_str());
    rmdir(dir);
    if (status != 0) {
        std::fprintf(stderr, "qor-bench: cannot mount the disk525 image (%d)\n", status);
        return -1;
    }
    return mhz;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t cycles = 500'000'000;
    int repeat = 3;
    int redraws = 20000;
    std::string firmware = QOR_BENCH_FIRMWARE_DIR;
    std::string only;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--cycles" && i + 1 < argc) {
            char* end = nullptr;
            cycles = std::strtoull(argv[++i], &end, 10);
            if (!end || *end || cycles == 0) usage(argv[0]);
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
            if (repeat < 1) usage(argv[0]);
        } else if (arg == "--redraws" && i + 1 < argc) {
            redraws = std::atoi(argv[++i]);
            if (redraws < 1) usage(argv[0]);
        } else if (arg == "--workload" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--firmware" && i + 1 < argc) {
            firmware = argv[++i];
        } else {
            usage(argv[0]);
        }
    }

    if (only == "doc32") return bench_doc32(repeat);
    if (!only.empty() && only != "disk525" && !is_render_bench(only) &&
        std::none_of(std::begin(k_workloads), std::end(k_workloads),
                     [&](const char* name) { return only == name; }))
        usage(argv[0]);

    std::vector<std::vector<uint8_t>> codes;
    for (const char* name : k_workloads) {
        const std::string path = firmware + "/bench_" + name + ".bin";
        codes.push_back(read_file(path));
        if (codes.back().empty()) {
            std::fprintf(stderr, "qor-bench: cannot read %s\n", path.c_str());
            return 1;
        }
    }
    if (!start_memory()) return 1;
    // The machine's frame work stays; drawing the display and polling the
    // host's input have no window to work with here.
    for (auto& step : core_frame_steps)
        if (step == vid_frame || step == adb_frame) step = [] {};
    if (is_render_bench(only)) return bench_renders(only, repeat, redraws);

    double log_sum = 0;
    int n = 0;
    for (const char* name : k_workloads) {
        if (!only.empty() && only != name) {
            n++;
            continue;
        }
        // The best of the runs: a host shared with other work only ever
        // slows a run down.
        double mhz = 0;
        for (int r = 0; r < repeat; r++) {
            const double run = run_workload(codes[size_t(n)], cycles);
            if (run < 0) return 1;
            mhz = std::max(mhz, run);
        }
        std::printf("%s: %.1f\n", name, mhz);
        std::fflush(stdout);
        log_sum += std::log(mhz > 0 ? mhz : 1e-9);
        n++;
    }
    if (only.empty()) std::printf("overall: %.1f\n", std::exp(log_sum / n));
    if (only.empty() || only == "disk525") {
        const double mhz = run_disk525(firmware, cycles, repeat);
        if (mhz < 0) return 1;
        std::printf("disk525: %.1f\n", mhz);
        std::fflush(stdout);
    }
    if (only.empty()) {
        if (int status = bench_doc32(repeat)) return status;
        return bench_renders("", repeat, redraws);
    }
    return 0;
}
