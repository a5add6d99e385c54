// The real program's sound: SDL's disk driver captures what our firmware
// plays, and the test measures each channel against values it computes
// from the chip's rules; without a driver the machine runs on silently.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

struct run_result {
    bool exited = false;
    int status = -1;
    std::string log;
    std::string output;  // the program's standard error
    fs::path work;
};

// Runs qor over the firmware (ROM 01) in a fresh working directory with the
// given SDL audio settings, and waits for its end.
run_result run_qor(const std::string& rom, const char* driver, bool capture, int seconds) {
    const std::string data = qor_test::make_data_dir(qor_test::firmware(rom), 1);
    const fs::path work = fs::path(data) / "work";
    fs::create_directories(work);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(work.c_str()) != 0) _exit(127);
        setenv("QOR_PATH", data.c_str(), 1);
        setenv("SDL_AUDIODRIVER", driver, 1);
        if (capture) setenv("SDL_DISKAUDIOFILE", (work / "sound.raw").c_str(), 1);
        int in = open("/dev/null", O_RDONLY);
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(QOR_BINARY, QOR_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    run_result r;
    r.work = work;
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            r.log = qor_test::read_text((work / "bootlog.txt").string());
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
    r.log = qor_test::read_text((work / "bootlog.txt").string());
    r.output = qor_test::read_text((work / "stdout.txt").string());
    return r;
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

class SoundRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test runs under xvfb-run)";
    }
};

TEST_F(SoundRun, TwoTonesReachTheirChannelsAtTheirFrequenciesAndLevels) {
    const run_result r = run_qor("tone_rom_rom01.bin", "disk", true, 40);
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log << r.output;
    EXPECT_NE(r.log.find("\n    - Initialzing sound driver: Using disk Done.\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("\n    - Sound output is at 28000 Hz.\n"), std::string::npos) << r.log;

    const std::vector<uint8_t> raw = qor_test::read_file((r.work / "sound.raw").string());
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
    const std::string tail = "\nShutting down emulator memory\n";
    EXPECT_TRUE(r.log.size() > tail.size() && r.log.compare(r.log.size() - tail.size(), tail.size(), tail) == 0)
        << r.log;
}

TEST_F(SoundRun, WithoutADriverTheChipStillInterruptsAndTheMachineRunsOn) {
    const run_result r = run_qor("doc_irq_rom_rom01.bin", "no-such-driver", false, 30);
    ASSERT_TRUE(r.exited) << "the firmware never saw five oscillator interrupts\n" << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("\n    - Initialzing sound driver: ERROR: "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("\n    - Sound output is off: the machine runs without sound.\n"), std::string::npos)
        << r.log;
    EXPECT_EQ(r.log.find("Done.\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Hz.\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("\nShutting down sound system\n"), std::string::npos) << r.log;
}

}  // namespace
