// 5.25-inch drives: the 6-and-2 tables, tracks of 16 sectors built from the
// image and decoded back, and the data register at the pace of the disk,
// four processor cycles per bit.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/cpu.h"
#include "devices/iwm_internal.h"

const uint8_t iwm_write_table[64] = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};
int iwm_read_table[256];
// Physical sector to the 256-byte piece of the image's track it carries.
const uint8_t iwm_dos_interleave[16] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
const uint8_t iwm_prodos_interleave[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

namespace {

constexpr int k_values = 342;  // 86 auxiliary values, then 256 main values
constexpr int k_aux = 86;

// The two low bits of a byte, bit 0 in the higher place.
int swapped_low_bits(int byte) { return ((byte & 1) << 1) | ((byte >> 1) & 1); }

void prenibble(const uint8_t* bytes, uint8_t* values) {
    for (int k = 0; k < k_aux; k++) {
        int v = swapped_low_bits(bytes[k]) | swapped_low_bits(bytes[k + k_aux]) << 2;
        if (k + 2 * k_aux < 256) v |= swapped_low_bits(bytes[k + 2 * k_aux]) << 4;
        values[k] = uint8_t(v);
    }
    for (int i = 0; i < 256; i++) values[k_aux + i] = uint8_t(bytes[i] >> 2);
}

void put_44(iwm_track* t, int* p, int byte) {
    iwm_put_nibble_525(t, p, (byte >> 1) | 0xAA, 8);
    iwm_put_nibble_525(t, p, byte | 0xAA, 8);
}

void put_run(iwm_track* t, int* p, int count, int bits) {
    for (int i = 0; i < count; i++) iwm_put_nibble_525(t, p, 0xFF, bits);
}

int decode_44(iwm_scan& scan) {
    const int a = scan.next();
    const int b = scan.next();
    if (a < 0 || b < 0) return -1;
    return ((a << 1) | 1) & b;
}

// One data field after its mark into 256 bytes; false on a nibble outside
// the 64 or a wrong checksum.
bool decode_data(iwm_scan& scan, uint8_t* bytes) {
    uint8_t values[k_values];
    int last = 0;
    for (int i = 0; i < k_values; i++) {
        const int v = scan.next();
        if (v < 0 || iwm_read_table[v] < 0) return false;
        last ^= iwm_read_table[v];
        values[i] = uint8_t(last);
    }
    const int check = scan.next();
    if (check < 0 || iwm_read_table[check] != last) return false;
    for (int i = 0; i < 256; i++) {
        const int pair = (values[i % k_aux] >> (2 * (i / k_aux))) & 3;
        bytes[i] = uint8_t((values[k_aux + i] << 2) | ((pair & 1) << 1) | (pair >> 1));
    }
    return true;
}

int slot_count(const iwm_track* t) { return t->length / 2; }

// The slot at or after p that holds a nibble; -1 when the whole track is
// empty.
int skip_empty(const iwm_track* t, int p) {
    const int slots = slot_count(t);
    for (int i = 0; i < slots; i++) {
        if (t->data[2 * p] != 0) return p;
        if (++p == slots) p = 0;
    }
    return -1;
}

}  // namespace

void iwm_build_read_table() {
    for (int& entry : iwm_read_table) entry = -1;
    for (int i = 0; i < 64; i++) iwm_read_table[iwm_write_table[i]] = i;
}

int iwm_noise() { return int(cpu_cycles & 0xFF) | 0x80; }

bool iwm_track_alloc(iwm_track* t, int bytes) {
    if (!t->data) t->data = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    return t->data != nullptr;
}

void iwm_track_drop(iwm_track* t) {
    std::free(t->data);
    *t = iwm_track{};
}

void iwm_put_nibble_525(iwm_track* t, int* position, int value, int bits) {
    const int slots = slot_count(t);
    int p = *position;
    if (p < 0 || p >= slots) p = 0;
    int old = t->data[2 * p];
    // A long nibble passes over the slots its bits span; at most one turn,
    // so a long pause or a track of empty slots cannot keep it walking.
    for (int walked = 0; bits >= old + 10 && walked < slots; walked++) {
        bits -= old;
        if (++p == slots) p = 0;
        old = t->data[2 * p];
    }
    if (bits > 10) bits = 10;
    t->data[2 * p] = uint8_t(bits);
    t->data[2 * p + 1] = uint8_t(value | 0x80);
    if (++p == slots) p = 0;
    t->bit_count += bits - old;
    // Once the longer nibbles have gained more than a nibble's worth, the
    // next slot goes, so that the track keeps its length in bits.
    if (t->bit_count > 8 && bits > 8) {
        t->bit_count -= t->data[2 * p];
        t->data[2 * p] = 0;
        t->data[2 * p + 1] = 0;
        if (++p == slots) p = 0;
    }
    *position = p;
}

void iwm_build_525(iwm_track* t, const uint8_t* sectors, int track, int volume, bool dos_order) {
    t->loaded = t->dirty = t->bit_count = 0;
    t->length = 2 * IWM_525_SLOTS;
    for (int i = 0; i < IWM_525_SLOTS; i++) {
        t->data[2 * i] = 8;
        t->data[2 * i + 1] = 0xFF;
    }
    const uint8_t* interleave = dos_order ? iwm_dos_interleave : iwm_prodos_interleave;
    int p = 0;
    for (int s = 0; s < 16; s++) {
        put_run(t, &p, s == 0 ? 70 : 14, 10);
        for (int v : {0xD5, 0xAA, 0x96}) iwm_put_nibble_525(t, &p, v, 8);
        put_44(t, &p, volume);
        put_44(t, &p, track);
        put_44(t, &p, s);
        put_44(t, &p, volume ^ track ^ s);
        for (int v : {0xDE, 0xAA, 0xEB}) iwm_put_nibble_525(t, &p, v, 8);
        put_run(t, &p, 1, 8);
        put_run(t, &p, 5, 10);
        for (int v : {0xD5, 0xAA, 0xAD}) iwm_put_nibble_525(t, &p, v, 8);
        uint8_t values[k_values];
        prenibble(sectors + interleave[s] * 256, values);
        int last = 0;
        for (int v : values) {
            iwm_put_nibble_525(t, &p, iwm_write_table[v ^ last], 8);
            last = v;
        }
        iwm_put_nibble_525(t, &p, iwm_write_table[last], 8);
        for (int v : {0xDE, 0xAA, 0xEB}) iwm_put_nibble_525(t, &p, v, 8);
        put_run(t, &p, 1, 8);
        put_run(t, &p, 6, 10);
    }
    t->loaded = 1;
}

void iwm_build_nib(iwm_track* t, const uint8_t* unit) {
    t->dirty = t->bit_count = 0;
    t->length = 2 * IWM_NIB_SLOTS;
    for (int i = 0; i < IWM_NIB_SLOTS; i++) {
        t->data[2 * i] = 8;
        t->data[2 * i + 1] = unit[i];
    }
    t->loaded = 1;
}

uint32_t iwm_denibblize_525(const iwm_track* t, int track, bool dos_order, uint8_t* out) {
    const uint8_t* interleave = dos_order ? iwm_dos_interleave : iwm_prodos_interleave;
    iwm_scan scan(t);
    uint32_t found = 0;
    while (found != 0xFFFF && scan.find_mark(0x96)) {
        const int volume = decode_44(scan);
        const int trk = decode_44(scan);
        const int sector = decode_44(scan);
        const int check = decode_44(scan);
        if (check < 0) break;
        // A field of another track, a damaged one or a second copy names no
        // sector of ours: the search goes on from here.
        if (sector > 15 || check != (volume ^ trk ^ sector) || trk != track || (found >> sector & 1)) continue;
        uint8_t bytes[256];
        if (!scan.data_mark() || !decode_data(scan, bytes)) continue;
        std::memcpy(out + interleave[sector] * 256, bytes, 256);
        found |= 1u << sector;
    }
    return found;
}

int iwm_read_track_525(iwm_525_drive* d, iwm_track* t, uint32_t now) {
    const int slots = slot_count(t);
    int p = d->nibble_index;
    if (p < 0 || p >= slots) p = 0;
    uint32_t stamp = d->cycle_stamp;
    uint32_t cells = (now - stamp) / 4;
    p = skip_empty(t, p);
    if (p < 0) return int(now & 0xFF) | 0x80;
    uint32_t bits = t->data[2 * p];
    if (cells > bits + 2) {
        // The program fell behind: the disk turned on under the head.
        const uint32_t missed = cells - 2 - bits;
        const uint32_t skipped = missed / 8;
        p = int((uint32_t(p) + skipped % uint32_t(slots)) % uint32_t(slots));
        stamp += 32 * skipped;
        if (missed > 9 || now - stamp > 60) stamp = (now - 32) & ~31u;
        cells = 8;
        p = skip_empty(t, p);
        bits = t->data[2 * p];
    }
    const int value = t->data[2 * p + 1];
    if (cells < bits) {
        d->nibble_index = p;
        d->cycle_stamp = stamp;
        return bits - cells > 10 ? 0 : value >> (bits - cells);
    }
    if (++p == slots) p = 0;
    d->nibble_index = p;
    d->cycle_stamp = stamp + 4 * bits;
    return value;
}

void iwm_write_track_525(iwm_525_drive* d, iwm_track* t, uint32_t now, int value) {
    const uint32_t cells = (now - d->cycle_stamp) / 4;
    if ((value & 0xFF) == 0) value = int(now & 0xFF);
    iwm_put_nibble_525(t, &d->nibble_index, value & 0xFF, int(cells));
    d->cycle_stamp += 4 * cells;
}

void iwm_nibblize_525(iwm_525_drive* d, int track) {
    if (track < 0 || track >= IWM_525_TRACKS) return;
    iwm_track* t = &d->tracks[track * 4];
    // A block without nibbles is a track whose blocks could not be read: it
    // is not tried again until the write-back drops it.
    if (t->data) return;
    if (!iwm_track_alloc(t, IWM_525_BLOCK)) return;
    t->loaded = t->dirty = t->bit_count = 0;
    const uint32_t format = img_format(d->disk);
    if (format == IMG_FORMAT_NIBBLE) {
        if (img_read_blocks(d->disk, iwm_sector_buffer, uint32_t(track), 1) != 0) return;
        iwm_build_nib(t, iwm_sector_buffer);
    } else {
        if (img_read_blocks(d->disk, iwm_sector_buffer, uint32_t(track) * 8, 8) != 0) return;
        iwm_build_525(t, iwm_sector_buffer, track, d->volume, format == IMG_FORMAT_DOS);
    }
}

int iwm_read_nibble_525() {
    iwm_525_drive* d = &iwm_drive525[iwm_drive_select];
    if (!d->disk) return iwm_noise();
    iwm_nibblize_525(d, d->quarter_track / 4);
    iwm_track* t = &d->tracks[d->quarter_track];
    if (!t->loaded) return iwm_noise();
    return iwm_read_track_525(d, t, cpu_cycles);
}

void iwm_write_nibble_525(int value) {
    iwm_525_drive* d = &iwm_drive525[iwm_drive_select];
    // A write-protected disk takes no writes: they never reach the track,
    // so nothing of them can reach the file.
    if (!d->disk || img_locked(d->disk)) return;
    iwm_nibblize_525(d, d->quarter_track / 4);
    iwm_track* t = &d->tracks[d->quarter_track];
    if (!t->loaded) return;
    t->dirty = 1;
    iwm_write_track_525(d, t, cpu_cycles, value);
}
