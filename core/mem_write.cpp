// The write path behind every page whose write flags are not zero: ignored
// pages, I/O pages, slow RAM with its change masks, and the shadow copies of
// the video pages of banks $00 and $01 into banks $E0 and $E1.
#include "core/mem.h"

uint32_t mem_video_dirty[512];

// Entry n is the change-mask bit of page offset n: one bit per 8-byte group.
#define QOR_DIRTY8(bit) (1u << (bit)), (1u << (bit)), (1u << (bit)), (1u << (bit)), \
                        (1u << (bit)), (1u << (bit)), (1u << (bit)), (1u << (bit))
extern constexpr uint32_t mem_dirty_mask[256] = {
    QOR_DIRTY8(0),  QOR_DIRTY8(1),  QOR_DIRTY8(2),  QOR_DIRTY8(3),
    QOR_DIRTY8(4),  QOR_DIRTY8(5),  QOR_DIRTY8(6),  QOR_DIRTY8(7),
    QOR_DIRTY8(8),  QOR_DIRTY8(9),  QOR_DIRTY8(10), QOR_DIRTY8(11),
    QOR_DIRTY8(12), QOR_DIRTY8(13), QOR_DIRTY8(14), QOR_DIRTY8(15),
    QOR_DIRTY8(16), QOR_DIRTY8(17), QOR_DIRTY8(18), QOR_DIRTY8(19),
    QOR_DIRTY8(20), QOR_DIRTY8(21), QOR_DIRTY8(22), QOR_DIRTY8(23),
    QOR_DIRTY8(24), QOR_DIRTY8(25), QOR_DIRTY8(26), QOR_DIRTY8(27),
    QOR_DIRTY8(28), QOR_DIRTY8(29), QOR_DIRTY8(30), QOR_DIRTY8(31),
};
#undef QOR_DIRTY8

static_assert(mem_dirty_mask[0] == 1u && mem_dirty_mask[7] == 1u && mem_dirty_mask[8] == 2u &&
              mem_dirty_mask[255] == 0x80000000u);

// Every shadowed store goes through here, so it stays one lookup and a flat
// chain of flag tests; the I/O handler is the only call.
void mem_write_slow(uint32_t addr, uint8_t value) {
    const uint32_t page = (addr >> 8) & 0xFFFF;
    const uint32_t off = addr & 0xFF;
    const page_entry& e = mem_page_table[page];
    const uint16_t flags = e.write_flags;

    if (flags & MEM_WF_IGNORE) return;
    if (flags & MEM_WF_IO) {
        mem_io_write_table[off](value, 0);
        return;
    }
    uint8_t* target = e.write + off;
    if (flags & MEM_WF_SLOW) {
        // Only a real change costs the renderers a redraw.
        if (*target != value) {
            mem_video_dirty[page & 0x1FF] |= mem_dirty_mask[off];
            *target = value;
        }
        return;
    }
    *target = value;

    uint32_t shadow;
    if (flags & MEM_WF_SHADOW_E0)
        shadow = 0xE000 | (page & 0xFF);
    else if (flags & MEM_WF_SHADOW_E1)
        shadow = 0xE100 | (page & 0xFF);
    else
        return;
    uint8_t* copy = mem_page_table[shadow].write + off;
    if (*copy != value) {
        mem_video_dirty[shadow & 0x1FF] |= mem_dirty_mask[off];
        *copy = value;
    }
}

int mem_io_null(int, int) { return 0; }
