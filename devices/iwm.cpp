// The IWM floppy controller as the processor sees it through $C0E0-$C0EF
// and $C031: switch decoding, registers, the motor and its stop delay, the
// 5.25-inch stepper, the 3.5-inch status lines and commands, the empty
// SmartPort bus, and the track cache with its write-back.
#include "devices/iwm.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "core/cpu.h"
#include "devices/iwm_internal.h"

// Controller state.
int iwm_motor_detect0 = 0, iwm_motor_detect1 = 0, iwm_motor_detect2 = 0, iwm_motor_detect3 = 0;
iwm_525_drive iwm_drive525[2];
iwm_35_drive iwm_drive35[2];
int iwm_drive_select;
uint8_t iwm_sector_buffer[IWM_SECTOR_BUFFER];

namespace {

int iwm_phase[4];  // on 3.5" drives phases 0-2 are CA0-CA2, phase 3 LSTRB
int iwm_motor;
int iwm_stop_pending;
uint32_t iwm_stop_frame;
int iwm_q6, iwm_q7;
int iwm_mode;           // 5 bits; bit 2: the motor stops without delay
int iwm_smartport_bus;  // reads and writes go to the empty-bus responder
int iwm_disk35;         // $C031 bit 6: the 3.5" drives are addressed
int iwm_head_select;    // $C031 bit 7: SEL of the 3.5" drives
int iwm_handshake_count;

constexpr int k_stop_delay = 60;  // frames the motor runs on after $C0E8
constexpr int k_mode_no_delay = 0x04;
constexpr int k_last_quarter_track = 136;

// --- The 5.25" stepper -----------------------------------------------------

void iwm_step_525(int phase) {
    iwm_525_drive* d = &iwm_drive525[iwm_drive_select];
    if (d->last_phase == ((phase - 1) & 3)) {
        d->quarter_track += 2;
        d->last_phase = phase;
    } else if (d->last_phase == ((phase + 1) & 3)) {
        d->quarter_track -= 2;
        d->last_phase = phase;
    }
    // At either stop the head rests on a position of phase 0, so the next
    // step away from the stop moves it.
    if (d->quarter_track <= 0) {
        d->quarter_track = 0;
        d->last_phase = 0;
    } else if (d->quarter_track > k_last_quarter_track) {
        d->quarter_track = k_last_quarter_track;
        d->last_phase = (k_last_quarter_track / 2) & 3;
    }
}

// --- The 3.5" status lines and commands ------------------------------------

int iwm_sense_35() {
    if (!iwm_motor) return 1;
    iwm_35_drive* d = &iwm_drive35[iwm_drive_select];
    const int reg = iwm_phase[2] * 8 + iwm_phase[1] * 4 + iwm_phase[0] * 2 + iwm_head_select;
    switch (reg) {
    case 0: return d->step_direction;
    case 1: return d->disk ? 0 : 1;
    case 3: return d->disk && !img_locked(d->disk) ? 1 : 0;  // 0: write-protected or empty
    case 4: return d->motor;
    case 5: return d->track != 0;
    case 6: return d->disk_switched;
    case 7: return int(cpu_cycles & 1);
    case 8: d->side = 0; return 0;
    case 9: d->side = 1; return 0;
    case 13:
    case 15: return 0;
    default: return 1;
    }
}

void iwm_command_35() {
    iwm_35_drive* d = &iwm_drive35[iwm_drive_select];
    // Not the status registers' bit order.
    const int command = iwm_phase[1] * 8 + iwm_phase[0] * 4 + iwm_head_select * 2 + iwm_phase[2];
    switch (command) {
    case 0: d->step_direction = 0; break;
    case 1: d->step_direction = 1; break;
    case 3: d->disk_switched = 0; break;
    case 4:
        if (d->step_direction) {
            if (d->track > 0) d->track--;
        } else if (d->track < IWM_35_TRACKS - 1) {
            d->track++;
        }
        break;
    case 8: d->motor = 1; break;
    case 9: d->motor = 0; break;
    case 13: iwm_eject_drive(5, iwm_drive_select + 1); break;
    default: break;
    }
}

// --- The empty SmartPort bus -----------------------------------------------

int iwm_smartport_data() { return 0xFF; }

int iwm_smartport_handshake() {
    if (++iwm_handshake_count > 3) {
        iwm_handshake_count = 0;
        return 0x80;
    }
    return 0xC0;
}

// --- Switches and registers ------------------------------------------------

void iwm_access(int n) {
    const int bit = n & 1;
    switch (n >> 1) {
    case 0:
    case 1:
    case 2:
    case 3: {
        const int phase = n >> 1;
        iwm_phase[phase] = bit;
        if (!iwm_motor) {
            iwm_smartport_bus = iwm_phase[1] && iwm_phase[3];
        } else if (bit) {
            if (!iwm_disk35)
                iwm_step_525(phase);
            else if (phase == 3)
                iwm_command_35();
        }
        break;
    }
    case 4:
        if (bit) {
            iwm_motor = 1;
            iwm_stop_pending = 0;
        } else if (iwm_mode & k_mode_no_delay) {
            iwm_motor = iwm_stop_pending = 0;
        } else if (iwm_motor && !iwm_stop_pending) {
            iwm_stop_pending = 1;
            iwm_stop_frame = core_frame_count + k_stop_delay;
        }
        break;
    case 5: iwm_drive_select = bit; break;
    case 6: iwm_q6 = bit; break;
    case 7: iwm_q7 = bit; break;
    }
}

int iwm_sense() {
    if (iwm_smartport_bus) return 1;
    if (iwm_disk35) return iwm_sense_35();
    const disk_image* disk = iwm_drive525[iwm_drive_select].disk;
    return !disk || img_locked(disk);
}

int iwm_read(int n) {
    iwm_access(n);
    if (n & 1) return 0;
    if (!iwm_q7 && !iwm_q6) {
        if (iwm_smartport_bus) return iwm_smartport_data();
        if (!iwm_motor) return 0xFF;
        return iwm_disk35 ? iwm_read_nibble_35() : iwm_read_nibble_525();
    }
    if (!iwm_q7) return iwm_sense() << 7 | iwm_motor << 5 | iwm_mode;
    if (!iwm_q6) return iwm_smartport_bus ? iwm_smartport_handshake() : 0x80;
    return 0;
}

void iwm_write(int n, int value) {
    iwm_access(n);
    if (!(n & 1) || !iwm_q7 || !iwm_q6) return;
    if (!iwm_motor)
        iwm_mode = value & 0x1F;
    else if (iwm_smartport_bus)
        return;  // the bus has no device to take it
    else if (iwm_disk35)
        iwm_write_nibble_35(value & 0xFF);
    else
        iwm_write_nibble_525(value & 0xFF);
}

// --- Write-back --------------------------------------------------------------

// Writes the blocks of a track marked good, in runs; a refusal of the
// image is logged, and the pass goes on.
void write_good_blocks(disk_image* disk, const uint8_t* buffer, int first, int count, const bool* good,
                       const char* where) {
    for (int b = 0; b < count;) {
        if (!good[b]) {
            b++;
            continue;
        }
        int run = 1;
        while (b + run < count && good[b + run]) run++;
        const int status = img_write_blocks(disk, buffer + b * 512, uint32_t(first + b), uint32_t(run));
        if (status != 0) std::printf("IWM: %s: write-back failed (err #%d)\n", where, status);
        b += run;
    }
}

// A changed 5.25" track back into its 8 blocks. Sectors that decode replace
// theirs; a sector that does not keeps the image's bytes, its block partner
// being read from the image first.
void save_track_525(int drive, iwm_525_drive* d, int track) {
    const bool dos = img_format(d->disk) == IMG_FORMAT_DOS;
    const uint8_t* interleave = dos ? iwm_dos_interleave : iwm_prodos_interleave;
    uint8_t* track_bytes = iwm_sector_buffer;
    std::memset(track_bytes, 0, 4096);
    const uint32_t found = iwm_denibblize_525(&d->tracks[track * 4], track, dos, track_bytes);
    bool piece_good[16] = {};
    for (int s = 0; s < 16; s++) {
        if (found >> s & 1)
            piece_good[interleave[s]] = true;
        else
            std::printf("IWM: S6D%d track %d sector %d does not decode: the image keeps its bytes\n", drive + 1,
                        track, s);
    }
    char where[40];
    std::snprintf(where, sizeof where, "S6D%d track %d", drive + 1, track);
    bool good[8];
    for (int b = 0; b < 8; b++) {
        good[b] = piece_good[2 * b] && piece_good[2 * b + 1];
        if (good[b] || (!piece_good[2 * b] && !piece_good[2 * b + 1])) continue;
        uint8_t block[512];
        const int status = img_read_blocks(d->disk, block, uint32_t(track * 8 + b), 1);
        if (status != 0) {
            std::printf("IWM: %s: write-back failed (err #%d)\n", where, status);
            continue;
        }
        const int keep = piece_good[2 * b] ? 256 : 0;  // the half the image keeps
        std::memcpy(track_bytes + b * 512 + keep, block + keep, 256);
        good[b] = true;
    }
    write_good_blocks(d->disk, track_bytes, track * 8, 8, good, where);
}

void save_side_35(int drive, iwm_35_drive* d, int track, int side) {
    const int sectors = iwm_sectors_per_track(track);
    const uint32_t found = iwm_denibblize_35(&d->tracks[track * 2 + side], track, side, iwm_sector_buffer);
    bool good[12] = {};
    for (int s = 0; s < sectors; s++) {
        good[s] = found >> s & 1;
        if (!good[s])
            std::printf("IWM: S5D%d track %d side %d sector %d does not decode: the image keeps its bytes\n",
                        drive + 1, track, side, s);
    }
    char where[48];
    std::snprintf(where, sizeof where, "S5D%d track %d side %d", drive + 1, track, side);
    write_good_blocks(d->disk, iwm_sector_buffer, iwm_first_block_35(track, side), sectors, good, where);
}

// Writes back the drive's changed tracks and drops those not under the head
// (every one when the disk leaves).
void write_back_525(int drive, bool leaving) {
    iwm_525_drive* d = &iwm_drive525[drive];
    if (!d->disk) return;
    for (int q = 0; q <= k_last_quarter_track; q += 4) {
        iwm_track* t = &d->tracks[q];
        if (t->loaded && t->dirty) {
            t->dirty = 0;
            // Nibble images are never written back: their changes live only
            // in the cache (and they come locked, so there are none).
            if (img_format(d->disk) != IMG_FORMAT_NIBBLE) save_track_525(drive, d, q / 4);
        }
        if (t->data && (leaving || q != d->quarter_track)) iwm_track_drop(t);
    }
}

void write_back_35(int drive, bool leaving) {
    iwm_35_drive* d = &iwm_drive35[drive];
    if (!d->disk) return;
    for (int i = 0; i < 2 * IWM_35_TRACKS; i++) {
        iwm_track* t = &d->tracks[i];
        if (t->loaded && t->dirty) {
            t->dirty = 0;
            save_side_35(drive, d, i / 2, i & 1);
        }
        if (t->data && (leaving || i != d->track * 2 + d->side)) iwm_track_drop(t);
    }
}

void close_disk(disk_image** disk, int slot, int drive) {
    if (img_close(*disk) != 0) std::printf("IWM: S%dD%d: closing the image failed\n", slot, drive + 1);
    *disk = nullptr;
}

const char* format_name(const disk_image* disk) {
    switch (img_format(disk)) {
    case IMG_FORMAT_DOS: return "DOS-order";
    case IMG_FORMAT_PRODOS: return "ProDOS-order";
    default: return "nibble";
    }
}

bool stop_due() { return int32_t(core_frame_count - iwm_stop_frame) >= 0; }

}  // namespace

