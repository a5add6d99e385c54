// The sound layer over SDL2, in-process: SDL's disk driver writes what the
// callback mixes, so the test reads back both channels; and the failures
// that the output reports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/audio.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

// Points SDL at a driver and a capture file for one scope. It has to exist before audio_init,
// since SDL takes its driver from the environment. The destructor closes the audio first and then
// clears the variables, also when an ASSERT leaves the test early.
struct audio_env {
    audio_env(const char* driver, const std::string& file) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    ~audio_env() {
        audio_close();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

// Returns the error text of a failed open, or an empty string when the open succeeds. The text is
// copied into the result before env's destructor closes the audio. It has to fit 80 bytes, so the
// path a test looks for must be short.
std::string open_error(const char* driver, const std::string& file) {
    audio_env env(driver, file);
    audio_init();
    const audio_format wanted = {1, 8, 28000};
    audio_format got = {0, 0, 0};
    const int err = audio_open(&wanted, &got);
    if (err == 0) return "";
    char text[80];
    audio_error_text(err, text, sizeof text);
    return text;
}

TEST(AudioLayer, FailuresCarrySdlsText) {
    EXPECT_NE(open_error("nowhere", "/dev/null").find("nowhere"), std::string::npos)
        << open_error("nowhere", "/dev/null");
    const std::string unwritable = "/nonexistent-dir/qor/sound.raw";
    EXPECT_NE(open_error("disk", unwritable).find(unwritable), std::string::npos) << open_error("disk", unwritable);
    // Closing what never opened, and closing twice, do nothing.
    audio_close();
    audio_close();
    EXPECT_STREQ(audio_device_name(), "");
}

TEST(AudioLayer, TwoVoicesPlayTheirBlocksInLockstepToTheirChannels) {
    const std::string file = qor_test::temp_path("sound.raw");
    std::vector<uint8_t> raw;
    {
        audio_env env("disk", file);
        audio_init();
        const audio_format wanted = {1, 8, 28000};
        audio_format got = {0, 0, 0};
        ASSERT_EQ(audio_open(&wanted, &got), 0);
        EXPECT_EQ(got.stereo, 1);
        EXPECT_EQ(got.bits, 8);
        EXPECT_EQ(got.rate, 28000);
        EXPECT_STREQ(audio_device_name(), "disk");

        // The descriptor is copied while samples is still null, so each audio_create_data call
        // fills in its own block.
        audio_data left = {6000, 0, 6000, 28000, nullptr, -1};
        audio_data right = left;
        ASSERT_EQ(audio_create_data(&left), 0);
        ASSERT_EQ(audio_create_data(&right), 0);
        for (int k = 0; k < 6000; k++) {
            // Left runs from -100 to 99 and right from 50 down to -46. Frame 0 is -100 and 50, not
            // silence, so the scan of the capture can find where the blocks begin.
            left.samples[k] = uint8_t(int8_t((k * 7) % 200 - 100));
            right.samples[k] = uint8_t(int8_t(50 - k % 97));
        }
        // The first half now, the rest once the voices play: only uploaded
        // bytes reach the device.
        audio_write_data(&left, 0, 3000);
        audio_write_data(&right, 0, 3000);
        ASSERT_EQ(audio_open_voices(2), 0);
        int lv = -1, rv = -1;
        ASSERT_EQ(audio_create_voice(&lv), 0);
        ASSERT_EQ(audio_create_voice(&rv), 0);
        int spare;
        EXPECT_NE(audio_create_voice(&spare), 0) << "two voices were opened";
        for (int v : {lv, rv}) {
            // The capture is compared with the source bytes unscaled, so this volume must leave
            // them unchanged. The frequency equals the device rate, which gives one sample per
            // frame.
            audio_set_voice_volume(v, 64);
            audio_set_voice_frequency(v, 28000);
        }
        audio_set_voice_panning(lv, 0);
        audio_set_voice_panning(rv, 255);
        audio_play_voice(lv, &left);
        audio_play_voice(rv, &right);
        audio_write_data(&left, 3000, 3000);
        audio_write_data(&right, 3000, 3000);
        // Until the voices have gone round the block once and a little.
        int last = 0, laps = 0;
        // A position lower than the last one counts as a lap. Stopping past 1000 on the second lap
        // means at least 6000 + 1000 frames were played, the 7000 compared below. The wait gives
        // up after 2000 polls of 5 ms.
        for (int waited = 0; waited < 10000 && !(laps == 1 && last > 1000); waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(audio_update(), 0);
            const int pos = audio_voice_position(lv);
            EXPECT_EQ(audio_voice_position(rv), pos);
            ASSERT_GE(pos, 0);
            ASSERT_LT(pos, 6000);
            if (pos < last) laps++;
            last = pos;
        }
        ASSERT_EQ(laps, 1) << "the voices did not go round the block";
        audio_stop_voice(lv);
        audio_stop_voice(rv);
        audio_destroy_voice(lv);
        audio_destroy_voice(rv);
        audio_destroy_data(&left);
        audio_destroy_data(&right);
        EXPECT_EQ(left.samples, nullptr);
        audio_close();
        audio_close();
        // Read only after the close, when the driver has finished with the file.
        raw = qor_test::read_file(file);
    }
    std::filesystem::remove(file);
    // Silence until the voices start, then both blocks frame by frame.
    size_t f = 0;
    while (2 * f + 1 < raw.size() && raw[2 * f] == 0 && raw[2 * f + 1] == 0) f++;
    ASSERT_GE(raw.size(), 2 * (f + 7000)) << "captured " << raw.size() << " bytes";
    for (size_t k = 0; k < 7000; k++) {
        // k is unsigned, so the subtraction wraps below zero and the int8_t cast restores the
        // sign: k = 6000 gives 0 - 100, low byte 0x9C, which is -100 again as at k = 0.
        const int want_left = int8_t((k % 6000 * 7) % 200 - 100);
        const int want_right = int8_t(50 - k % 6000 % 97);
        ASSERT_EQ(int8_t(raw[2 * (f + k)]), want_left) << "frame " << k;
        ASSERT_EQ(int8_t(raw[2 * (f + k) + 1]), want_right) << "frame " << k;
    }
}

}  // namespace
