// The state that the chip (sound.cpp) and the output (sound_output.cpp)
// share. Everything here is written by the chip unless it says otherwise.
#pragma once
#include <cstdint>

#include "host/audio.h"

enum {
    SND_OSCS = 32,
    SND_IRQ_DEPTH = 256,
    SND_CHUNK = 2000,        // samples per chunk written to the output
    SND_BLOCK = 6000,        // bytes per looping block: three chunks
    SND_RATE = 28000,        // samples per second
    SND_TICKS_PER_SECOND = 31440,  // half-line ticks: 524 a frame, 60 frames
};

// Control register ($A0+n) bits.
enum : int {
    SND_CTL_HALT = 0x01,
    SND_CTL_MODE = 0x06,
    SND_CTL_IRQ = 0x08,
};
enum { SND_MODE_FREE = 0, SND_MODE_ONESHOT = 1, SND_MODE_SYNC = 2, SND_MODE_SWAP = 3 };

// The chip
extern uint8_t snd_ram[65536];
extern int snd_doc_regs[256];
extern int snd_osc_running[SND_OSCS];
extern int snd_osc_channel[SND_OSCS];
extern int snd_osc_freq[SND_OSCS];
extern int snd_osc_volume[SND_OSCS];
extern int snd_osc_wave_ptr[SND_OSCS];
extern int snd_osc_irq_enable[SND_OSCS];
extern int snd_osc_mode[SND_OSCS];
extern int snd_osc_resolution[SND_OSCS];
extern int snd_osc_table_size[SND_OSCS];
extern int snd_osc_shift[SND_OSCS];
extern uint32_t snd_osc_index_mask[SND_OSCS];
extern const uint8_t* snd_osc_wave[SND_OSCS];
extern uint32_t snd_osc_acc[SND_OSCS];
extern uint32_t snd_osc_last[SND_OSCS];
extern int snd_osc_count;
extern int snd_irq_stack[SND_IRQ_DEPTH];
extern int snd_irq_top;
extern int snd_glu_control;
extern int snd_glu_addr;
extern int snd_glu_data;
extern int snd_speaker;
extern const uint32_t snd_index_masks[8];
extern const int snd_page_masks[8];

void snd_decode_osc(int n);
void snd_set_osc_count();
void snd_mix_sample(int* left, int* right);
int snd_pop_osc_irq();

// The output (written by sound_output.cpp; snd_reset empties the buffer)
extern int snd_samples[SND_CHUNK][2];
extern int snd_sample_count;
extern audio_data snd_wave_left, snd_wave_right;
extern int snd_voice_left, snd_voice_right;
extern int snd_output_open;
extern int snd_out_pos;
extern int snd_out_calls;
// While the output is closed the chip is stepped on SND_RATE of every
// SND_TICKS_PER_SECOND ticks: this phase counts towards the next step.
extern int snd_closed_phase;
// The host clock in milliseconds that tells a stalled device; tests set it.
extern int (*snd_clock)();

// The output side of snd_init: opens the output when sound is wanted.
void snd_start_output();
int snd_open_output(int rate);
int snd_write_output(const int (*samples)[2], int count);
void snd_close_output();
// The byte that a sum of oscillator and speaker levels becomes.
uint8_t snd_output_byte(int sum);
