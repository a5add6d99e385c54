// The ADB microcontroller behind the GLU ($C026 commands and answers, $C027
// status) and the input registers that the host front-end fills: keyboard,
// modifiers, mouse report, game buttons and paddles.
#include "devices/adb.h"

#include <cstdio>

#include "core/core.h"
#include "core/cpu.h"
#include "host/input.h"

int adb_cmd = -1, adb_cmd_in_count = -1, adb_cmd_out_count = -1;
int adb_cmd_in_pos, adb_cmd_out_pos;
uint8_t adb_cmd_buf[16];
uint8_t adb_data;
uint8_t adb_status = ADB_STATUS_RESET;
uint8_t adb_modes = 0x10;
uint8_t adb_config[3];
uint8_t adb_error;
uint8_t adb_micro_ram[96];
uint8_t adb_special_key;

uint8_t adb_key_queue[ADB_KEY_QUEUE_SIZE];
int adb_key_queue_wr, adb_key_queue_rd;
unsigned adb_key_queue_dropped;
uint8_t adb_kbd_latch;
uint8_t adb_modifiers;

int adb_mouse_dx, adb_mouse_dy;
uint8_t adb_mouse_left, adb_mouse_right;
int adb_mouse_anchor_x = 320, adb_mouse_anchor_y = 200;

int adb_paddle0 = 128, adb_paddle1 = 128;
uint32_t adb_paddle0_deadline, adb_paddle1_deadline;

int adb_mega2_mouse_enable = 0;
int adb_mega2_move_int_enable = 0;
int adb_mega2_switch_int_enable = 0;

const adb_command adb_command_table[] = {
    {0x00, 0, 1}, {0x01, 0, 0}, {0x02, 0, 0}, {0x03, 0, 0}, {0x04, 1, 0}, {0x05, 1, 0},
    {0x06, 3, 0}, {0x07, 4, 0}, {0x08, 2, 0}, {0x09, 2, 1}, {0x0A, 0, 1}, {0x0B, 0, 3},
    {0x0C, 0, 1}, {0x0D, 0, 1}, {0x0E, 0, 2}, {0x0F, 0, 2}, {0x10, 0, 0}, {0x11, 0, 1},
    {0x40, 0, 0}, {0x48, 1, 0}, {0x73, 0, 0}, {0xB3, 2, 0}, {-1, 0, 0},
};

namespace {

constexpr int k_micro_ram_top = 0x5F;
constexpr uint8_t k_version = 6;
constexpr int k_paddle_cycles = 11;
constexpr int k_paddle_max = 256;

// The cycle count of the last $C070: the timers run while fewer cycles than
// their length have passed since, which holds across the 2^32 wrap.
uint32_t paddle_trigger;

void go_idle() { adb_cmd = adb_cmd_in_count = adb_cmd_out_count = -1; }

const adb_command* find_command(int byte) {
    for (const adb_command* c = adb_command_table; c->cmd >= 0; c++)
        if (c->cmd == byte) return c;
    return nullptr;
}

// Mode, data register, status and special key as the start-up leaves them.
void power_on_state() {
    adb_modifiers = 0;
    adb_data = 0;
    adb_status = ADB_STATUS_RESET;
    adb_modes = 0x10;
    adb_special_key = 0;
}

// $02 and $40: the controller and the host input start over. Both of the
// module's interrupt sources go with the report bit and the special key.
void reset_controller() {
    std::printf("\nInitializing ADB subsystem\n");
    if (host_input_init() != 0) return;
    power_on_state();
    cpu_lower_irq(CPU_IRQ_ADB_MOUSE);
    cpu_lower_irq(CPU_IRQ_DESK_MANAGER);
}

// Runs adb_cmd on the data bytes in adb_cmd_buf; answers go to the buffer's
// start. Returns 0 when the command reset the machine and nothing more may
// be done.
int run_command() {
    uint8_t* b = adb_cmd_buf;
    switch (adb_cmd) {
        case 0x00: b[0] = 0xA5; break;
        case 0x01: adb_status &= uint8_t(~ADB_STATUS_DATA); break;
        case 0x02:
        case 0x40: reset_controller(); break;
        case 0x04: adb_modes |= b[0]; break;
        case 0x05: adb_modes &= uint8_t(~b[0]); break;
        case 0x06:
            for (int i = 0; i < 3; i++) adb_config[i] = b[i];
            break;
        case 0x07:
            // Byte 1 clears mode bits as $05 does; the rest is the configuration.
            adb_modes &= uint8_t(~b[0]);
            for (int i = 0; i < 3; i++) adb_config[i] = b[i + 1];
            break;
        case 0x08: adb_micro_ram[b[0] > k_micro_ram_top ? k_micro_ram_top : b[0]] = b[1]; break;
        case 0x09: {
            const int addr = b[0] | (b[1] << 8);
            b[0] = adb_micro_ram[addr > k_micro_ram_top ? 0 : addr];
            break;
        }
        case 0x0A: b[0] = adb_modes; break;
        case 0x0B:
            for (int i = 0; i < 3; i++) b[i] = adb_config[i];
            break;
        case 0x0C:
            b[0] = adb_error;
            adb_error = 0;
            break;
        case 0x0D: b[0] = k_version; break;
        case 0x0E:
        case 0x0F:
            b[0] = 1;
            b[1] = 0;
            break;
        case 0x10: core_reset(); return 0;
        default: break;  // $03, $11 (answers b[0] as it is), $48, $73, $B3
    }
    return 1;
}

// One byte of the mouse report: bit 7 set while the button is up, the
// motion limited to -64..63 in bits 6-0.
uint8_t report_byte(int motion, uint8_t button_down) {
    if (motion > 63) motion = 63;
    if (motion < -64) motion = -64;
    return uint8_t((button_down ? 0 : 0x80) | (motion & 0x7F));
}

// A timer's length; a value outside 0..256 is taken at the nearer end.
uint32_t paddle_cycles(int value) {
    if (value < 0) value = 0;
    if (value > k_paddle_max) value = k_paddle_max;
    return uint32_t(value) * k_paddle_cycles;
}

}  // namespace

