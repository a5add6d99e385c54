// SmartPort and ProDOS block traps: the slot-7 page's WDM entries read their
// parameters from emulated memory as the processor would, move 512-byte
// blocks between the unit images and that memory, and answer in A, X, Y and
// carry like real block-device firmware.
#include "devices/smartport.h"

#include <cstdio>

#include "core/cpu.h"
#include "devices/image.h"

uint8_t smpt_firmware_page[256] = {
    // $C700: identification bytes in harmless loads, then the boot: READ
    // block 0 of drive 1 to $0800 through the ProDOS call.
    0xA9, 0x20, 0xA9, 0x00, 0xA9, 0x03, 0xA9, 0x00, 0xA9, 0x01, 0x85, 0x42, 0x64, 0x43, 0x64, 0x44,
    0xA9, 0x08, 0x85, 0x45, 0x64, 0x46, 0x64, 0x47, 0x42, 0xC7, 0xB0, 0x77, 0xA9, 0xC7, 0x8D, 0xF8,
    0x07, 0xA9, 0x07, 0xA2, 0x70, 0x4C, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // $C780: ProDOS entry (JMP $C790), SmartPort entry (WDM $C8, RTS).
    0x4C, 0x90, 0xC7, 0x42, 0xC8, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // $C790: ProDOS call (WDM $C7, RTS); boot failure enters the ROM at $E000.
    0x42, 0xC7, 0x60, 0x4C, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // $C7FB: extended commands; block count 0 (ask STATUS); removable, two
    // volumes, reads, status; block-driver entry at $C780.
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x93, 0x80,
};

disk_image* smpt_units[14];

