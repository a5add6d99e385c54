// The IWM's 5.25-inch tracks without the controller: the 6-and-2 tables,
// tracks built from sectors and decoded back, nibble tracks, and the timed
// data register.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/iwm_internal.h"
#include "tests/support/iwm_tracks.h"

using namespace qor_test;

namespace {

// Slot index of the n-th data nibble of the data field after the address
// field of physical sector `sector` (5.25").
int data_slot_525(const owned_track& o, int sector, int n) {
    iwm_scan scan(&o.t);
    while (scan.find_mark(0x96)) {
        int v[8];
        for (int& x : v) x = scan.next();
        if ((((v[4] << 1) | 1) & v[5]) != sector) continue;
        EXPECT_TRUE(scan.data_mark());
        for (int i = 0; i < n; i++) scan.next();
        return scan.pos;  // the slot of the next nibble (no empty slots inside data fields)
    }
    return -1;
}

TEST_F(IwmTrack, ReadTableInvertsTheWriteTable) {
    int valid = 0;
    for (int v = 0; v < 256; v++)
        if (iwm_read_table[v] >= 0) {
            valid++;
            EXPECT_EQ(iwm_write_table[iwm_read_table[v]], v);
        }
    EXPECT_EQ(valid, 64);
    EXPECT_EQ(iwm_read_table[0xAA], -1);
    EXPECT_EQ(iwm_read_table[0xD5], -1);
}

TEST_F(IwmTrack, A525TrackHasItsSlotsGapsAndBits) {
    const auto bytes = random_bytes(4096, 1);
    owned_track o;
    iwm_build_525(&o.t, bytes.data(), 0, 254, true);
    ASSERT_EQ(o.slots(), 6400);
    int sync = 0, empty = 0, total = 0;
    for (int i = 0; i < o.slots(); i++) {
        total += o.bits(i);
        sync += o.bits(i) == 10;
        empty += o.bits(i) == 0;
    }
    EXPECT_EQ(sync, 448);
    EXPECT_EQ(empty, 112);
    EXPECT_EQ(total, 51200);
    EXPECT_EQ(o.t.loaded, 1);
    EXPECT_EQ(o.t.dirty, 0);

    // The first address field is physical sector 0's, after the gap.
    const auto s = stream(o);
    const size_t a = after_mark(s, 0x96);
    const std::vector<int> field(s.begin() + long(a) - 3, s.begin() + long(a) + 11);
    EXPECT_EQ(field, (std::vector<int>{0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0xFE, 0xDE,
                                       0xAA, 0xEB}));
}

TEST_F(IwmTrack, InterleavePlacesPiece1) {
    // Piece k holds bytes k << 2, so every main value of its field is k.
    std::vector<uint8_t> bytes(4096);
    for (int k = 0; k < 16; k++) std::memset(&bytes[size_t(k) * 256], k << 2, 256);
    struct Case {
        bool dos;
        int sector;
    } cases[] = {{true, 13}, {false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos ? "DOS order" : "ProDOS order");
        owned_track o;
        iwm_build_525(&o.t, bytes.data(), 3, 254, c.dos);
        const int slot = data_slot_525(o, c.sector, 0);
        ASSERT_GE(slot, 0);
        // Undo the XOR chain over the 86 auxiliary and the first main value.
        int last = 0;
        for (int i = 0; i <= 86; i++) last ^= iwm_read_table[o.nibble((slot + i) % o.slots())];
        EXPECT_EQ(last, 1);
    }
}

TEST_F(IwmTrack, Built525TracksDecodeToTheirImage) {
    for (bool dos : {true, false}) {
        SCOPED_TRACE(dos ? "DOS order" : "ProDOS order");
        const auto image = random_bytes(143360, dos ? 2 : 3);
        owned_track o;
        for (int track = 0; track < 35; track++) {
            SCOPED_TRACE(track);
            iwm_build_525(&o.t, &image[size_t(track) * 4096], track, 254, dos);
            std::vector<uint8_t> out(4096, 0);
            ASSERT_EQ(iwm_denibblize_525(&o.t, track, dos, out.data()), 0xFFFFu);
            ASSERT_EQ(0, std::memcmp(out.data(), &image[size_t(track) * 4096], 4096));
        }
    }
}

TEST_F(IwmTrack, DamagedSectorsAreLeftOutAlone) {
    const auto bytes = random_bytes(4096, 4);
    owned_track o;
    iwm_build_525(&o.t, bytes.data(), 7, 254, false);
    // Sector 3: a data nibble that no disk holds. Sector 5: a wrong address
    // checksum (its fourth 4-and-4 pair).
    o.t.data[2 * data_slot_525(o, 3, 100) + 1] = 0xAA;
    iwm_scan scan(&o.t);
    for (int n = 0; n <= 5; n++) ASSERT_TRUE(scan.find_mark(0x96));
    int check_slot = scan.pos;
    for (int i = 0; i < 7; i++) check_slot = (check_slot + 1) % o.slots();
    o.t.data[2 * check_slot + 1] ^= 0x01;

    std::vector<uint8_t> out(4096, 0xEE);
    const uint32_t found = iwm_denibblize_525(&o.t, 7, false, out.data());
    EXPECT_EQ(found, 0xFFFFu & ~(1u << 3) & ~(1u << 5));
    for (int s = 0; s < 16; s++) {
        SCOPED_TRACE(s);
        const size_t at = size_t(iwm_prodos_interleave[s]) * 256;
        if (s == 3 || s == 5)
            EXPECT_EQ(std::vector<uint8_t>(out.begin() + long(at), out.begin() + long(at) + 256),
                      std::vector<uint8_t>(256, 0xEE));  // never half decoded
        else
            EXPECT_EQ(0, std::memcmp(&out[at], &bytes[at], 256));
    }
    // Another track's fields name none of its sectors.
    EXPECT_EQ(iwm_denibblize_525(&o.t, 8, false, out.data()), 0u);
}

TEST_F(IwmTrack, OnlyTheFirstCopyOfASectorCounts) {
    const auto bytes = random_bytes(4096, 10);
    owned_track o;
    iwm_build_525(&o.t, bytes.data(), 2, 254, true);
    // Sector 9's address field rewritten to name sector 8: its data field is
    // then a second copy of sector 8 with other bytes.
    iwm_scan scan(&o.t);
    for (int n = 0; n <= 9; n++) ASSERT_TRUE(scan.find_mark(0x96));
    const int field = scan.pos;
    auto put44 = [&](int at, int byte) {
        o.t.data[2 * ((field + at) % o.slots()) + 1] = uint8_t((byte >> 1) | 0xAA);
        o.t.data[2 * ((field + at + 1) % o.slots()) + 1] = uint8_t(byte | 0xAA);
    };
    put44(4, 8);
    put44(6, 254 ^ 2 ^ 8);
    std::vector<uint8_t> out(4096, 0);
    EXPECT_EQ(iwm_denibblize_525(&o.t, 2, true, out.data()), 0xFFFFu & ~(1u << 9));
    const size_t at = size_t(iwm_dos_interleave[8]) * 256;
    EXPECT_EQ(0, std::memcmp(&out[at], &bytes[at], 256));
}

TEST_F(IwmTrack, ATrackOfEmptySlotsEndsTheScan) {
    owned_track o;
    o.t.length = 2 * IWM_525_SLOTS;
    std::memset(o.t.data, 0, size_t(o.t.length));
    uint8_t out[4096];
    EXPECT_EQ(iwm_denibblize_525(&o.t, 0, true, out), 0u);
    EXPECT_EQ(iwm_denibblize_35(&o.t, 0, 0, out), 0u);
    iwm_525_drive d{};
    EXPECT_GE(iwm_read_track_525(&d, &o.t, 1234), 0x80);  // noise
    iwm_write_track_525(&d, &o.t, 100000, 0x96);         // a long walk over nothing ends
    EXPECT_EQ(o.t.data[0], 10);
    EXPECT_EQ(o.t.data[1], 0x96);
}

TEST_F(IwmTrack, ANibbleTrackHoldsItsBytesAsStored) {
    const auto unit = random_bytes(6656, 5);
    owned_track o;
    iwm_build_nib(&o.t, unit.data());
    ASSERT_EQ(o.slots(), 6656);
    iwm_525_drive d{};
    uint32_t now = 0xFFFFF000u;  // across the counter's wrap
    d.cycle_stamp = now;
    for (int i = 0; i < 6656; i++) {
        now += 32;
        ASSERT_EQ(iwm_read_track_525(&d, &o.t, now), unit[size_t(i)]) << i;
    }
    EXPECT_EQ(d.nibble_index, 0);
}

// The timed read: the cells elapsed since the stamp decide between a nibble
// still arriving, the whole nibble, and resynchronising after a pause.
TEST_F(IwmTrack, TimedReadTable) {
    owned_track o;
    o.t.length = 2 * 64;
    for (int i = 0; i < 64; i++) {
        o.t.data[2 * i] = 8;
        o.t.data[2 * i + 1] = uint8_t(0x80 | i);
    }
    o.t.data[2 * 1] = 10;  // slot 1: self-sync $FF
    o.t.data[3] = 0xFF;
    o.t.data[2 * 2] = 0;   // slot 2: empty
    struct Case {
        const char* name;
        int slot;
        uint32_t stamp, elapsed;
        int value, next_slot;
        uint32_t next_stamp;  // relative to stamp, or absolute when resync
        bool resync;
    } cases[] = {
        {"whole nibble", 0, 1000, 32, 0x80, 1, 32, false},
        {"one cell missing", 0, 1000, 28, 0x80 >> 1, 0, 0, false},
        {"just started", 0, 1000, 0, 0, 0, 0, false},
        {"self-sync at 32", 1, 1000, 32, 0xFF >> 2, 1, 0, false},
        {"self-sync at 40", 1, 1000, 40, 0xFF, 2, 40, false},
        {"empty slot skipped", 2, 1000, 32, 0x83, 4, 32, false},
        {"two cells late", 5, 1000, 40, 0x85, 6, 32, false},
        {"three cells late", 5, 1000, 44, 0x85, 6, 32, false},
        {"nine cells over", 5, 1000, 76, 0x86, 7, 64, false},
        {"ten cells over", 5, 1000, 80, 0x86, 7, 0, true},
        {"long pause", 5, 1000, 1000, 0x80 | (5 + 30), 5 + 31, 0, true},
        {"across the wrap", 0, 0xFFFFFFF0u, 32, 0x80, 1, 32, false},
        {"pause across the wrap", 10, 0xFFFFFF00u, 4000, 0x80 | ((10 + 123) % 64), (10 + 124) % 64, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iwm_525_drive d{};
        d.nibble_index = c.slot;
        d.cycle_stamp = c.stamp;
        const uint32_t now = c.stamp + c.elapsed;
        EXPECT_EQ(iwm_read_track_525(&d, &o.t, now), c.value);
        EXPECT_EQ(d.nibble_index, c.next_slot);
        if (c.resync)
            EXPECT_EQ(d.cycle_stamp, ((now - 32) & ~31u) + (c.value & 0x80 ? 32 : 0));
        else
            EXPECT_EQ(d.cycle_stamp, c.stamp + c.next_stamp);
    }
}

TEST_F(IwmTrack, TimedWritesTakeTheirLengthFromTheCells) {
    struct Case {
        const char* name;
        uint32_t elapsed;
        int value, bits, stored;
    } cases[] = {
        {"every 32 cycles", 32, 0x96, 8, 0x96},
        {"every 40 cycles", 40, 0xFF, 10, 0xFF},
        {"after a long pause", 400, 0xD5, 10, 0xD5},
        {"bit 7 forced", 32, 0x16, 8, 0x96},
        {"zero takes the counter", 32, 0x00, 8, 0x80 | ((5000 + 32) & 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owned_track o;
        iwm_build_525(&o.t, std::vector<uint8_t>(4096).data(), 0, 254, true);
        iwm_525_drive d{};
        d.cycle_stamp = 5000;
        d.nibble_index = 1000;  // inside sector data: 8-bit slots
        iwm_write_track_525(&d, &o.t, 5000 + c.elapsed, c.value);
        // A long pause passes over the slots its bits span.
        const int at = c.elapsed == 400 ? 1000 + 11 : 1000;
        EXPECT_EQ(o.bits(at), c.bits);
        EXPECT_EQ(o.nibble(at), c.stored);
        EXPECT_EQ(d.cycle_stamp, 5000 + c.elapsed);
    }
}

}  // namespace