int adb_init() {
    std::printf("\nInitializing ADB subsystem\n");
    if (host_input_init() != 0) return 1;
    power_on_state();
    go_idle();
    return 0;
}

void adb_reset() {
    adb_key_queue_wr = adb_key_queue_rd = 0;
    adb_error = 0;
    go_idle();
    adb_status &= 0x3E;
    cpu_lower_irq(CPU_IRQ_ADB_MOUSE);
    adb_mega2_mouse_enable = adb_mega2_move_int_enable = adb_mega2_switch_int_enable = 0;
    adb_mouse_left = adb_mouse_right = 0;
    host_input_reset();
    // The mouse anchors stay where the display put them. The front-end
    // reports host motion as a position off them, so they bound nothing.
}

void adb_shutdown() {
    std::printf("\nShutting down ADB subsystem\n");
    host_input_shutdown();
}

int adb_queue_key(int c) {
    const int next = (adb_key_queue_wr + 1) % ADB_KEY_QUEUE_SIZE;
    if (next == adb_key_queue_rd) {
        adb_key_queue_dropped++;
        return 0;
    }
    adb_key_queue[adb_key_queue_wr] = uint8_t(c & 0x7F);
    adb_key_queue_wr = next;
    return 1;
}

int adb_post_mouse_report(int dx, int dy) {
    if (adb_status & ADB_STATUS_MOUSE_PENDING) return 0;
    adb_mouse_dx = dx;
    adb_mouse_dy = dy;
    if (adb_status & ADB_STATUS_MOUSE_INT) cpu_raise_irq(CPU_IRQ_ADB_MOUSE);
    adb_status = uint8_t((adb_status | ADB_STATUS_MOUSE_PENDING) & ~ADB_STATUS_MOUSE_Y_NEXT);
    return 1;
}

void adb_request_desk_manager() {
    adb_special_key = 0x20;
    cpu_raise_irq(CPU_IRQ_DESK_MANAGER);
}

// Command register ($C026) and status ($C027)

int adb_wr_command(int value, int) {
    const uint8_t byte = uint8_t(value);
    if (adb_cmd_in_count < 0) {
        const adb_command* c = find_command(byte);
        if (!c) return 0;
        adb_cmd = c->cmd;
        adb_cmd_in_count = c->in_count;
        adb_cmd_out_count = c->out_count;
        adb_cmd_in_pos = adb_cmd_out_pos = 0;
    } else {
        // Also while answers wait: the byte is data, not a command.
        if (adb_cmd_in_pos >= int(sizeof adb_cmd_buf)) return 0;
        adb_cmd_buf[adb_cmd_in_pos++] = byte;
    }
    if (adb_cmd_in_pos != adb_cmd_in_count) return 0;

    if (!run_command()) return 0;
    if (adb_cmd_out_count > 0) {
        adb_data = adb_cmd_buf[0];
        adb_status |= ADB_STATUS_DATA;
        adb_cmd_out_pos = 1;
        if (adb_cmd_out_count == 1) go_idle();
    } else {
        go_idle();
    }
    return 0;
}

