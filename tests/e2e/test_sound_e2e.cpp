// The real program's sound: SDL's disk driver captures what our firmware
// plays, and the test measures each channel against values it computes
// from the chip's rules; without a driver the machine runs on silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

struct run_result {
    qor_test::qor_exit end;
    std::vector<uint8_t> capture;  // what SDL's disk driver wrote
    bool captured = false;         // the capture file exists
};

// Runs qor over the firmware (ROM 01) with SDL's audio driver `driver`;
// the disk driver writes into the working directory. `params` is the
// default parameter file's text, whose choices the dialog's Ok starts.
run_result run_qor(const std::string& rom, const std::string& driver,
                   const std::string& params = "[Screen]\nRom=1\nSound=1\n") {
    run_result r;
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware(rom));
    q.add_file("VAZODE/DEFAULT.VDK", std::vector<uint8_t>(params.begin(), params.end()));
    const std::string capture = q.work_dir() + "/sound.raw";
    q.set_env("SDL_AUDIODRIVER", driver);
    q.set_env("SDL_DISKAUDIOFILE", capture);
    if (!q.start() || !q.dialog_ok()) {
        ADD_FAILURE() << q.error();
        return r;
    }
    r.end = q.wait_exit(40000);
    r.captured = std::filesystem::exists(capture);
    r.capture = qor_test::read_file(capture);
    return r;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What one channel of the capture shows over a window.
struct channel_measure {
    int low = 0, high = 0;
    double hz = 0;
};

channel_measure measure(const std::vector<int>& s) {
    channel_measure m;
    m.low = m.high = s.empty() ? 0 : s[0];
    int rises = 0;
    for (size_t i = 0; i < s.size(); i++) {
        m.low = std::min(m.low, s[i]);
        m.high = std::max(m.high, s[i]);
        if (i > 0 && s[i - 1] < 0 && s[i] >= 0) rises++;
    }
    m.hz = s.empty() ? 0 : rises * 28000.0 / double(s.size());
    return m;
}

// The byte an oscillator level becomes: shifted right by 10, clamped.
int output_level(int sum) {
    const int v = sum >> 10;
    return v > 127 ? 127 : v < -128 ? -128 : v;
}

