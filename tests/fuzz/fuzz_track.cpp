// The IWM's track decoders and data register on arbitrary pair data.
// Input: a flags byte (bit 0 DOS order, bit 1 side, bit 2 the 3.5-inch
// decoder and data register), a track byte, the slot
// count (16 bits, little-endian), that many {bit length, nibble} pairs, then
// data-register operations of two bytes each: bit 7 of the first a write of
// the second, its low bits the cycles since the last access in units of 4
// (0x7F: a long pause). At most 512 operations are taken.
#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/iwm_internal.h"

namespace {

int run_ops(const uint8_t* ops, size_t size, iwm_track* t, bool disk35) {
    iwm_525_drive d525{};
    iwm_35_drive d35{};
    uint32_t now = 0xFFFFF000u;  // the counter wraps on the way
    d525.cycle_stamp = now;
    int sum = 0;
    if (size > 1024) size = 1024;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const int op = ops[i], value = ops[i + 1];
        now += (op & 0x7F) == 0x7F ? 20000u : uint32_t(op & 0x7F) * 4;
        if (disk35) {
            if (op & 0x80)
                iwm_write_track_35(&d35, t, now, value);
            else
                sum += iwm_read_track_35(&d35, t);
        } else {
            if (op & 0x80)
                iwm_write_track_525(&d525, t, now, value);
            else
                sum += iwm_read_track_525(&d525, t, now);
        }
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool tables = (iwm_build_read_table(), true);
    (void)tables;
    if (size < 4) return 0;
    const bool dos = data[0] & 1;
    const int side = (data[0] >> 1) & 1;
    const int track = data[1];
    size_t slots = size_t(data[2]) | size_t(data[3]) << 8;
    const size_t available = (size - 4) / 2;
    if (slots > available) slots = available;
    if (slots > size_t(IWM_525_BLOCK / 2)) slots = IWM_525_BLOCK / 2;
    if (slots == 0) return 0;

    iwm_track t{};
    if (!iwm_track_alloc(&t, IWM_525_BLOCK)) return 0;
    std::memset(t.data, 0, IWM_525_BLOCK);
    std::memcpy(t.data, data + 4, slots * 2);
    t.length = int(slots * 2);
    t.loaded = 1;

    std::vector<uint8_t> out(IWM_SECTOR_BUFFER);
    const bool disk35 = data[0] & 4;
    auto decode = [&] {
        volatile uint32_t found = disk35 ? iwm_denibblize_35(&t, track % IWM_35_TRACKS, side, out.data())
                                         : iwm_denibblize_525(&t, track % IWM_525_TRACKS, dos, out.data());
        (void)found;
    };
    decode();

    const uint8_t* ops = data + 4 + slots * 2;
    const size_t op_size = size - 4 - slots * 2;
    if (op_size >= 2) {
        volatile int sum = run_ops(ops, op_size, &t, disk35);
        (void)sum;
        decode();  // the writes may have changed the track
    }
    iwm_track_drop(&t);
    return 0;
}
