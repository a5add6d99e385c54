// The sound output: two looping blocks of three chunks each, one per
// channel, refilled a chunk at a time just behind the play position. A full
// buffer that the device cannot take yet holds the tick back, so the chip
// runs at the device's pace; without a device the chip keeps the same pace
// from the half-line ticks.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "devices/sound.h"
#include "devices/sound_internal.h"
#include "host/host.h"

int snd_enabled = 1;
int snd_rate;
int snd_samples[SND_CHUNK][2];
int snd_sample_count;
audio_data snd_wave_left = {0, 0, 0, 0, nullptr, -1};
audio_data snd_wave_right = {0, 0, 0, 0, nullptr, -1};
int snd_voice_left = -1, snd_voice_right = -1;
int snd_output_open;
int snd_out_pos;
int snd_out_calls;
int snd_closed_phase;
int (*snd_clock)() = host_time_ms;

namespace {

constexpr int k_error_text = 80;  // 79 characters and the terminator
constexpr int k_volume = 64;
constexpr int k_pan_left = 0;
constexpr int k_pan_right = 255;
// Never heard: the three priming chunks overwrite it before the voices start.
constexpr uint8_t k_block_fill = 0x80;
// A play position that has not moved for this long while the output waits
// on it means the device has stopped without saying so. Readings further
// apart than the watch gap (the machine held by a long host action) start
// the watch again, so a position that only looks unmoved is not taken for a
// stall.
constexpr int k_stall_ms = 1000;
constexpr int k_watch_gap_ms = 250;

int watch_pos = -1;
int watch_since_ms, watch_last_ms;
// Set once the play position has left the start of the blocks. Until then
// a position at the write position is chunk 0 waiting to be played, not the
// end of a chunk already heard.
bool voices_moved;

void release_blocks() {
    audio_destroy_data(&snd_wave_left);
    audio_destroy_data(&snd_wave_right);
}

void release_voices() {
    if (snd_voice_left >= 0) audio_destroy_voice(snd_voice_left);
    if (snd_voice_right >= 0) audio_destroy_voice(snd_voice_right);
    snd_voice_left = snd_voice_right = -1;
}

void print_error(int code) {
    char text[k_error_text];
    audio_error_text(code, text, k_error_text);
    std::printf("ERROR: %s\n", text);
}

bool make_block(audio_data* data, int rate) {
    data->length = SND_BLOCK;
    data->loop_start = 0;
    data->loop_end = SND_BLOCK;
    data->rate = rate;
    data->samples = nullptr;
    data->handle = -1;
    return audio_create_data(data) == 0;
}

bool make_voice(int* voice, int panning) {
    if (audio_create_voice(voice) != 0) {
        *voice = -1;
        return false;
    }
    audio_set_voice_volume(*voice, k_volume);
    audio_set_voice_panning(*voice, panning);
    audio_set_voice_frequency(*voice, SND_RATE);
    return true;
}

// The device is gone: the machine goes on as without sound.
void lose_output(const char* why) {
    std::printf("    - Sound output lost: %s\n", why);
    snd_close_output();
}

// The layer's periodic work; true (and the output closed) when the device
// has stopped for good.
bool device_lost() {
    const int err = audio_update();
    if (err == 0) return false;
    char text[k_error_text];
    audio_error_text(err, text, k_error_text);
    lose_output(text);
    return true;
}

// True when the position has stood still for a second of host time.
// Milliseconds from `then` to `now`, modulo 2^32 like the clock itself.
int32_t ms_since(int then, int now) { return int32_t(uint32_t(now) - uint32_t(then)); }

bool stalled(int pos) {
    const int now = snd_clock();
    if (pos != watch_pos || ms_since(watch_last_ms, now) > k_watch_gap_ms) {
        watch_pos = pos;
        watch_since_ms = now;
    }
    watch_last_ms = now;
    return ms_since(watch_since_ms, now) >= k_stall_ms;
}

}  // namespace

void snd_start_output() {
    snd_sample_count = 0;
    snd_closed_phase = 0;
    snd_output_open = 0;
    if (snd_enabled) {
        std::printf("    - Initialzing sound driver: ");
        snd_rate = snd_open_output(SND_RATE);
        if (snd_rate)
            std::printf("Done.\n    - Sound output is at %d Hz.\n", snd_rate);
        else
            std::printf("    - Sound output is off: the machine runs without sound.\n");
    } else {
        std::printf("    - SOUND OUTPUT DISABLED.\n");
        snd_rate = 0;
    }
}

