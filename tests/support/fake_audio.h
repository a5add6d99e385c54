// The sound layer's test double: a device that plays nothing, whose play
// position and failures the test sets and whose calls and device-side
// block copies the test reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio.h"

namespace qor_test {

struct fake_audio_state {
    // Set by the test.
    int open_error = 0;  // non-zero: audio_open fails with this code
    std::string error_text = "fake error";
    audio_format obtained = {1, 8, 28000};  // what a successful open reports
    int fail_create_data = 0;  // the n-th audio_create_data fails (1-based); 0: none
    int fail_create_voice = 0;  // the n-th audio_create_voice fails; 0: none
    int lost = 0;               // non-zero: audio_update reports the device stopped
    int position = 0;           // the play position every voice reports
    std::string name = "fake";

    // Seen by the test.
    std::vector<std::string> calls;  // one name per call, in order, but for the two below
    long updates = 0, positions = 0;  // audio_update and audio_voice_position calls
    bool open = false;
    std::vector<std::vector<uint8_t>> device;  // the device-side copy of each block
    int live_blocks = 0, live_voices = 0;
    int playing = 0;  // voices started and not stopped
    int created_data = 0, created_voices = 0;

    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
};

// The one device; fake_audio_reset puts it back to its defaults.
fake_audio_state& fake_audio();
void fake_audio_reset();

}  // namespace qor_test