// --- Lifecycle ---------------------------------------------------------------

int iwm_init() {
    std::printf("\nInitializing IWM emulation\n");
    for (int i = 0; i < 2; i++) {
        // Drives are empty at start; a disk still in from a run before is
        // written back and closed, never lost.
        iwm_eject_drive(5, i + 1);
        iwm_eject_drive(6, i + 1);
        iwm_525_drive* d = &iwm_drive525[i];
        d->quarter_track = 0;
        d->volume = 254;
        d->cycle_stamp = 0;
        d->last_phase = 0;
        d->nibble_index = 0;
        iwm_drive35[i].track = 0;
        iwm_drive35[i].nibble_index = 0;
    }
    iwm_build_read_table();
    return 0;
}

void iwm_reset() {
    iwm_motor = iwm_stop_pending = iwm_stop_frame = 0;
    iwm_drive_select = iwm_q6 = iwm_q7 = iwm_mode = iwm_smartport_bus = 0;
    for (int& p : iwm_phase) p = 0;
    for (iwm_35_drive& d : iwm_drive35) d.step_direction = d.motor = 0;
    iwm_motor_detect0 = iwm_motor_detect1 = iwm_motor_detect2 = iwm_motor_detect3 = 0;
}

void iwm_shutdown() {
    std::printf("\nShutting down IWM emulation\n");
    for (int i = 0; i < 2; i++) {
        write_back_35(i, true);
        write_back_525(i, true);
        if (iwm_drive35[i].disk) close_disk(&iwm_drive35[i].disk, 5, i);
        if (iwm_drive525[i].disk) close_disk(&iwm_drive525[i].disk, 6, i);
    }
}

