// The DOC chip: the sound GLU's registers, the DOC register file, the
// oscillators decoded from it on every register write, their stepping and
// mixing once per sample, and the queue of oscillator interrupts.
#include <cstdio>
#include <cstring>

#include "core/cpu.h"
#include "core/mem.h"
#include "devices/sound.h"
#include "devices/sound_internal.h"

// The module's own memory, so that bank $EA never points at freed memory.
uint8_t snd_ram[65536];
int snd_doc_regs[256];
int snd_osc_running[SND_OSCS];
int snd_osc_channel[SND_OSCS];
int snd_osc_freq[SND_OSCS];
int snd_osc_volume[SND_OSCS];
int snd_osc_wave_ptr[SND_OSCS];
int snd_osc_irq_enable[SND_OSCS];
int snd_osc_mode[SND_OSCS];
int snd_osc_resolution[SND_OSCS];
int snd_osc_table_size[SND_OSCS];
int snd_osc_shift[SND_OSCS];
uint32_t snd_osc_index_mask[SND_OSCS];
const uint8_t* snd_osc_wave[SND_OSCS];
uint32_t snd_osc_acc[SND_OSCS];
uint32_t snd_osc_last[SND_OSCS];
int snd_osc_count;
int snd_irq_stack[SND_IRQ_DEPTH];
int snd_irq_top;
int snd_glu_control;
int snd_glu_addr;
int snd_glu_data;
int snd_speaker;

const uint32_t snd_index_masks[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};
// A table of 256 << size bytes starts on a multiple of its own size, so it
// never runs past the end of sound RAM.
const int snd_page_masks[8] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};

namespace {

constexpr int k_reg_freq_lo = 0x00;
constexpr int k_reg_freq_hi = 0x20;
constexpr int k_reg_volume = 0x40;
constexpr int k_reg_data = 0x60;
constexpr int k_reg_wave_ptr = 0x80;
constexpr int k_reg_control = 0xA0;
constexpr int k_reg_size = 0xC0;
constexpr int k_reg_irq = 0xE0;
constexpr int k_reg_enable = 0xE1;

constexpr int k_glu_ram = 0x40;
constexpr int k_glu_autoinc = 0x20;
constexpr int k_irq_none = 0x80;
constexpr int k_speaker_level = 32767;

void queue_irq(int n) {
    // Raised on every interrupt, a dropped one too: the source bit makes a
    // repeat harmless, and a processor reset that cleared the line cannot
    // leave queued interrupts without one.
    cpu_raise_irq(CPU_IRQ_DOC);
    if (snd_irq_top == SND_IRQ_DEPTH) return;
    snd_irq_stack[snd_irq_top++] = n;
}

void start_osc(int n) {
    snd_doc_regs[k_reg_control + n] &= ~SND_CTL_HALT;
    snd_osc_running[n] = 1;
}

void halt_osc(int n) {
    snd_doc_regs[k_reg_control + n] |= SND_CTL_HALT;
    snd_osc_running[n] = 0;
    if (snd_osc_irq_enable[n]) queue_irq(n);
    snd_osc_acc[n] = 0;
    snd_osc_last[n] = 0;
    if (snd_osc_mode[n] == SND_MODE_SWAP) start_osc(n ^ 1);
}

void advance_addr() { snd_glu_addr = (snd_glu_addr + 1) & 0xFFFF; }

}  // namespace

int snd_init() {
    std::printf("\nInitializing sound system\n");
    std::memset(snd_ram, 0, sizeof snd_ram);
    std::memset(snd_doc_regs, 0, sizeof snd_doc_regs);
    snd_glu_control = snd_glu_addr = snd_glu_data = 0;
    // Bank $EA is sound RAM, read and written as plain memory.
    mem_map_banks(0xEA, 0xEA, snd_ram, snd_ram, 0);
    snd_start_output();
    return 0;
}

void snd_reset() {
    snd_speaker = 0;
    for (int n = 0; n < SND_OSCS; n++) {
        snd_doc_regs[k_reg_control + n] = SND_CTL_HALT;
        snd_osc_acc[n] = 0;
        snd_osc_last[n] = 0;
        snd_osc_running[n] = 0;
        snd_decode_osc(n);
    }
    snd_doc_regs[k_reg_control] = 0;
    snd_decode_osc(0);
    snd_doc_regs[k_reg_irq] = 0xC1;
    snd_doc_regs[k_reg_enable] = 2;
    snd_irq_top = 0;
    cpu_lower_irq(CPU_IRQ_DOC);
    snd_sample_count = 0;
    snd_set_osc_count();
}

void snd_shutdown() {
    std::printf("\nShutting down sound system\n");
    if (snd_rate) snd_close_output();
}

