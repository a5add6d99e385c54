// The sound layer over SDL2. SDL's audio thread runs the callback, which
// mixes the playing voices from device-side copies of their blocks and moves
// the play position on; the machine's copies reach those only through
// audio_write_data. The voices play in lockstep from one position, so the
// blocks of the two channels never drift apart however the callback falls
// between two starts. The copies, the voices and the position are all that
// the callback shares, and every access to them from this side holds SDL's
// device lock.
#include "host/audio.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int k_max_blocks = 8;
constexpr int k_max_voices = 8;
constexpr int k_unity_volume = 64;
constexpr int k_pan_right = 255;
constexpr int k_device_frames = 512;  // frames per callback: about 18 ms
constexpr int k_error = 1;            // the one error code: the text says the rest

struct block {
    bool used;
    int8_t* device;  // the copy the callback plays
    int length, loop_start, loop_end;
};

struct voice {
    bool used, playing;
    int block;
    int volume, panning;
};

block blocks[k_max_blocks];
voice voices[k_max_voices];
uint32_t play_pos;                 // 16.16 byte position in the blocks
uint32_t play_step = 1u << 16;     // 16.16 bytes per device frame
int voices_allowed;
SDL_AudioDeviceID device;
int device_rate;
bool subsystem_up;
char error_text[256];

void set_error(const char* text) {
    std::snprintf(error_text, sizeof error_text, "%s", text && text[0] ? text : "unknown audio error");
}

// Runs the callback out while the tables change shape.
struct device_lock {
    device_lock() {
        if (device) SDL_LockAudioDevice(device);
    }
    ~device_lock() {
        if (device) SDL_UnlockAudioDevice(device);
    }
    device_lock(const device_lock&) = delete;
    device_lock& operator=(const device_lock&) = delete;
};

bool valid_voice(int v) { return v >= 0 && v < k_max_voices && voices[v].used; }

int clamp8(int v) { return v > 127 ? 127 : v < -128 ? -128 : v; }

void mix(void*, Uint8* stream, int len) {
    int8_t* out = reinterpret_cast<int8_t*>(stream);
    const int frames = len / 2;
    for (int f = 0; f < frames; f++) {
        int left = 0, right = 0;
        const block* loop = nullptr;  // the first playing voice's block sets the loop
        const int at = int(play_pos >> 16);
        for (const voice& v : voices) {
            if (!v.used || !v.playing) continue;
            const block& b = blocks[v.block];
            if (!loop) loop = &b;
            if (at >= b.length) continue;
            const int s = b.device[at] * v.volume / k_unity_volume;
            left += s * (k_pan_right - v.panning) / k_pan_right;
            right += s * v.panning / k_pan_right;
        }
        if (loop) {
            play_pos += play_step;
            while (int(play_pos >> 16) >= loop->loop_end)
                play_pos -= uint32_t(loop->loop_end - loop->loop_start) << 16;
        }
        out[2 * f] = int8_t(clamp8(left));
        out[2 * f + 1] = int8_t(clamp8(right));
    }
}

uint32_t step_for(int frequency) {
    if (device_rate <= 0 || frequency <= 0) return 0;
    return uint32_t((uint64_t(frequency) << 16) / uint64_t(device_rate));
}

void free_tables() {
    for (block& b : blocks) {
        std::free(b.device);
        b = block{};
    }
    for (voice& v : voices) v = voice{};
    voices_allowed = 0;
}

}  // namespace

int audio_init() {
    // Without this, starting SDL's audio takes SIGINT and SIGTERM away from
    // the core's orderly quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return 0;
}

int audio_open(const audio_format* wanted, audio_format* obtained) {
    if (device) {
        set_error("audio device already open");
        return k_error;
    }
    if (!subsystem_up) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            set_error(SDL_GetError());
            return k_error;
        }
        subsystem_up = true;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = wanted->rate;
    want.format = wanted->bits == 8 ? AUDIO_S8 : AUDIO_S16SYS;
    want.channels = Uint8(wanted->stereo ? 2 : 1);
    want.samples = k_device_frames;
    want.callback = mix;
    SDL_AudioSpec have;
    SDL_zero(have);
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        set_error(SDL_GetError());
        return k_error;
    }
    device_rate = have.freq;
    obtained->stereo = have.channels == 2;
    obtained->bits = SDL_AUDIO_BITSIZE(have.format);
    obtained->rate = have.freq;
    // Silent until a voice plays; the callback runs from now on.
    SDL_PauseAudioDevice(device, 0);
    return 0;
}