int iwm_load_drive(int slot, int drive, const char* path) {
    if ((slot != 5 && slot != 6) || (drive != 1 && drive != 2)) return -1;
    // A disk still in the drive leaves first, its changes written back.
    iwm_eject_drive(slot, drive);
    disk_image* disk = nullptr;
    const int status = img_open(path, &disk);
    if (status != 0) return status;
    if (slot == 5 && (img_format(disk) != IMG_FORMAT_PRODOS || img_blocks(disk) != 1600)) {
        img_set_reason("%u-block %s image: slot 5 takes 1600-block ProDOS-order images", unsigned(img_blocks(disk)),
                       format_name(disk));
        img_close(disk);
        return -2;
    }
    if (slot == 6 && img_blocks(disk) != 280) {
        img_set_reason("%u-block %s image: slot 6 takes 280-block images", unsigned(img_blocks(disk)),
                       format_name(disk));
        img_close(disk);
        return -2;
    }
    if (slot == 5) {
        iwm_35_drive* d = &iwm_drive35[drive - 1];
        d->disk = disk;
        d->nibble_index = 0;
        d->disk_switched = 1;
    } else {
        iwm_525_drive* d = &iwm_drive525[drive - 1];
        d->disk = disk;
        d->nibble_index = 0;
    }
    return 0;
}