void snd_decode_osc(int n) {
    const int* r = snd_doc_regs;
    const int control = r[k_reg_control + n];
    const int size_reg = r[k_reg_size + n];
    snd_osc_running[n] = !(control & SND_CTL_HALT);
    snd_osc_channel[n] = (control >> 4) & 15;
    snd_osc_freq[n] = (r[k_reg_freq_lo + n] & 0xFF) | ((r[k_reg_freq_hi + n] & 0xFF) << 8);
    snd_osc_volume[n] = r[k_reg_volume + n] & 0xFF;
    snd_osc_wave_ptr[n] = r[k_reg_wave_ptr + n] & 0xFF;
    snd_osc_irq_enable[n] = (control & SND_CTL_IRQ) ? 1 : 0;
    snd_osc_mode[n] = (control & SND_CTL_MODE) >> 1;
    const int resolution = size_reg & 7;
    const int size = (size_reg >> 3) & 7;
    snd_osc_resolution[n] = resolution;
    snd_osc_table_size[n] = size;
    snd_osc_shift[n] = resolution - size + 9;
    snd_osc_index_mask[n] = snd_index_masks[size];
    snd_osc_wave[n] = snd_ram + 256 * (snd_osc_wave_ptr[n] & snd_page_masks[size]);
    if (!(n & 1) && snd_osc_running[n] && snd_osc_mode[n] == SND_MODE_SYNC) start_osc(n + 1);
}

void snd_set_osc_count() {
    snd_osc_count = ((snd_doc_regs[k_reg_enable] >> 1) & 31) + 1;
    for (int n = 0; n < snd_osc_count; n++) {
        if (!(n & 1)) {
            snd_osc_running[n] = 1;
        } else if (!snd_osc_running[n]) {
            const int m = snd_osc_mode[n];
            if (m == SND_MODE_FREE || m == SND_MODE_ONESHOT ||
                (m == SND_MODE_SYNC && snd_osc_mode[n - 1] == SND_MODE_SYNC))
                snd_osc_running[n] = 1;
        }
        if (snd_osc_running[n])
            snd_doc_regs[k_reg_control + n] &= ~SND_CTL_HALT;
        else
            snd_doc_regs[k_reg_control + n] |= SND_CTL_HALT;
        snd_decode_osc(n);
    }
}

void snd_mix_sample(int* left, int* right) {
    int sum[2] = {0, 0};
    const int count = snd_osc_count;
    for (int n = 0; n < count; n++) {
        if (!snd_osc_running[n]) continue;
        const uint32_t i = (snd_osc_acc[n] >> snd_osc_shift[n]) & snd_osc_index_mask[n];
        if (__builtin_expect(i < snd_osc_last[n], 0)) {
            if (snd_osc_mode[n] != SND_MODE_FREE) {
                halt_osc(n);
                continue;
            }
            if (snd_osc_irq_enable[n]) queue_irq(n);
        }
        snd_osc_last[n] = i;
        const int s = snd_osc_wave[n][i];
        snd_osc_acc[n] += uint32_t(snd_osc_freq[n]);
        if (__builtin_expect(s == 0, 0)) {
            halt_osc(n);
            continue;
        }
        sum[snd_osc_channel[n] & 1] += (s - 128) * snd_osc_volume[n];
    }
    *left = sum[0];
    *right = sum[1];
}

int snd_pop_osc_irq() {
    if (snd_irq_top == 0) return -1;
    const int n = snd_irq_stack[--snd_irq_top];
    if (snd_irq_top == 0) cpu_lower_irq(CPU_IRQ_DOC);
    return n;
}

int snd_rw_speaker(int, int) {
    snd_speaker ^= k_speaker_level;
    return 0;
}

int snd_rd_control(int, int) { return snd_glu_control; }

int snd_wr_control(int value, int) {
    snd_glu_control = value & 0xFF;
    return 0;
}

// The GLU answers from its latch and then loads the latch from the
// address, so a value arrives one read after its address is set.
int snd_rd_data(int, int) {
    const int result = snd_glu_data;
    if (snd_glu_control & k_glu_ram) {
        snd_glu_data = snd_ram[snd_glu_addr];
    } else {
        const int r = snd_glu_addr & 0xFF;
        if (r == k_reg_irq) {
            const int n = snd_pop_osc_irq();
            if (n >= 0)
                snd_doc_regs[k_reg_irq] = n * 2 + 1;
            else
                snd_doc_regs[k_reg_irq] |= k_irq_none;
        }
        snd_glu_data = snd_doc_regs[r] & 0xFF;
    }
    if (snd_glu_control & k_glu_autoinc) advance_addr();
    return result;
}

int snd_wr_data(int value, int) {
    value &= 0xFF;
    if (snd_glu_control & k_glu_ram) {
        snd_ram[snd_glu_addr] = uint8_t(value);
    } else {
        const int r = snd_glu_addr & 0xFF;
        // The interrupt register belongs to the chip and the data registers
        // hold nothing the processor may set.
        if (r != k_reg_irq && (r < k_reg_data || r >= k_reg_wave_ptr)) snd_doc_regs[r] = value;
        if (r == k_reg_enable) snd_set_osc_count();
        if (r >= k_reg_control && r < k_reg_size) {
            snd_osc_acc[r & 31] = 0;
            snd_osc_last[r & 31] = 0;
        }
        if (r < k_reg_irq) snd_decode_osc(r & 31);
    }
    if (snd_glu_control & k_glu_autoinc) advance_addr();
    return 0;
}

int snd_rd_addr_lo(int, int) { return snd_glu_addr & 0xFF; }

int snd_wr_addr_lo(int value, int) {
    snd_glu_addr = (snd_glu_addr & 0xFF00) | (value & 0xFF);
    return 0;
}

int snd_rd_addr_hi(int, int) { return snd_glu_addr >> 8; }

int snd_wr_addr_hi(int value, int) {
    snd_glu_addr = (snd_glu_addr & 0x00FF) | ((value & 0xFF) << 8);
    return 0;
}