namespace {

uint8_t smpt_block_buffer[512];
const char smpt_device_name[17] = "QOR SmartPort   ";

constexpr int k_units = 14;

// Error codes in A.
enum : uint8_t {
    k_ok = 0x00, k_bad_command = 0x01, k_bad_status_code = 0x21, k_io_error = 0x27,
    k_no_device = 0x28, k_write_protected = 0x2B, k_bad_block = 0x2D, k_offline = 0x2F,
};

// General status bytes: block device, read/write/format allowed, then
// on line or not and write protection.
constexpr uint8_t k_status_empty = 0xEC;
constexpr uint8_t k_status_locked = 0xFC;
constexpr uint8_t k_status_online = 0xF8;

uint8_t rd(uint32_t addr) { return cpu_read_byte(addr & 0xFFFFFF); }
void wr(uint32_t addr, uint8_t v) { cpu_write_byte(addr & 0xFFFFFF, v); }
uint32_t rd16(uint32_t addr) { return rd(addr) | uint32_t(rd(addr + 1)) << 8; }
uint32_t rd24(uint32_t addr) { return rd16(addr) | uint32_t(rd(addr + 2)) << 16; }
uint32_t rd32(uint32_t addr) { return rd24(addr) | uint32_t(rd(addr + 3)) << 24; }

// Register results replace the low bytes only.
void set_a(uint8_t v) { cpu_a = uint16_t((cpu_a & 0xFF00) | v); }
void set_x(uint8_t v) { cpu_x = uint16_t((cpu_x & 0xFF00) | v); }
void set_y(uint8_t v) { cpu_y = uint16_t((cpu_y & 0xFF00) | v); }
void carry_from_a() {
    if (cpu_a & 0xFF)
        cpu_p |= CPU_C;
    else
        cpu_p &= uint8_t(~CPU_C);
}

void store_block(uint32_t addr) {
    for (uint32_t i = 0; i < 512; i++) wr(addr + i, smpt_block_buffer[i]);
}
void gather_block(uint32_t addr) {
    for (uint32_t i = 0; i < 512; i++) smpt_block_buffer[i] = rd(addr + i);
}

uint8_t general_status(const disk_image* img) {
    if (!img) return k_status_empty;
    return img_locked(img) ? k_status_locked : k_status_online;
}

// Where RTS pulls the return address from: in emulation mode the stack is
// page 1 and only S's low byte moves.
uint32_t stack_byte(int n) {
    if (cpu_e) return 0x0100 | ((cpu_s + n) & 0xFF);
    return (cpu_s + n) & 0xFFFF;
}

// The parts of a standard (16-bit buffer, 3-byte block) or extended (24-bit
// buffer, 4-byte block) parameter list.
struct params {
    int unit;
    uint32_t buffer;
    uint32_t block;
    uint8_t status_code;
};

params read_params(uint32_t list, bool ext) {
    params p;
    p.unit = rd(list + 1);
    if (ext) {
        p.buffer = rd24(list + 2);
        p.block = rd32(list + 6);
        p.status_code = rd(list + 6);
    } else {
        p.buffer = rd16(list + 2);
        p.block = rd24(list + 4);
        p.status_code = rd(list + 4);
    }
    return p;
}

void status(uint32_t list, bool ext) {
    params p = read_params(list, ext);
    if (p.unit > k_units) {
        set_a(k_no_device);
        return;
    }
    const disk_image* img = p.unit ? smpt_units[p.unit - 1] : nullptr;
    uint32_t blocks = img ? img_blocks(img) : 0;
    // The standard form has three bytes for the count: a larger image shows
    // as large as it can, never as a count modulo the field.
    if (!ext && blocks > 0xFFFFFF) blocks = 0xFFFFFF;
    int count_bytes = ext ? 4 : 3;
    uint32_t at = p.buffer;
    auto put = [&at](uint8_t v) { wr(at++, v); };
    if (p.status_code == 0 && p.unit == 0) {
        put(k_units);
        for (int i = 0; i < 7; i++) put(0);
    } else if (p.status_code == 0 || p.status_code == 3) {
        put(general_status(img));
        for (int i = 0; i < count_bytes; i++) put(uint8_t(blocks >> (8 * i)));
        if (p.status_code == 3) {
            put(16);
            for (int i = 0; i < 16; i++) put(uint8_t(smpt_device_name[i]));
            put(0x02);
            put(0xC0);
            put(0x00);
            put(0x00);
        }
    } else {
        set_a(k_bad_status_code);
        return;
    }
    set_a(k_ok);
    set_x(uint8_t(at - p.buffer));
    set_y(0);
}

void read_block(uint32_t list, bool ext) {
    params p = read_params(list, ext);
    if (p.unit < 1 || p.unit > k_units) return set_a(k_no_device);
    disk_image* img = smpt_units[p.unit - 1];
    if (!img) return set_a(k_offline);
    if (p.block >= img_blocks(img)) return set_a(k_bad_block);
    if (img_read_blocks(img, smpt_block_buffer, p.block, 1) != 0) return set_a(k_io_error);
    store_block(p.buffer);
    set_a(k_ok);
    set_x(0x00);
    set_y(0x02);
}

void write_block(uint32_t list, bool ext) {
    params p = read_params(list, ext);
    if (p.unit < 1 || p.unit > k_units) return set_a(k_no_device);
    disk_image* img = smpt_units[p.unit - 1];
    if (!img) return set_a(k_offline);
    if (img_locked(img)) return set_a(k_write_protected);
    if (p.block >= img_blocks(img)) return set_a(k_bad_block);
    gather_block(p.buffer);
    if (img_write_blocks(img, smpt_block_buffer, p.block, 1) != 0) return set_a(k_io_error);
    set_a(k_ok);
    set_x(0x00);
    set_y(0x02);
}

void smpt_cmd_status(uint32_t list) { status(list, false); }
void smpt_cmd_status_ext(uint32_t list) { status(list, true); }
void smpt_cmd_read_block(uint32_t list) { read_block(list, false); }
void smpt_cmd_read_block_ext(uint32_t list) { read_block(list, true); }
void smpt_cmd_write_block(uint32_t list) { write_block(list, false); }
void smpt_cmd_write_block_ext(uint32_t list) { write_block(list, true); }
void smpt_cmd_format(uint32_t) { set_a(k_ok); }
void smpt_cmd_format_ext(uint32_t) { set_a(k_ok); }
void smpt_cmd_control(uint32_t) {
    set_a(0);
    set_x(0);
    set_y(0);
}
// Commands the units take without doing anything: A stays $01.
void smpt_cmd_no_action(uint32_t) {}

struct command {
    uint8_t code;
    uint8_t param_count;
    void (*handler)(uint32_t list);
};

const command smpt_command_table[21] = {
    {0x00, 3, smpt_cmd_status},      {0x01, 3, smpt_cmd_read_block}, {0x02, 3, smpt_cmd_write_block},
    {0x03, 1, smpt_cmd_format},      {0x04, 3, smpt_cmd_control},    {0x05, 1, smpt_cmd_no_action},
    {0x06, 1, smpt_cmd_no_action},   {0x07, 1, smpt_cmd_no_action},  {0x08, 4, smpt_cmd_no_action},
    {0x09, 4, smpt_cmd_no_action},   {0x40, 3, smpt_cmd_status_ext}, {0x41, 3, smpt_cmd_read_block_ext},
    {0x42, 3, smpt_cmd_write_block_ext}, {0x43, 1, smpt_cmd_format_ext}, {0x44, 3, smpt_cmd_no_action},
    {0x45, 1, smpt_cmd_no_action},   {0x46, 1, smpt_cmd_no_action},  {0x47, 1, smpt_cmd_no_action},
    {0x48, 4, smpt_cmd_no_action},   {0x49, 4, smpt_cmd_no_action},  {0xFF, 0xFF, nullptr},
};

}  // namespace

