// 3.5-inch drives: sides of 8 to 12 GCR sectors built from the image's
// blocks and decoded back; the data register moves one whole nibble per
// access, without timing.
#include <cstring>
#include <initializer_list>

#include "core/cpu.h"
#include "devices/iwm_internal.h"

namespace {

constexpr int k_format = 0x22;
constexpr int k_groups = 175;  // of three payload bytes; the last has two

// The side value of the address field: bit 5 the side, bit 0 bit 6 of the
// track.
int side_value(int track, int side) { return (side ? 0x20 : 0) | ((track >> 6) & 1); }

void put(iwm_track* t, int* p, int value) {
    t->data[2 * *p] = 8;
    t->data[2 * *p + 1] = uint8_t(value);
    if (++*p == t->length / 2) *p = 0;
}

void put_sector(iwm_track* t, int* p, const uint8_t* block, int track, int side, int sector) {
    const uint8_t* T = iwm_write_table;
    const int sv = side_value(track, side);
    for (int i = 0; i < 66; i++) put(t, p, 0xFF);
    for (int v : {0xD5, 0xAA, 0x96}) put(t, p, v);
    for (int v : {track & 0x3F, sector, sv, k_format, ((track & 0x3F) ^ sector ^ sv ^ k_format) & 0x3F})
        put(t, p, T[v]);
    for (int v : {0xDE, 0xAA}) put(t, p, v);
    for (int i = 0; i < 7; i++) put(t, p, 0xFF);
    for (int v : {0xD5, 0xAA, 0xAD}) put(t, p, v);
    put(t, p, T[sector]);
    uint8_t values[IWM_35_VALUES], check[4];
    iwm_encode_35_sector(block, values, check);
    for (uint8_t v : values) put(t, p, T[v]);
    for (int i = 3; i >= 0; i--) put(t, p, T[check[i]]);
    for (int v : {0xDE, 0xAA, 0xFF}) put(t, p, v);
}

// The three accumulators of the sector encoding, shared by both
// directions so that they cannot drift apart.
struct accumulators {
    int c1 = 0, c2 = 0, c3 = 0;
    // The start of a group: c1 rotates; returns the bit that went round.
    int rotate() {
        const int carry = (c1 >> 7) & 1;
        c1 = ((c1 << 1) | carry) & 0xFF;
        return carry;
    }
    void add_first(int x, int carry) { c3 += x + carry; }
    void add_second(int y) {
        c2 += y + (c3 > 0xFF);
        c3 &= 0xFF;
    }
    void add_third(int z) {
        c1 += z + (c2 > 0xFF);
        c2 &= 0xFF;
    }
    int c4() const { return (c1 & 0xC0) >> 6 | (c2 & 0xC0) >> 4 | (c3 & 0xC0) >> 2; }
};

// A translated nibble; one outside the 64 counts as $FF, for the checksum
// to reject.
int value_of(int nibble) { return nibble < 0 || iwm_read_table[nibble] < 0 ? 0xFF : iwm_read_table[nibble]; }

// One data field after its sector number into 512 bytes; false when the
// checksum disagrees (a scan out of turns reads $FF, which no checksum
// value matches).
bool decode_payload(iwm_scan& scan, uint8_t* block) {
    uint8_t payload[IWM_35_PAYLOAD + 1];
    accumulators acc;
    for (int j = 0; j < k_groups; j++) {
        const int high = value_of(scan.next());
        const int b1 = (value_of(scan.next()) | (high << 2 & 0xC0)) & 0xFF;
        const int b2 = (value_of(scan.next()) | (high << 4 & 0xC0)) & 0xFF;
        const int carry = acc.rotate();
        const int x = b1 ^ acc.c1;
        acc.add_first(x, carry);
        const int y = b2 ^ (acc.c3 & 0xFF);
        acc.add_second(y);
        payload[3 * j] = uint8_t(x);
        payload[3 * j + 1] = uint8_t(y);
        if (j == k_groups - 1) break;
        const int b3 = (value_of(scan.next()) | (high << 6 & 0xC0)) & 0xFF;
        const int z = b3 ^ (acc.c2 & 0xFF);
        acc.add_third(z);
        payload[3 * j + 2] = uint8_t(z);
    }
    const int expected[4] = {acc.c4(), acc.c3 & 0x3F, acc.c2 & 0x3F, acc.c1 & 0x3F};
    for (int v : expected)
        if (value_of(scan.next()) != v) return false;
    std::memcpy(block, payload + 12, 512);
    return true;
}

}  // namespace

int iwm_sectors_per_track(int track) { return 12 - track / 16; }

int iwm_track_start(int track) {
    const int zone = track / 16;
    int start = 0;
    for (int z = 0; z < zone; z++) start += 16 * (12 - z);
    return start + (track % 16) * (12 - zone);
}

int iwm_first_block_35(int track, int side) {
    return 2 * iwm_track_start(track) + side * iwm_sectors_per_track(track);
}

