// The IWM's track-format tests: track entries that own their pair block,
// the non-empty nibbles of a turn and the marks in them, random bytes for
// images, and the fixture that builds the read table first.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "devices/iwm_internal.h"

namespace qor_test {

inline std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// A track entry owning its pair block.
struct owned_track {
    iwm_track t{};
    explicit owned_track(int bytes = IWM_525_BLOCK) {
        if (bytes) iwm_track_alloc(&t, bytes);
    }
    ~owned_track() { iwm_track_drop(&t); }
    owned_track(const owned_track&) = delete;
    owned_track& operator=(const owned_track&) = delete;
    int slots() const { return t.length / 2; }
    int bits(int i) const { return t.data[2 * i]; }
    int nibble(int i) const { return t.data[2 * i + 1]; }
};

// The non-empty nibbles of a track from slot `from` on, one turn.
inline std::vector<int> stream(const owned_track& o, int from = 0) {
    std::vector<int> out;
    for (int i = 0; i < o.slots(); i++) {
        const int s = (from + i) % o.slots();
        if (o.bits(s)) out.push_back(o.nibble(s));
    }
    return out;
}

// Index just past the n-th (0-based) occurrence of the three-nibble mark.
inline size_t after_mark(const std::vector<int>& s, int third, int n = 0) {
    for (size_t i = 0; i + 2 < s.size(); i++)
        if (s[i] == 0xD5 && s[i + 1] == 0xAA && s[i + 2] == third && n-- == 0) return i + 3;
    return s.size();
}

class IwmTrack : public ::testing::Test {
protected:
    void SetUp() override { iwm_build_read_table(); }
};

}  // namespace qor_test
