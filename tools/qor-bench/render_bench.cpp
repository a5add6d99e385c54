// The renderers' speed: full redraws into the fake display's rows, every
// page marked before each redraw, random bytes in both banks and random
// SCBs of the line's kind.
#include "tools/qor-bench/render_bench.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/mem.h"
#include "devices/video.h"
#include "devices/video_internal.h"
#include "host/host.h"

namespace {

// Super hi-res with every SCB of the given mode bits and a random palette.
void super_hires(uint8_t mode_bits) {
    uint32_t r = 777;
    for (uint32_t y = 0; y < 200; y++) {
        r = r * 1103515245u + 12345u;
        mem_slow_ram[0x19D00 + y] = uint8_t(mode_bits | ((r >> 16) & 0x0F));
    }
    vid_wr_newvideo(0x80, 0);
}

// Each line with the switches that select its renderer after a reset.
struct render_bench {
    const char* name;
    void (*select)();
};
const render_bench k_renders[] = {
    {"render-text40", [] {}},
    {"render-text80", [] { vid_rw_80col_on(0, 0); }},
    {"render-lores", [] { vid_rw_text_off(0, 0); }},
    {"render-dlores",
     [] {
         vid_rw_text_off(0, 0);
         vid_rw_dhires_on(0, 0);
         vid_rw_80col_on(0, 0);
     }},
    {"render-hires",
     [] {
         vid_rw_text_off(0, 0);
         vid_rw_hires_on(0, 0);
     }},
    {"render-dhires",
     [] {
         vid_rw_text_off(0, 0);
         vid_rw_hires_on(0, 0);
         vid_rw_dhires_on(0, 0);
         vid_rw_80col_on(0, 0);
     }},
    {"render-shr320", [] { super_hires(0x00); }},
    {"render-shr640", [] { super_hires(0x80); }},
    {"render-shrfill", [] { super_hires(0x20); }},
};

// The video start-up on the built glyph data file, its log kept off the
// standard output.
bool start_video() {
    setenv("QOR_PATH", QOR_BENCH_DATA_DIR, 1);
    host_screen_mode = 1;
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (FILE* null = std::fopen("/dev/null", "w")) {
        dup2(fileno(null), STDOUT_FILENO);
        std::fclose(null);
    }
    const int status = vid_init();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    if (status != 0) std::fprintf(stderr, "qor-bench: video start-up failed (glyphs in %s?)\n", QOR_BENCH_DATA_DIR);
    return status == 0;
}

double redraws_per_second(const render_bench& bench, int redraws) {
    mem_reset();
    vid_reset();
    uint32_t r = 12345;
    for (uint32_t a = 0x400; a < 0xC00; a++)
        for (uint32_t bank : {0u, 0x10000u}) {
            r = r * 1103515245u + 12345u;
            mem_slow_ram[bank + a] = uint8_t(r >> 16);
        }
    // The graphics pages and the super hi-res screen and palettes after the
    // text pages, which keep their bytes.
    for (uint32_t a = 0xC00; a < 0x9D00; a++)
        for (uint32_t bank : {0u, 0x10000u}) {
            r = r * 1103515245u + 12345u;
            mem_slow_ram[bank + a] = uint8_t(r >> 16);
        }
    for (uint32_t a = 0x19E00; a < 0x1A000; a++) {
        r = r * 1103515245u + 12345u;
        mem_slow_ram[a] = uint8_t(r >> 16);
    }
    bench.select();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < redraws; i++) {
        vid_mark_all();
        vid_renderer();
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    return seconds > 0 ? redraws / seconds : 0.0;
}

}  // namespace

bool is_render_bench(const std::string& name) {
    return std::any_of(std::begin(k_renders), std::end(k_renders),
                       [&](const render_bench& b) { return name == b.name; });
}

int bench_renders(const std::string& only, int repeat, int redraws) {
    if (!start_video()) return 1;
    for (const render_bench& bench : k_renders) {
        if (!only.empty() && only != bench.name) continue;
        double best = 0;
        for (int r = 0; r < repeat; r++) best = std::max(best, redraws_per_second(bench, redraws));
        std::printf("%s: %.0f\n", bench.name, best);
        std::fflush(stdout);
    }
    return 0;
}