int iwm_eject_drive(int slot, int drive) {
    iwm_flush_tracks();
    if ((slot != 5 && slot != 6) || (drive != 1 && drive != 2)) return -1;
    if (slot == 5) {
        write_back_35(drive - 1, true);
        if (iwm_drive35[drive - 1].disk) close_disk(&iwm_drive35[drive - 1].disk, 5, drive - 1);
    } else {
        write_back_525(drive - 1, true);
        if (iwm_drive525[drive - 1].disk) close_disk(&iwm_drive525[drive - 1].disk, 6, drive - 1);
    }
    return 0;
}

// --- Handlers ----------------------------------------------------------------

int iwm_rd_disk_reg(int, int) { return iwm_head_select << 7 | iwm_disk35 << 6; }

int iwm_wr_disk_reg(int value, int) {
    iwm_head_select = (value >> 7) & 1;
    iwm_disk35 = (value >> 6) & 1;
    return 0;
}

#define IWM_SWITCH(n, name)                      \
    int iwm_rd_##name(int, int) { return iwm_read(n); } \
    int iwm_wr_##name(int value, int) {          \
        iwm_write(n, value);                     \
        return 0;                                \
    }
IWM_SWITCH(0x0, c0e0)
IWM_SWITCH(0x1, c0e1)
IWM_SWITCH(0x2, c0e2)
IWM_SWITCH(0x3, c0e3)
IWM_SWITCH(0x4, c0e4)
IWM_SWITCH(0x5, c0e5)
IWM_SWITCH(0x6, c0e6)
IWM_SWITCH(0x7, c0e7)
IWM_SWITCH(0x8, c0e8)
IWM_SWITCH(0x9, c0e9)
IWM_SWITCH(0xA, c0ea)
IWM_SWITCH(0xB, c0eb)
IWM_SWITCH(0xC, c0ec)
IWM_SWITCH(0xD, c0ed)
IWM_SWITCH(0xE, c0ee)
IWM_SWITCH(0xF, c0ef)
#undef IWM_SWITCH

// --- Per-frame work ------------------------------------------------------------

void iwm_flush_tracks() {
    if (iwm_motor && iwm_stop_pending && stop_due()) iwm_motor = iwm_stop_pending = 0;
    // A running motor may be in the middle of a write.
    if (iwm_motor && !iwm_stop_pending) return;
    for (int i = 0; i < 2; i++) write_back_525(i, false);
    for (int i = 0; i < 2; i++) write_back_35(i, false);
}
