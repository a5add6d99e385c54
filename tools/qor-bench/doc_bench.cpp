// qor-bench's sound line: the DOC with all 32 oscillators running, stepped
// by the half-line tick with the output closed, in emulated seconds of
// sound (samples / 28000) per host second.
#include "tools/qor-bench/doc_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "devices/sound.h"
#include "devices/sound_internal.h"

namespace {

void doc_write(int reg, int value) {
    snd_wr_control(0, 0);
    snd_wr_addr_lo(reg, 0);
    snd_wr_data(value, 0);
}

// Wave RAM without zero bytes and 32 free-running oscillators over tables
// of every size, every fourth with its interrupt on.
void set_up_chip() {
    snd_enabled = 0;
    snd_output_open = 0;
    snd_reset();
    for (int a = 0; a < 65536; a++) snd_ram[a] = uint8_t(1 + (a * 37 + (a >> 8)) % 255);
    for (int n = 0; n < SND_OSCS; n++) {
        const int size = n % 8;
        doc_write(0x00 + n, (n * 53) & 0xFF);
        doc_write(0x20 + n, 1 + n % 6);
        doc_write(0x40 + n, 0x40 + n * 6);
        doc_write(0x80 + n, (n * 8) & 0xFF);
        doc_write(0xC0 + n, (size << 3) | (n % 3));
        doc_write(0xA0 + n, (n % 4 == 0 ? 0x08 : 0x00) | ((n & 1) << 4));
    }
    doc_write(0xE1, 0x3E);
}

double run_once(int emulated_seconds) {
    set_up_chip();
    long samples = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < emulated_seconds; s++) {
        for (int line = 0; line < SND_TICKS_PER_SECOND; line++) {
            const int before = snd_sample_count;
            snd_tick();
            samples += snd_sample_count != before;
            // Software takes its interrupts about once a frame.
            if (line % 524 == 0)
                while (snd_pop_osc_irq() >= 0) {}
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int running = 0;
    for (int n = 0; n < SND_OSCS; n++) running += snd_osc_running[n];
    if (running != SND_OSCS) {
        std::fprintf(stderr, "qor-bench: doc32 ended with %d oscillators running\n", running);
        return -1;
    }
    return seconds > 0 ? double(samples) / double(SND_RATE) / seconds : 0.0;
}

}  // namespace

int bench_doc32(int repeat) {
    double best = 0;
    for (int r = 0; r < repeat; r++) {
        const double factor = run_once(60);
        if (factor < 0) return 1;
        best = std::max(best, factor);
    }
    std::printf("doc32: %.0fx real time\n", best);
    std::fflush(stdout);
    return 0;
}
