// The glyph data file's loader on arbitrary bytes: it must refuse or accept,
// never crash, whatever the layout, compression or sprite data.
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/display.h"

namespace {

void take(int, const host_image& image) {
    volatile uint8_t sum = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) sum = uint8_t(sum + image.pixels[y * image.pitch + x]);
}

const std::string& path() {
    static const std::string p = "/tmp/fuzz_glyphs_" + std::to_string(::getpid()) + ".dat";
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    set_color_depth(8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    host_load_glyphs(path().c_str(), take);
    std::remove(path().c_str());
    return 0;
}
