// The IWM's 3.5-inch tracks without the controller: the zones, sector
// encoding, the sides built from blocks and decoded back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/iwm_internal.h"
#include "tests/support/iwm_tracks.h"

using namespace qor_test;

namespace {

// Calls the iwm_* functions directly on bare tracks, going from zone arithmetic through one
// encoded sector to whole sides that are built, decoded and damaged. In the table, start counts
// the sectors on one side ahead of a track, and the two sides of a track follow each other in
// block order. Track 16 starts at 16 * 12 = 192, so side 0 begins at block 2 * 192 = 384 and side
// 1 at 384 + 11 = 395.
TEST_F(IwmTrack, ZonesAndBlocks) {
    struct Case {
        int track, sectors, start, side0, side1;
    } cases[] = {{0, 12, 0, 0, 12},      {15, 12, 180, 360, 372},  {16, 11, 192, 384, 395},
                 {32, 10, 368, 736, 746}, {48, 9, 528, 1056, 1065}, {64, 8, 672, 1344, 1352},
                 {79, 8, 792, 1584, 1592}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        EXPECT_EQ(iwm_sectors_per_track(c.track), c.sectors);
        EXPECT_EQ(iwm_track_start(c.track), c.start);
        EXPECT_EQ(iwm_first_block_35(c.track, 0), c.side0);
        EXPECT_EQ(iwm_first_block_35(c.track, 1), c.side1);
    }
    EXPECT_EQ(iwm_first_block_35(79, 1) + 8, 1600);
}

TEST_F(IwmTrack, ZeroBlockEncodesToZeros) {
    uint8_t block[512] = {}, values[IWM_35_VALUES], check[4];
    // The 0x55 fill shows that the encoder itself writes the zeros; bytes it skipped would keep
    // 0x55.
    std::memset(values, 0x55, sizeof values);
    std::memset(check, 0x55, sizeof check);
    iwm_encode_35_sector(block, values, check);
    EXPECT_EQ(std::vector<uint8_t>(values, values + IWM_35_VALUES), std::vector<uint8_t>(IWM_35_VALUES, 0));
    EXPECT_EQ(std::vector<uint8_t>(check, check + 4), std::vector<uint8_t>(4, 0));
    // A non-zero block gives six-bit values.
    const auto bytes = random_bytes(512, 6);
    iwm_encode_35_sector(bytes.data(), values, check);
    for (uint8_t v : values) ASSERT_LT(v, 64);
    for (uint8_t v : check) ASSERT_LT(v, 64);
}

TEST_F(IwmTrack, A35SideHasItsLengthAndAddressFields) {
    const auto blocks = random_bytes(12 * 512, 7);
    // Track 70 side 1 shows the packing: the track nibble holds 70 & 0x3F = 6, the side nibble
    // 0x20 for side 1 plus 70 >> 6 = 1, and the checksum is the XOR of the unencoded values.
    struct Case {
        int track, side, slots;
        std::vector<int> field;  // after the mark: track, sector, side, format, checksum
    } cases[] = {
        {0, 0, 9600, {0x96, 0x96, 0x96, 0xD9, 0xD9}},
        {79, 0, 6400, {iwm_write_table[79 & 0x3F], 0x96, iwm_write_table[1], 0xD9,
                       iwm_write_table[(15 ^ 1 ^ 0x22) & 0x3F]}},
        {70, 1, 6400, {iwm_write_table[6], 0x96, iwm_write_table[0x21], 0xD9,
                       iwm_write_table[(6 ^ 0x21 ^ 0x22) & 0x3F]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        iwm_track t{};
        ASSERT_TRUE(iwm_build_35(&t, blocks.data(), c.track, c.side));
        owned_track o(0);
        o.t = t;
        EXPECT_EQ(o.slots(), c.slots);
        for (int i = 0; i < o.slots(); i++) ASSERT_EQ(o.bits(i), 8);
        const auto s = stream(o);
        const size_t a = after_mark(s, 0x96);
        EXPECT_EQ(a, 69u);  // after 66 self-sync nibbles
        EXPECT_EQ(std::vector<int>(s.begin() + long(a), s.begin() + long(a) + 5), c.field);
        EXPECT_EQ(s[a + 5], 0xDE);
        EXPECT_EQ(s[a + 6], 0xAA);
        // The slots after the last sector keep $FF.
        EXPECT_EQ(s.back(), 0xFF);
    }
}

TEST_F(IwmTrack, Built35SidesDecodeToTheirImage) {
    const auto image = random_bytes(819200, 8);
    std::vector<uint8_t> out(6144);
    for (int track = 0; track < 80; track++) {
        for (int side = 0; side < 2; side++) {
            SCOPED_TRACE(track * 2 + side);
            iwm_track t{};
            const size_t first = size_t(iwm_first_block_35(track, side)) * 512;
            ASSERT_TRUE(iwm_build_35(&t, &image[first], track, side));
            const int sectors = iwm_sectors_per_track(track);
            const uint32_t found = iwm_denibblize_35(&t, track, side, out.data());
            // Compared before the next call, which gets the same output buffer for the wrong side.
            const bool same = std::memcmp(out.data(), &image[first], size_t(sectors) * 512) == 0;
            const bool other = iwm_denibblize_35(&t, track, side ^ 1, out.data()) == 0;
            // Dropped ahead of the assertions, because a failing ASSERT returns at once and would
            // leak the track.
            iwm_track_drop(&t);
            ASSERT_EQ(found, (1u << sectors) - 1);
            ASSERT_TRUE(same);
            ASSERT_TRUE(other);
        }
    }
}

TEST_F(IwmTrack, AChanged35NibbleFailsItsSector) {
    const auto blocks = random_bytes(12 * 512, 9);
    iwm_track t{};
    ASSERT_TRUE(iwm_build_35(&t, blocks.data(), 0, 0));
    // Sector 4's data field: a value nibble changed to another of the 64.
    const int slot = 4 * IWM_35_SECTOR_NIBBLES + 66 + 3 + 5 + 2 + 7 + 3 + 1 + 300;
    // A slot takes two bytes in data, its bit count and then its nibble. 0x96 and 0x97 are both
    // valid disk nibbles, so the table lookup accepts the change and the checksum has to catch it.
    // The slot sum counts on sectors lying in number order from slot 0.
    t.data[2 * slot + 1] = t.data[2 * slot + 1] == 0x96 ? 0x97 : 0x96;
    std::vector<uint8_t> out(6144, 0xEE);
    EXPECT_EQ(iwm_denibblize_35(&t, 0, 0, out.data()), 0xFFFu & ~(1u << 4));
    // Sector 4 owns bytes 4 * 512 = 2048 to 2559, which must keep their fill: a sector that fails
    // is not half written.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 2048, out.begin() + 2560), std::vector<uint8_t>(512, 0xEE));
    EXPECT_EQ(0, std::memcmp(out.data(), blocks.data(), 2048));
    iwm_track_drop(&t);
}

}  // namespace