int adb_rd_data(int, int) {
    if (adb_special_key) {
        const uint8_t key = adb_special_key;
        adb_special_key = 0;
        cpu_lower_irq(CPU_IRQ_DESK_MANAGER);
        return key;
    }
    const uint8_t result = adb_data;
    adb_status &= uint8_t(~ADB_STATUS_DATA);
    if (adb_cmd_out_count > 0 && adb_cmd_out_pos < adb_cmd_out_count) {
        adb_data = adb_cmd_buf[adb_cmd_out_pos++];
        adb_status |= ADB_STATUS_DATA;
        if (adb_cmd_out_pos == adb_cmd_out_count) go_idle();
    }
    return result;
}

int adb_rd_status(int, int) { return adb_status | (adb_special_key ? ADB_STATUS_DATA : 0); }

int adb_wr_status(int value, int) {
    adb_status = uint8_t((adb_status & ~ADB_STATUS_MOUSE_INT) | (value & ADB_STATUS_MOUSE_INT));
    // With interrupts off a pending report can no longer hold the line.
    if (!(value & ADB_STATUS_MOUSE_INT)) cpu_lower_irq(CPU_IRQ_ADB_MOUSE);
    return 0;
}

// Keyboard and modifiers

int adb_rd_keyboard(int, int) {
    if (adb_key_queue_rd != adb_key_queue_wr) {
        adb_kbd_latch = uint8_t(adb_key_queue[adb_key_queue_rd] | 0x80);
        adb_key_queue_rd = (adb_key_queue_rd + 1) % ADB_KEY_QUEUE_SIZE;
        adb_modifiers &= uint8_t(~ADB_MOD_KEYPAD);
    }
    return adb_kbd_latch;
}

int adb_rw_kbd_strobe(int, int) {
    adb_kbd_latch &= 0x7F;
    return 0;
}

int adb_rd_modifiers(int, int) { return adb_modifiers; }

// Mouse

int adb_rd_mouse_data(int, int) {
    if (!(adb_status & ADB_STATUS_MOUSE_PENDING)) return 0;
    if (!(adb_status & ADB_STATUS_MOUSE_Y_NEXT)) {
        adb_status |= ADB_STATUS_MOUSE_Y_NEXT;
        return report_byte(adb_mouse_dx, adb_mouse_right);
    }
    adb_status &= uint8_t(~(ADB_STATUS_MOUSE_PENDING | ADB_STATUS_MOUSE_Y_NEXT));
    // The report is over whether or not interrupts were on when it came.
    cpu_lower_irq(CPU_IRQ_ADB_MOUSE);
    return report_byte(adb_mouse_dy, adb_mouse_left);
}

int adb_rd_mega2_mouse_dx(int, int) {
    std::printf("Access to Mega II Mouse Delta X register!\n");
    return 0;
}

int adb_rd_mega2_mouse_dy(int, int) {
    std::printf("Access to Mega II Mouse Delta Y register!\n");
    return 0;
}

// Buttons and paddles

int adb_rd_button0(int, int) { return (adb_modifiers & ADB_MOD_OPEN_APPLE) ? 0x80 : 0; }

int adb_rd_button1(int, int) { return (adb_modifiers & ADB_MOD_OPTION) ? 0x80 : 0; }

int adb_rd_paddle0(int, int) { return cpu_cycles - paddle_trigger < adb_paddle0_deadline - paddle_trigger ? 0x80 : 0; }

int adb_rd_paddle1(int, int) { return cpu_cycles - paddle_trigger < adb_paddle1_deadline - paddle_trigger ? 0x80 : 0; }

int adb_rd_paddle2(int, int) { return 0x80; }

int adb_rd_paddle3(int, int) { return 0x80; }

int adb_rw_paddle_trigger(int, int) {
    paddle_trigger = cpu_cycles;
    adb_paddle0_deadline = cpu_cycles + paddle_cycles(adb_paddle0);
    adb_paddle1_deadline = cpu_cycles + paddle_cycles(adb_paddle1);
    return 0;
}

// Per frame

void adb_frame() { host_input_poll(); }
