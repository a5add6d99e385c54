// Arbitrary keyboard-map files through the loader: it must stop cleanly on
// any of them, and a failed load must leave the table as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/keymap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader reports on the standard output; keep the run quiet.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (auto& e : keymap_table) e = {1, 2, 3, 4, 5, 6};
    std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f) return 0;
    const int status = keymap_read(f);
    std::fclose(f);
    if (status != 0) {
        for (const auto& e : keymap_table)
            if (e.plain != 1 || e.shift != 2 || e.caps_lock != 3 || e.control != 4 || e.spare1 != 5 ||
                e.spare2 != 6)
                std::abort();
    }
    return 0;
}
