// Inside the IWM module, shared by its three files:
//   iwm.cpp      the controller: switches, registers, motor, stepper, the
//                3.5-inch status lines and commands, loading, ejecting and
//                the write-back of changed tracks;
//   iwm_525.cpp  the 6-and-2 tables and the 5.25-inch nibble tracks: building,
//                timed reads and writes, decoding;
//   iwm_35.cpp   the 3.5-inch GCR sides: zones, sector encoding, reads,
//                writes, decoding.
// The builders and decoders work on a track entry alone, without an image,
// so that tests and the fuzz target can drive them directly.
#pragma once
#include <cstdint>

#include "devices/image.h"

// One cached track side: pairs {bit length, nibble}; a bit length of 0 marks
// an empty slot that every reader skips.
struct iwm_track {
    int loaded;     // the nibbles are built
    int dirty;      // written since built or last written back
    int bit_count;  // bits gained by writes over what they replaced (5.25" only)
    int length;     // bytes of pair data: twice the slot count
    uint8_t* data;  // heap block: IWM_525_BLOCK bytes (5.25"), length bytes (3.5")
};

struct iwm_525_drive {
    disk_image* disk;
    int quarter_track;     // 0-136; the track under the head is quarter_track / 4
    int volume;            // written into the address fields
    uint32_t cycle_stamp;  // cpu_cycles at which the current bit cell began
    int last_phase;        // the phase the head is aligned with
    int nibble_index;      // slot under the head
    iwm_track tracks[140]; // by quarter track; only multiples of 4 are built
};

struct iwm_35_drive {
    disk_image* disk;
    int motor;
    int track;           // 0-79
    int disk_switched;
    int step_direction;  // 0 toward higher tracks, 1 toward track 0
    int side;            // chosen by the last read of status register 8 or 9
    int nibble_index;    // slot under the head
    iwm_track tracks[160];  // by track x 2 + side
};

extern iwm_525_drive iwm_drive525[2];
extern iwm_35_drive iwm_drive35[2];
extern int iwm_drive_select;

constexpr int IWM_525_TRACKS = 35;
constexpr int IWM_525_SLOTS = 6400;       // a track built from sectors
constexpr int IWM_NIB_SLOTS = 6656;       // a track of a nibble image, as stored
constexpr int IWM_525_BLOCK = 16384;      // every 5.25" track's pair block
constexpr int IWM_35_TRACKS = 80;
constexpr int IWM_35_SECTOR_NIBBLES = 793;
constexpr int IWM_35_SLOTS_PER_SECTOR = 800;
constexpr int IWM_35_PAYLOAD = 524;       // 12 tag bytes and one block
constexpr int IWM_35_VALUES = 699;
// The largest unit the builders read or the decoders fill: a nibble track
// (a 5.25" track of sectors takes 4096 bytes, a 3.5" side at most 6144).
constexpr int IWM_SECTOR_BUFFER = 6656;

// 6-and-2 tables (iwm_525.cpp); iwm_read_table is -1 outside the 64 nibbles.
extern const uint8_t iwm_write_table[64];
extern int iwm_read_table[256];
extern const uint8_t iwm_dos_interleave[16];
extern const uint8_t iwm_prodos_interleave[16];
void iwm_build_read_table();

// Track entries (iwm_525.cpp): a pair block allocated on building, released
// on dropping.
bool iwm_track_alloc(iwm_track* t, int bytes);
void iwm_track_drop(iwm_track* t);

// 5.25" (iwm_525.cpp). The builders expect a block of IWM_525_BLOCK bytes.
void iwm_build_525(iwm_track* t, const uint8_t* sectors, int track, int volume, bool dos_order);
void iwm_build_nib(iwm_track* t, const uint8_t* unit);
// Stores one nibble at slot *p with the drift rule; moves *p.
void iwm_put_nibble_525(iwm_track* t, int* p, int value, int bits);
// Decodes the 16 sectors of a track into out (4096 bytes, at their
// interleave places); returns the mask of physical sectors that decoded,
// bit s for sector s. A sector that fails in any way is left out of the
// mask and its 256 bytes in out are untouched.
uint32_t iwm_denibblize_525(const iwm_track* t, int track, bool dos_order, uint8_t* out);
// The data register's timed read and write of a loaded track at cycle now.
int iwm_read_track_525(iwm_525_drive* d, iwm_track* t, uint32_t now);
void iwm_write_track_525(iwm_525_drive* d, iwm_track* t, uint32_t now, int value);
// The selected drive's data register (builds the track under the head).
int iwm_read_nibble_525();
void iwm_write_nibble_525(int value);
void iwm_nibblize_525(iwm_525_drive* d, int track);

// 3.5" (iwm_35.cpp).
int iwm_sectors_per_track(int track);
int iwm_track_start(int track);
int iwm_first_block_35(int track, int side);
void iwm_encode_35_sector(const uint8_t* block, uint8_t* values, uint8_t* checksum);
// Builds a side from its sectors x 512 bytes; allocates the pair block.
bool iwm_build_35(iwm_track* t, const uint8_t* blocks, int track, int side);
// Decodes a side into out (sectors x 512 bytes); returns the mask of the
// sectors that decoded, bit s for sector s; failed sectors keep their bytes.
uint32_t iwm_denibblize_35(const iwm_track* t, int track, int side, uint8_t* out);
// The data register on a loaded side: one whole nibble per access.
int iwm_read_track_35(iwm_35_drive* d, const iwm_track* t);
void iwm_write_track_35(iwm_35_drive* d, iwm_track* t, uint32_t now, int value);
int iwm_read_nibble_35();
void iwm_write_nibble_35(int value);
void iwm_nibblize_35(iwm_35_drive* d, int track);

// Noise of a position without a track.
int iwm_noise();

// The sector buffer of the builders and of the write-back (iwm.cpp).
extern uint8_t iwm_sector_buffer[IWM_SECTOR_BUFFER];

// The decoders' scan cursor: it skips empty slots, wraps at the end of the
// track, and gives up (-1) after two turns of slots read, empty ones
// included, so no track content can keep a decoder scanning.
struct iwm_scan {
    const uint8_t* data;
    int slots;
    int pos;
    int budget;

    explicit iwm_scan(const iwm_track* t) : data(t->data), slots(t->length / 2), pos(0), budget(t->length) {}
    int next() {
        while (budget > 0) {
            budget--;
            const int bits = data[2 * pos];
            const int value = data[2 * pos + 1];
            if (++pos == slots) pos = 0;
            if (bits != 0) return value;
        }
        return -1;
    }
    // Reads up to the three-nibble mark $D5 $AA third; false when the turns
    // run out first.
    bool find_mark(int third) {
        int a = next();
        while (a >= 0) {
            if (a != 0xD5) {
                a = next();
                continue;
            }
            const int b = next();
            if (b != 0xAA) {
                a = b;
                continue;
            }
            const int c = next();
            if (c == third) return true;
            a = c;
        }
        return false;
    }
    // The data mark: $D5 within the next 38 nibbles, then $AA and $AD.
    bool data_mark() {
        for (int i = 0; i < 38; i++) {
            const int v = next();
            if (v < 0) return false;
            if (v == 0xD5) return next() == 0xAA && next() == 0xAD;
        }
        return false;
    }
};