void audio_error_text(int, char* text, int size) {
    if (size <= 0) return;
    std::snprintf(text, size_t(size), "%s", error_text);
}

const char* audio_device_name() {
    const char* name = device ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

int audio_create_data(audio_data* data) {
    data->samples = nullptr;
    data->handle = -1;
    if (data->length <= 0 || data->loop_start < 0 || data->loop_end > data->length ||
        data->loop_start >= data->loop_end) {
        set_error("bad sample block");
        return k_error;
    }
    device_lock lock;
    int slot = 0;
    while (slot < k_max_blocks && blocks[slot].used) slot++;
    if (slot == k_max_blocks) {
        set_error("no free sample block");
        return k_error;
    }
    uint8_t* samples = static_cast<uint8_t*>(std::calloc(size_t(data->length), 1));
    int8_t* copy = static_cast<int8_t*>(std::calloc(size_t(data->length), 1));
    if (!samples || !copy) {
        std::free(samples);
        std::free(copy);
        set_error("out of memory");
        return k_error;
    }
    blocks[slot] = {true, copy, data->length, data->loop_start, data->loop_end};
    data->samples = samples;
    data->handle = slot;
    return 0;
}

int audio_open_voices(int count) {
    if (count < 0 || count > k_max_voices) {
        set_error("too many voices");
        return k_error;
    }
    voices_allowed = count;
    return 0;
}

int audio_create_voice(int* v) {
    device_lock lock;
    for (int i = 0; i < voices_allowed; i++) {
        if (voices[i].used) continue;
        voices[i] = voice{};
        voices[i].used = true;
        voices[i].volume = k_unity_volume;
        voices[i].panning = 128;
        *v = i;
        return 0;
    }
    set_error("no free voice");
    return k_error;
}

void audio_set_voice_volume(int v, int volume) {
    if (!valid_voice(v)) return;
    device_lock lock;
    voices[v].volume = volume < 0 ? 0 : volume > k_unity_volume ? k_unity_volume : volume;
}

void audio_set_voice_panning(int v, int panning) {
    if (!valid_voice(v)) return;
    device_lock lock;
    voices[v].panning = panning < 0 ? 0 : panning > k_pan_right ? k_pan_right : panning;
}

void audio_set_voice_frequency(int v, int frequency) {
    if (!valid_voice(v)) return;
    device_lock lock;
    play_step = step_for(frequency);
}

void audio_write_data(const audio_data* data, int offset, int count) {
    const int h = data->handle;
    if (h < 0 || h >= k_max_blocks || !data->samples) return;
    device_lock lock;
    block& b = blocks[h];
    if (!b.used || offset < 0 || offset >= b.length || count <= 0) return;
    if (count > b.length - offset) count = b.length - offset;
    std::memcpy(b.device + offset, data->samples + offset, size_t(count));
}

void audio_play_voice(int v, const audio_data* data) {
    const int h = data->handle;
    if (!valid_voice(v) || h < 0 || h >= k_max_blocks) return;
    device_lock lock;
    if (!blocks[h].used) return;
    bool any = false;
    for (const voice& other : voices) any |= other.used && other.playing;
    // The first voice starts the blocks at their start; the others join it.
    if (!any) play_pos = 0;
    voices[v].block = h;
    voices[v].playing = true;
}

int audio_update() {
    if (device && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) {
        const char* why = SDL_GetError();
        set_error(why && why[0] ? why : "the audio device stopped");
        return k_error;
    }
    return 0;
}

int audio_voice_position(int v) {
    if (!valid_voice(v)) return 0;
    device_lock lock;
    return int(play_pos >> 16);
}

void audio_stop_voice(int v) {
    if (!valid_voice(v)) return;
    device_lock lock;
    voices[v].playing = false;
}

void audio_destroy_voice(int v) {
    if (!valid_voice(v)) return;
    device_lock lock;
    voices[v] = voice{};
}

void audio_destroy_data(audio_data* data) {
    const int h = data->handle;
    if (h >= 0 && h < k_max_blocks) {
        device_lock lock;
        for (voice& v : voices)
            if (v.used && v.block == h) v.playing = false;
        std::free(blocks[h].device);
        blocks[h] = block{};
    }
    std::free(data->samples);
    data->samples = nullptr;
    data->handle = -1;
}

void audio_close() {
    if (device) {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    device_rate = 0;
    play_pos = 0;
    play_step = 1u << 16;
    free_tables();
    if (subsystem_up) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_up = false;
        // The start of any subsystem also connects SDL to D-Bus, which only
        // SDL_Quit lets go; nothing else of the program uses SDL.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
}
