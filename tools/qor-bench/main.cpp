// qor-bench: runs 65816 workloads through the machine's own run loop,
// dispatch tables, page table, write path and tick, each for a fixed number
// of emulated cycles, and prints the emulated speed of each in MHz, then
// the geometric means: overall-core of the first five, overall of all.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

constexpr int k_cleared_banks = 5;  // the banks the workloads touch
constexpr uint32_t k_irq_count = 0x0300;  // ROM_IRQ_COUNT of tests/firmware/benchrom.inc

// One line of the bench. Its code is tests/firmware/bench_<name>.s (with
// '_' for '-'), loaded at `load` in bank $00, where the reset vector of the
// bench's ROM is pointed. A new workload is a line here and a source file.
struct workload {
    const char* name;
    uint32_t load;
    bool core;   // one of the five of overall-core
    // WAI between its interrupts: the ROM's handler must have run, and the
    // frame keeps a fixed length in cycles (the slice of a 2 MHz machine),
    // as time passes at the emulated speed; else idle waits would count.
    bool waits;
};
const workload k_workloads[] = {
    {"emu8", 0x1000, true, false},     {"native16", 0x1000, true, false},
    {"blockmove", 0x1000, true, false}, {"shadow", 0x1000, true, false},
    {"mix", 0x1000, true, false},      {"io-poll", 0x1000, false, false},
    {"irq", 0x1000, false, true},      {"rom-lc", 0x1000, false, false},
    {"big", 0x6000, false, false},
};

std::string image_name(const char* name) {
    std::string s = std::string("bench_") + name + ".bin";
    for (char& c : s)
        if (c == '-') c = '_';
    return s;
}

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

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Brings the memory map up over the bench's ROM image (our own: the ROM-side
// code of the workloads and the vectors), with its start-up log kept off the
// standard output, which carries only the figures.
bool start_memory(const std::vector<uint8_t>& rom_image) {
    char dir[] = "/tmp/qor-bench-XXXXXX";
    if (!mkdtemp(dir)) return false;
    const std::string rom = std::string(dir) + "/QOR01.ROM";
    if (!write_file(rom, rom_image)) {
        std::remove(rom.c_str());
        rmdir(dir);
        return false;
    }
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

// The frame work's clock for a workload that waits: milliseconds of a
// machine that runs 2 million cycles a second, so the slice stays 64.
int emulated_clock() { return int(cpu_cycles / 2000); }
int (*const host_clock)() = core_clock;

// The PC of a workload still at work: in its own code, or in the ROM's code
// (banks $FE and $FF, and bank $00 from $D000, where the language card
// shows the ROM or holds copied code).
bool in_workload(const workload& w, size_t size, uint32_t pc) {
    const uint32_t bank = pc >> 16;
    if (pc >= w.load && pc < w.load + size) return true;
    return bank == 0xFE || bank == 0xFF || (bank == 0x00 && (pc & 0xFFFF) >= 0xD000);
}

// Emulated MHz of one workload, from the machine's reset on.
double run_workload(const workload& w, const std::vector<uint8_t>& code, uint64_t cycles) {
    std::memset(mem_fast_ram, 0, size_t(k_cleared_banks) << 16);
    std::memset(mem_slow_ram, 0, size_t(2) << 16);
    mem_intflag = 0;
    vid_vgc_int = 0;
    mem_reset();
    uint8_t* vectors = mem_rom + mem_rom_size - 0x10000;
    vectors[0xFFFC] = uint8_t(w.load);
    vectors[0xFFFD] = uint8_t(w.load >> 8);
    for (size_t i = 0; i < code.size(); i++) cpu_write_byte(uint32_t(w.load + i), code[i]);

    cpu_reset_request = cpu_abort_request = cpu_nmi_request = 0;
    cpu_waiting = cpu_stopped = 0;
    cpu_clear_irq();
    core_clock = w.waits ? emulated_clock : host_clock;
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
    if (!in_workload(w, code.size(), pc) || cpu_stopped || (cpu_waiting && !w.waits)) {
        std::fprintf(stderr, "qor-bench: %s left its code (PC $%06X)\n", w.name, unsigned(pc));
        return -1;
    }
    if (w.waits && cpu_read_byte(k_irq_count) == 0 && cpu_read_byte(k_irq_count + 1) == 0) {
        std::fprintf(stderr, "qor-bench: %s took no interrupt\n", w.name);
        return -1;
    }
    return seconds > 0 ? double(ran) / seconds / 1e6 : 0.0;
}

// disk525, outside overall: the workload polls $C0EC with a 5.25-inch
// image of random sectors in drive 1 and the motor on, so most of its time
// goes to the timed reads of the nibble track.
const workload k_disk525 = {"disk525", 0x1000, false, false};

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
        const double run = run_workload(k_disk525, code, cycles);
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
                     [&](const workload& w) { return only == w.name; }))
        usage(argv[0]);

    std::vector<std::vector<uint8_t>> codes;
    for (const workload& w : k_workloads) {
        const std::string path = firmware + "/" + image_name(w.name);
        codes.push_back(read_file(path));
        if (codes.back().empty()) {
            std::fprintf(stderr, "qor-bench: cannot read %s\n", path.c_str());
            return 1;
        }
    }
    const std::vector<uint8_t> rom = read_file(firmware + "/benchrom.bin");
    if (rom.size() != 131072) {
        std::fprintf(stderr, "qor-bench: cannot read %s/benchrom.bin (128 KB)\n", firmware.c_str());
        return 1;
    }
    if (!start_memory(rom)) return 1;
    // The machine's frame work stays; drawing the display and polling the
    // host's input have no window to work with here.
    for (auto& step : core_frame_steps)
        if (step == vid_frame || step == adb_frame) step = [] {};
    if (is_render_bench(only)) return bench_renders(only, repeat, redraws);

    double log_core = 0, log_all = 0;
    int n_core = 0, n_all = 0;
    for (size_t i = 0; i < std::size(k_workloads); i++) {
        const workload& w = k_workloads[i];
        if (!only.empty() && only != w.name) continue;
        // The best of the runs: a host shared with other work only ever
        // slows a run down.
        double mhz = 0;
        for (int r = 0; r < repeat; r++) {
            const double run = run_workload(w, codes[i], cycles);
            if (run < 0) return 1;
            mhz = std::max(mhz, run);
        }
        std::printf("%s: %.1f\n", w.name, mhz);
        std::fflush(stdout);
        const double l = std::log(mhz > 0 ? mhz : 1e-9);
        log_all += l;
        n_all++;
        if (w.core) {
            log_core += l;
            n_core++;
        }
    }
    if (only.empty()) {
        std::printf("overall-core: %.1f\n", std::exp(log_core / n_core));
        std::printf("overall: %.1f\n", std::exp(log_all / n_all));
    }
    // The lines of the other modules follow, outside both means.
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