int snd_open_output(int rate) {
    snd_output_open = 0;
    audio_init();

    const audio_format wanted = {1, 8, rate};
    audio_format obtained = {0, 0, 0};
    if (int err = audio_open(&wanted, &obtained)) {
        print_error(err);
        audio_close();
        return 0;
    }
    const char* name = audio_device_name();
    if (!obtained.stereo || obtained.bits != 8 || obtained.rate < rate) {
        std::printf("Sound card can't do 8-bit stereo @ %d Hz!\n", rate);
        audio_close();
        return 0;
    }
    if (!make_block(&snd_wave_left, rate) || !make_block(&snd_wave_right, rate)) {
        std::printf("Couldn't create SEAL audio datablock.\n");
        release_blocks();
        audio_close();
        return 0;
    }
    int err = audio_open_voices(2);
    if (err == 0 && !(make_voice(&snd_voice_left, k_pan_left) && make_voice(&snd_voice_right, k_pan_right)))
        err = -1;
    if (err) {
        print_error(err);
        release_voices();
        release_blocks();
        audio_close();
        return 0;
    }
    for (audio_data* block : {&snd_wave_left, &snd_wave_right}) {
        std::memset(block->samples, k_block_fill, SND_BLOCK);
        audio_write_data(block, 0, SND_BLOCK);
    }
    std::printf("Using %s ", name);
    snd_out_pos = 0;
    snd_out_calls = 0;
    snd_output_open = 1;
    return rate;
}

void snd_close_output() {
    if (snd_output_open) {
        audio_stop_voice(snd_voice_left);
        audio_stop_voice(snd_voice_right);
        release_voices();
        release_blocks();
    }
    snd_output_open = 0;
    audio_close();
}

uint8_t snd_output_byte(int sum) {
    int v = sum >> 10;
    if (v > 127) v = 127;
    if (v < -128) v = -128;
    return uint8_t(v);
}

int snd_write_output(const int (*samples)[2], int count) {
    if (!snd_output_open) return 0;
    if (snd_out_calls < 3) {
        snd_out_calls++;
    } else if (snd_out_calls == 3) {
        snd_out_calls = 4;
        audio_play_voice(snd_voice_left, &snd_wave_left);
        audio_play_voice(snd_voice_right, &snd_wave_right);
        watch_pos = -1;
        voices_moved = false;
        return 0;
    } else {
        if (device_lost()) return 0;
        const int pos = audio_voice_position(snd_voice_left);
        if (stalled(pos)) {
            lose_output("the play position stopped for a second");
            return 0;
        }
        if (!voices_moved) {
            if (pos == 0) return 0;
            voices_moved = true;
        }
        if (pos > snd_out_pos && pos < snd_out_pos + SND_CHUNK) return 0;
    }
    uint8_t* left = snd_wave_left.samples + snd_out_pos;
    uint8_t* right = snd_wave_right.samples + snd_out_pos;
    for (int k = 0; k < count; k++) {
        left[k] = snd_output_byte(samples[k][0]);
        right[k] = snd_output_byte(samples[k][1]);
    }
    audio_write_data(&snd_wave_left, snd_out_pos, count);
    audio_write_data(&snd_wave_right, snd_out_pos, count);
    snd_out_pos = snd_out_pos == 2 * SND_CHUNK ? 0 : snd_out_pos + SND_CHUNK;
    return count;
}

void snd_tick() {
    if (__builtin_expect(snd_output_open, 1)) {
        if (device_lost()) return;
        if (snd_sample_count == SND_CHUNK) {
            if (snd_write_output(snd_samples, SND_CHUNK) == 0) return;
            snd_sample_count = 0;
        }
    } else {
        // Without a device the chip keeps the device's pace, so software
        // that waits for an oscillator interrupt still gets it.
        snd_closed_phase += SND_RATE;
        if (snd_closed_phase < SND_TICKS_PER_SECOND) return;
        snd_closed_phase -= SND_TICKS_PER_SECOND;
        if (snd_sample_count == SND_CHUNK) snd_sample_count = 0;
    }
    int left, right;
    snd_mix_sample(&left, &right);
    int* slot = snd_samples[snd_sample_count++];
    slot[0] = left + snd_speaker;
    slot[1] = right + snd_speaker;
}