int smpt_init() {
    std::printf("\nInitializing SmartPort emulation\n");
    for (auto& u : smpt_units) u = nullptr;
    return 0;
}

void smpt_reset() {}

void smpt_shutdown() {
    std::printf("\nShutting down SmartPort emulation\n");
    for (auto& u : smpt_units) {
        img_close(u);
        u = nullptr;
    }
}

void smpt_frame() {}

int smpt_mount(int unit, const char* path) {
    if (unit < 0 || unit >= k_units) return -1;
    // The old image goes first, so that a unit never leaks an open file and
    // the same file can be mounted into it again.
    img_close(smpt_units[unit]);
    smpt_units[unit] = nullptr;
    if (!path) return 0;
    disk_image* img;
    if (int status = img_open(path, &img)) return status;
    uint32_t format = img_format(img);
    if (format != IMG_FORMAT_PRODOS) {
        img_close(img);
        img_set_reason("%s image: a SmartPort unit takes ProDOS order",
                       format == IMG_FORMAT_DOS ? "DOS-order" : "nibble");
        return -2;
    }
    smpt_units[unit] = img;
    return 0;
}

void smpt_prodos_call() {
    uint8_t command = rd(0x42);
    uint8_t unit = rd(0x43);
    uint32_t buffer = rd16(0x44);
    uint32_t block = rd16(0x46);
    disk_image* img = smpt_units[unit & 0x80 ? 1 : 0];
    if (!img) {
        set_a(k_no_device);
    } else {
        set_a(k_ok);
        switch (command) {
            case 0: {
                // Two bytes of count: a larger image shows as large as it can.
                uint32_t blocks = img_blocks(img);
                if (blocks > 0xFFFF) blocks = 0xFFFF;
                set_x(uint8_t(blocks));
                set_y(uint8_t(blocks >> 8));
                break;
            }
            case 1:
                if (img_read_blocks(img, smpt_block_buffer, block, 1) != 0)
                    set_a(k_io_error);
                else
                    store_block(buffer);  // bank $00, continuing into $01 past $FFFF
                break;
            case 2:
                if (img_locked(img)) {
                    set_a(k_write_protected);
                    break;
                }
                gather_block(buffer);
                if (img_write_blocks(img, smpt_block_buffer, block, 1) != 0) set_a(k_io_error);
                break;
            case 3:
                if (img_locked(img)) set_a(k_write_protected);
                break;
            default:
                set_a(k_bad_command);
                break;
        }
    }
    carry_from_a();
}

void smpt_dispatch() {
    uint32_t ret = rd(stack_byte(1)) | uint32_t(rd(stack_byte(2))) << 8;
    uint32_t cmd_addr = (ret + 1) & 0xFFFF;
    uint8_t cmd = rd(cmd_addr);
    bool ext = (cmd & 0x40) != 0;
    uint32_t list;
    if (ext)
        list = (rd((cmd_addr + 1) & 0xFFFF) | uint32_t(rd((cmd_addr + 2) & 0xFFFF)) << 8 |
                uint32_t(rd((cmd_addr + 3) & 0xFFFF)) << 16) & 0xFFFFFF;
    else
        list = rd((cmd_addr + 1) & 0xFFFF) | uint32_t(rd((cmd_addr + 2) & 0xFFFF)) << 8;
    uint32_t resume = (cmd_addr + (ext ? 4 : 2)) & 0xFFFF;
    wr(stack_byte(1), uint8_t(resume));
    wr(stack_byte(2), uint8_t(resume >> 8));

    uint8_t param_count = rd(list);
    set_a(k_bad_command);
    for (const command* c = smpt_command_table; c->handler; c++) {
        if (c->code == cmd && c->param_count == param_count) {
            c->handler(list);
            break;
        }
    }
    carry_from_a();
}
