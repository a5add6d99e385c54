// The DOC 5503 wavetable chip with its 64 KB of sound RAM (bank $EA), the
// sound GLU ($C03C-$C03F), the one-bit speaker ($C030) and the sound output
// that plays the chip's samples through the sound layer (host/audio.h).
//
// devices/sound.cpp         the chip: GLU, registers, stepping and mixing
// devices/sound_output.cpp  the output: start-up, pacing, chunks, ticks
// devices/sound_internal.h  the state the two share (and the tests read)
#pragma once
#include <cstdint>

extern int snd_enabled;  // sound wanted; written by the core's option parsing
extern int snd_rate;     // the output's rate, 0 while sound is off; written by snd_init

int snd_init();
void snd_reset();
void snd_shutdown();
// The core's half-line tick: one stereo sample at the output's pace.
void snd_tick();

int snd_rw_speaker(int, int);
int snd_rd_control(int, int);
int snd_wr_control(int, int);
int snd_rd_data(int, int);
int snd_wr_data(int, int);
int snd_rd_addr_lo(int, int);
int snd_wr_addr_lo(int, int);
int snd_rd_addr_hi(int, int);
int snd_wr_addr_hi(int, int);
