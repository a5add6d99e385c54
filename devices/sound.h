// DOC 5503 sound chip, speaker and sound output.
#pragma once
#include <cstdint>

extern int snd_enabled;

int snd_init();
void snd_reset();
void snd_shutdown();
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
