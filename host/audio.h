// The sound layer: an audio device playing looping 8-bit sample blocks
// through voices. The machine's sound output calls it; host/audio.cpp plays
// it through SDL2, the tests through a fake whose play position they set.
// Plain types only, so the machine needs no host library.
#pragma once
#include <cstdint>

// What the output asks of the device and what the device runs at.
struct audio_format {
    int stereo;  // 1: two channels
    int bits;    // bits per sample
    int rate;    // frames per second
};

// One looping block of signed 8-bit mono samples. The caller sets length,
// loop and rate; audio_create_data allocates `samples`, the caller's copy,
// which reaches the device only through audio_write_data.
struct audio_data {
    int length;      // bytes
    int loop_start;  // bytes; the voice goes back here at loop_end
    int loop_end;
    int rate;
    uint8_t* samples;
    int handle;  // the layer's own; -1 while the block does not exist
};

// Registers the layer's drivers. Returns 0.
int audio_init();
// Opens the device for the wanted format; `obtained` receives the format it
// runs at. Returns 0 on success, else an error code for audio_error_text.
int audio_open(const audio_format* wanted, audio_format* obtained);
// The text of an error code, cut to at most `size` - 1 characters.
void audio_error_text(int code, char* text, int size);
// The opened device's name ("" while none is open).
const char* audio_device_name();
// Allocates the block's samples and its device-side copy. Returns 0 on
// success; on failure nothing is left allocated.
int audio_create_data(audio_data* data);
// Makes `count` voices available. Returns 0 on success.
int audio_open_voices(int count);
// Returns 0 and a new voice in *voice, or an error code when none is left.
int audio_create_voice(int* voice);
void audio_set_voice_volume(int voice, int volume);   // 0-64, 64 plays the samples as they are
void audio_set_voice_panning(int voice, int panning);  // 0 left, 255 right
void audio_set_voice_frequency(int voice, int frequency);  // samples per second, shared by the voices
// Copies bytes offset..offset+count-1 of the block's samples to the device.
void audio_write_data(const audio_data* data, int offset, int count);
// Starts the voice over the block, looping. Voices play in lockstep from
// one position: the first to start begins at the block's start, a voice
// started while another plays joins it where it is.
void audio_play_voice(int voice, const audio_data* data);
// The layer's periodic work. Returns 0 while the device plays, else an
// error code: the device has stopped for good (unplugged, server gone).
int audio_update();
// The voice's byte position in its block.
int audio_voice_position(int voice);
void audio_stop_voice(int voice);
void audio_destroy_voice(int voice);
void audio_destroy_data(audio_data* data);
// Closes the device and releases what the layer holds; harmless when
// nothing is open, so it may be called twice.
void audio_close();
