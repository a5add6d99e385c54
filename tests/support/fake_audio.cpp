// The sound layer's test double (tests/support/fake_audio.h).
#include "tests/support/fake_audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor_test {

// Stands in for the sound layer with one static record: a test sets results and failures in it,
// and the audio functions read them and log or count their calls there. Creating a block allocates
// the caller's samples and a separate zeroed device-side vector; writing copies a range from the
// first to the second, so a test sees what was really sent. The reset replaces the record but does
// not free samples that callers still hold.
fake_audio_state& fake_audio() {
    static fake_audio_state state;
    return state;
}

void fake_audio_reset() {
    fake_audio_state& s = fake_audio();
    for (auto& d : s.device) d.clear();
    s = fake_audio_state{};
}

}  // namespace qor_test

using qor_test::fake_audio;

int audio_init() {
    fake_audio().calls.push_back("init");
    return 0;
}

int audio_open(const audio_format* wanted, audio_format* obtained) {
    auto& s = fake_audio();
    s.calls.push_back("open");
    // A failed open leaves the obtained format unwritten and the device marked closed.
    if (s.open_error) return s.open_error;
    (void)wanted;
    *obtained = s.obtained;
    s.open = true;
    return 0;
}

void audio_error_text(int, char* text, int size) {
    fake_audio().calls.push_back("error_text");
    std::snprintf(text, size_t(size), "%s", fake_audio().error_text.c_str());
}

const char* audio_device_name() {
    fake_audio().calls.push_back("name");
    return fake_audio().name.c_str();
}

int audio_create_data(audio_data* data) {
    auto& s = fake_audio();
    s.calls.push_back("create_data");
    data->samples = nullptr;
    data->handle = -1;
    // The count goes up before the comparison, so the first call is number 1 and a setting of 0
    // matches no call. A failing call leaves null samples and handle -1.
    if (++s.created_data == s.fail_create_data) return 1;
    data->samples = static_cast<uint8_t*>(std::calloc(size_t(data->length), 1));
    // The handle is the index the new vector is about to take; destroying a block leaves its
    // vector in place, so later handles do not shift.
    data->handle = int(s.device.size());
    s.device.emplace_back(size_t(data->length), uint8_t(0));
    s.live_blocks++;
    return 0;
}

int audio_open_voices(int) {
    fake_audio().calls.push_back("open_voices");
    return 0;
}

int audio_create_voice(int* voice) {
    auto& s = fake_audio();
    s.calls.push_back("create_voice");
    // A failed attempt uses up a number too: if the first call fails, the second one hands out
    // voice 1.
    if (++s.created_voices == s.fail_create_voice) return 1;
    *voice = s.created_voices - 1;
    s.live_voices++;
    return 0;
}

void audio_set_voice_volume(int, int volume) {
    fake_audio().calls.push_back("volume " + std::to_string(volume));
}

void audio_set_voice_panning(int, int panning) {
    fake_audio().calls.push_back("panning " + std::to_string(panning));
}

void audio_set_voice_frequency(int, int frequency) {
    fake_audio().calls.push_back("frequency " + std::to_string(frequency));
}

void audio_write_data(const audio_data* data, int offset, int count) {
    auto& s = fake_audio();
    s.calls.push_back("write_data");
    // A handle of -1 becomes a huge index here, and at() throws. The offset and count are not
    // checked.
    auto& copy = s.device.at(size_t(data->handle));
    std::memcpy(copy.data() + offset, data->samples + offset, size_t(count));
}

void audio_play_voice(int voice, const audio_data*) {
    auto& s = fake_audio();
    s.calls.push_back("play " + std::to_string(voice));
    s.playing++;
}

int audio_update() {
    fake_audio().updates++;
    return fake_audio().lost;
}

int audio_voice_position(int) {
    fake_audio().positions++;
    return fake_audio().position;
}

void audio_stop_voice(int) {
    auto& s = fake_audio();
    s.calls.push_back("stop_voice");
    if (s.playing > 0) s.playing--;
}

void audio_destroy_voice(int) {
    fake_audio().calls.push_back("destroy_voice");
    fake_audio().live_voices--;
}

void audio_destroy_data(audio_data* data) {
    auto& s = fake_audio();
    s.calls.push_back("destroy_data");
    // A block whose creation failed was not counted as live, so it must not be subtracted.
    if (data->handle >= 0) s.live_blocks--;
    std::free(data->samples);
    data->samples = nullptr;
    data->handle = -1;
}

void audio_close() {
    fake_audio().calls.push_back("close");
    fake_audio().open = false;
}