void iwm_encode_35_sector(const uint8_t* block, uint8_t* values, uint8_t* checksum) {
    uint8_t payload[IWM_35_PAYLOAD + 1] = {};
    std::memcpy(payload + 12, block, 512);
    accumulators acc;
    int out = 0;
    for (int j = 0; j < k_groups; j++) {
        const int carry = acc.rotate();
        const int x = payload[3 * j];
        acc.add_first(x, carry);
        const int b1 = x ^ acc.c1;
        const int y = payload[3 * j + 1];
        acc.add_second(y);
        const int b2 = y ^ acc.c3;
        int b3 = 0;
        const bool last = j == k_groups - 1;
        if (!last) {
            const int z = payload[3 * j + 2];
            acc.add_third(z);
            b3 = z ^ acc.c2;
        }
        values[out++] = uint8_t((b1 & 0xC0) >> 2 | (b2 & 0xC0) >> 4 | (b3 & 0xC0) >> 6);
        values[out++] = uint8_t(b1 & 0x3F);
        values[out++] = uint8_t(b2 & 0x3F);
        if (!last) values[out++] = uint8_t(b3 & 0x3F);
    }
    checksum[0] = uint8_t(acc.c1 & 0x3F);
    checksum[1] = uint8_t(acc.c2 & 0x3F);
    checksum[2] = uint8_t(acc.c3 & 0x3F);
    checksum[3] = uint8_t(acc.c4());
}

bool iwm_build_35(iwm_track* t, const uint8_t* blocks, int track, int side) {
    const int sectors = iwm_sectors_per_track(track);
    const int length = sectors * 2 * IWM_35_SLOTS_PER_SECTOR;
    if (t->data && t->length != length) iwm_track_drop(t);
    if (!iwm_track_alloc(t, length)) return false;
    t->loaded = t->dirty = t->bit_count = 0;
    t->length = length;
    for (int i = 0; i < length; i += 2) {
        t->data[i] = 8;
        t->data[i + 1] = 0xFF;
    }
    int p = 0;
    for (int s = 0; s < sectors; s++) put_sector(t, &p, blocks + s * 512, track, side, s);
    t->loaded = 1;
    return true;
}

uint32_t iwm_denibblize_35(const iwm_track* t, int track, int side, uint8_t* out) {
    const int sectors = iwm_sectors_per_track(track);
    const uint32_t all = (1u << sectors) - 1;
    iwm_scan scan(t);
    uint32_t found = 0;
    while (found != all && scan.find_mark(0x96)) {
        int field[5];
        for (int& v : field) v = value_of(scan.next());
        if (scan.budget <= 0) break;
        int trk = field[0];
        const int sector = field[1], sv = field[2];
        if ((trk ^ sector ^ sv ^ field[3]) != field[4]) continue;
        if (sv & 1) trk |= 0x40;
        // Another track's or side's field, a damaged one or a second copy
        // names no sector of ours: the search goes on from here.
        if (trk != track || sector >= sectors || (sv >> 5) != side || (found >> sector & 1)) continue;
        if (!scan.data_mark() || value_of(scan.next()) != sector) continue;
        uint8_t block[512];
        if (!decode_payload(scan, block)) continue;
        std::memcpy(out + sector * 512, block, 512);
        found |= 1u << sector;
    }
    return found;
}

void iwm_nibblize_35(iwm_35_drive* d, int track) {
    if (track < 0 || track >= IWM_35_TRACKS) return;
    iwm_track* t = &d->tracks[track * 2 + d->side];
    if (t->loaded) return;
    if (img_read_blocks(d->disk, iwm_sector_buffer, uint32_t(iwm_first_block_35(track, d->side)),
                        uint32_t(iwm_sectors_per_track(track))) != 0)
        return;
    iwm_build_35(t, iwm_sector_buffer, track, d->side);
}

int iwm_read_track_35(iwm_35_drive* d, const iwm_track* t) {
    const int slots = t->length / 2;
    int p = d->nibble_index;
    if (p < 0 || p >= slots) p = 0;
    const int value = t->data[2 * p + 1];
    d->nibble_index = p + 1 == slots ? 0 : p + 1;
    return value;
}

void iwm_write_track_35(iwm_35_drive* d, iwm_track* t, uint32_t now, int value) {
    if ((value & 0xFF) == 0) value = int(now & 0xFF);
    int p = d->nibble_index;
    if (p < 0 || p >= t->length / 2) p = 0;
    put(t, &p, value & 0xFF);
    d->nibble_index = p;
}

int iwm_read_nibble_35() {
    iwm_35_drive* d = &iwm_drive35[iwm_drive_select];
    if (!d->disk) return iwm_noise();
    iwm_nibblize_35(d, d->track);
    const iwm_track* t = &d->tracks[d->track * 2 + d->side];
    if (!t->loaded) return iwm_noise();
    return iwm_read_track_35(d, t);
}

void iwm_write_nibble_35(int value) {
    iwm_35_drive* d = &iwm_drive35[iwm_drive_select];
    // A write-protected disk takes no writes, as the drive reports.
    if (!d->disk || img_locked(d->disk)) return;
    iwm_nibblize_35(d, d->track);
    iwm_track* t = &d->tracks[d->track * 2 + d->side];
    if (!t->loaded) return;
    t->dirty = 1;
    iwm_write_track_35(d, t, cpu_cycles, value);
}