TEST(SoundRun, TwoTonesReachTheirChannelsAtTheirFrequenciesAndLevels) {
    const run_result run = run_qor("tone_rom_rom01.bin", "disk");
    const qor_test::qor_exit& r = run.end;
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("\n    - Initialzing sound driver: Using disk Done.\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("\n    - Sound output is at 28000 Hz.\n"), std::string::npos) << r.log;

    const std::vector<uint8_t>& raw = run.capture;
    // Frames of two signed bytes; the firmware plays for about two seconds.
    ASSERT_GE(raw.size(), size_t(2 * 28000)) << "captured " << raw.size() << " bytes\n" << r.log;
    const size_t frames = raw.size() / 2;
    std::vector<int> left, right;
    // The middle half: past the start, before the blocks loop at the quit.
    for (size_t f = frames / 4; f < frames * 3 / 4; f++) {
        left.push_back(int8_t(raw[2 * f]));
        right.push_back(int8_t(raw[2 * f + 1]));
    }
    struct tone {
        const char* side;
        const std::vector<int>* samples;
        int freq, volume;
    };
    // The table's two levels are $C0 and $40; a table pass of 256 bytes at
    // resolution 0 takes 2^17 / frequency samples.
    for (const tone& t : {tone{"left", &left, 0x0800, 0xFF}, tone{"right", &right, 0x0400, 0x80}}) {
        SCOPED_TRACE(t.side);
        const channel_measure m = measure(*t.samples);
        const double want_hz = 28000.0 * t.freq / double(1 << 17);
        EXPECT_NEAR(m.hz, want_hz, want_hz * 0.02);
        EXPECT_EQ(m.high, output_level((0xC0 - 128) * t.volume));
        EXPECT_EQ(m.low, output_level((0x40 - 128) * t.volume));
    }
    EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
}

// first_sound_rom's wave table: a maximal 8-bit shift register from $E1.
std::vector<int> first_sound_table() {
    std::vector<int> table(256);
    int s = 0xE1;
    for (int& b : table) {
        b = s;
        s = (s >> 1) ^ ((s & 1) ? 0xB8 : 0);
    }
    return table;
}

// The byte of step k of a free-running oscillator that starts at index 0 of
// that table: at resolution 0 over 256 bytes the index is the accumulator,
// k x frequency, shifted right by 9.
int first_sound_byte(const std::vector<int>& table, int freq, int volume, size_t k) {
    const uint32_t acc = uint32_t(k) * uint32_t(freq);
    return output_level((table[(acc >> 9) & 0xFF] - 128) * volume);
}

TEST(SoundRun, EverySampleFromTheFirstReachesTheDeviceOnceAndInOrder) {
    const run_result run = run_qor("first_sound_rom_rom01.bin", "disk");
    ASSERT_TRUE(run.end.exited) << run.end.log;
    EXPECT_EQ(run.end.status, 0) << run.end.log;
    const std::vector<uint8_t>& raw = run.capture;
    const size_t frames = raw.size() / 2;
    // While the program shuts down the blocks may loop over what they hold:
    // the last block's length of the capture is left out.
    const size_t tail = 6000;
    const std::vector<int> table = first_sound_table();
    struct channel {
        const char* side;
        size_t byte;  // in each frame
        int freq, volume;
    };
    for (const channel& c : {channel{"left", 0, 0x0277, 0xFF}, channel{"right", 1, 0x0133, 0xC0}}) {
        SCOPED_TRACE(c.side);
        auto captured = [&](size_t frame) { return int(int8_t(raw[2 * frame + c.byte])); };
        auto chip = [&](size_t k) { return first_sound_byte(table, c.freq, c.volume, k); };
        // Silence until the oscillator's first step, whose byte is not 0.
        size_t first = 0;
        while (first < frames && captured(first) == 0) first++;
        ASSERT_GT(frames, first + tail + 20000) << "captured " << frames << " frames, sound from frame " << first;
        const size_t count = frames - tail - first;
        size_t k = 0;
        while (k < count && captured(first + k) == chip(k)) k++;
        if (k == count) continue;
        // Where the capture goes on in the chip's samples, for the message.
        constexpr size_t k_window = 256;
        std::string goes_on = "with none of the chip's next 40000 samples";
        for (size_t j = 0; j < k + 40000; j++) {
            size_t n = 0;
            while (n < k_window && first + k + n < frames && captured(first + k + n) == chip(j + n)) n++;
            if (n == k_window) {
                goes_on = "with the chip's sample " + std::to_string(j);
                break;
            }
        }
        ADD_FAILURE() << "sample " << k << " of " << count << " differs: the capture has " << captured(first + k)
                      << ", the chip made " << chip(k) << "; the capture goes on " << goes_on;
    }
}

TEST(SoundRun, WithoutADriverTheChipStillInterruptsAndTheMachineRunsOn) {
    const qor_test::qor_exit r = run_qor("doc_irq_rom_rom01.bin", "no-such-driver").end;
    ASSERT_TRUE(r.exited) << "the firmware never saw five oscillator interrupts\n" << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("\n    - Initialzing sound driver: ERROR: "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("\n    - Sound output is off: the machine runs without sound.\n"), std::string::npos)
        << r.log;
    EXPECT_EQ(r.log.find("Done.\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Hz.\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("\nShutting down sound system\n"), std::string::npos) << r.log;
}


TEST(SoundRun, SoundOffInTheParameterFileOpensNoDevice) {
    const run_result run = run_qor("tone_rom_rom01.bin", "disk", "[Screen]\nRom=1\nSound=0\n");
    const qor_test::qor_exit& r = run.end;
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("\nInitializing sound system\n    - SOUND OUTPUT DISABLED.\n"), std::string::npos) << r.log;
    EXPECT_FALSE(run.captured) << "the disk driver was opened";
}

}  // namespace
