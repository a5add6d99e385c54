// The clock chip's protocol through $C033/$C034, the seconds on the local
// wall clock, and the battery-RAM file: loading, saving whole or not at all.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/clock.h"
#include "devices/video.h"
#include "tests/support/log_capture.h"
#include "tests/support/mem_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the clock chip through I/O addresses 0x33 for data and 0x34 for control, then loads and
// saves the battery-RAM file in the directory that QOR_PATH names. A write to 0x34 does one
// protocol step with the byte in 0x33: a command, then an address for battery RAM, then the data.
// The fixture points clk_host_time at a function that returns fixed_time, so a test chooses the
// moment by setting that variable. Loading and saving report on stdout, and the tests compare the
// captured text exactly.
std::time_t fixed_time;
std::time_t fixed() { return fixed_time; }

// Sets TZ for one test and puts the old value back.
struct tz_env {
    explicit tz_env(const char* zone) {
        // The old text is copied before setenv, which may invalidate the pointer from getenv. The
        // flag is separate from the text so that an empty TZ and an unset one are each put back as
        // they were.
        if (const char* old = std::getenv("TZ")) saved = old, had = true;
        setenv("TZ", zone, 1);
        // setenv changes just the environment; tzset makes the C library take the zone from it.
        tzset();
    }
    ~tz_env() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved;
    bool had = false;
};

class ClockTest : public qor_test::MemTest {
protected:
    // Read while the fixture is built, before SetUp puts the fixed clock in its place, so that
    // TearDown can put the old function back.
    std::time_t (*saved_time)() = clk_host_time;
    std::string dir;

    void SetUp() override {
        MemTest::SetUp();
        // QOR_PATH must be set by this point, because a std::string cannot be assigned from a null
        // pointer.
        dir = std::getenv("QOR_PATH");
        clk_host_time = fixed;
        fixed_time = 1700000000;
        std::memset(clk_bram, 0, sizeof clk_bram);
        // clk_reset keeps bits 5 and 4 of this value, so they are cleared by hand.
        clk_control = 0;
        clk_seconds = 0;
        clk_reset();
        // The low four bits of a 0x34 read are the border color, so the expected control values
        // need it to start at 0.
        vid_set_border_color(0);
    }
    void TearDown() override {
        clk_host_time = saved_time;
        MemTest::TearDown();
    }

    std::string bram_file() const { return dir + "/QOR01.RAM"; }
    // clk_init is expected to return 0 whatever state the file is in; a failed load shows in the
    // text alone.
    static std::string load() {
        return qor_test::capture_stdout([] { EXPECT_EQ(clk_init(), 0); });
    }
    static std::string save() { return qor_test::capture_stdout(clk_shutdown); }
};

// One access of a protocol sequence: a write of $C033 or $C034.
struct access {
    int addr;  // 0x33 or 0x34
    uint8_t value;
};

struct protocol_case {
    const char* name;
    std::vector<access> steps;
    uint8_t data;     // $C033 afterwards
    uint8_t control;  // the $C034 read-back
    int phase;
    int bram_addr;  // a battery-RAM byte to check, -1 for none
    uint8_t bram_value;
};

TEST_F(ClockTest, ProtocolSequencesThroughTheIoPage) {
    // Command $3F carries address bits 7-5 in its low three bits, which gives 0xE0, and $14
    // carries bits 4-0 in its bits 6-2, which gives 5; together they are 0xE5. With bit 5 of the
    // control byte clear, the step takes 0 in place of the data byte. Bit 7 is not needed for a
    // step: the case that ends with 0x00 still stores its 0.
    const protocol_case cases[] = {
        {"battery-RAM read of address 5: $B8, then $14",
         {{0x33, 0xB8}, {0x34, 0xA0}, {0x33, 0x14}, {0x34, 0xA0}, {0x34, 0xA0}}, 0x55, 0x20, 0, 5, 0x55},
        {"battery-RAM write of address $E5: $3F, then $14, then the byte",
         {{0x33, 0x3F}, {0x34, 0xA0}, {0x33, 0x14}, {0x34, 0xA0}, {0x33, 0x77}, {0x34, 0xA0}}, 0x77, 0x20, 0,
         0xE5, 0x77},
        {"a step with bit 5 clear sees command 0 and does nothing",
         {{0x33, 0xB8}, {0x34, 0x80}}, 0x00, 0x00, 0, -1, 0},
        {"bit 5 clear in the address step gives address bits 4-0 of 0",
         {{0x33, 0xB8}, {0x34, 0xA0}, {0x33, 0x14}, {0x34, 0x80}, {0x34, 0xA0}}, 0x11, 0x20, 0, 5, 0x55},
        {"a battery-RAM write with bit 5 clear in its data step stores 0",
         {{0x33, 0x38}, {0x34, 0xA0}, {0x33, 0x14}, {0x34, 0xA0}, {0x33, 0x99}, {0x34, 0x00}}, 0x00, 0x00, 0, 5,
         0x00},
        {"a clock write changes nothing", {{0x33, 0x01}, {0x34, 0xA0}, {0x33, 0x42}, {0x34, 0xA0}}, 0x42, 0x20, 0, 5,
         0x55},
        {"a byte that is no command leaves phase 0", {{0x33, 0x12}, {0x34, 0xA0}}, 0x12, 0x20, 0, -1, 0},
        {"border writes advance the protocol; $C034 reads back without bit 7",
         {{0x33, 0xB8}, {0x34, 0xE3}}, 0xB8, 0x63, 1, -1, 0},
        {"the address step keeps the command's high address bits",
         {{0x33, 0xBF}, {0x34, 0xA0}, {0x33, 0x14}, {0x34, 0xA0}, {0x34, 0xA0}}, 0xE5, 0x20, 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(clk_bram, 0, sizeof clk_bram);
        // Three different marks at addresses 0, 5 and 0xE5, so a read that loses its low or high
        // address bits returns a byte that gives it away.
        clk_bram[0] = 0x11;
        clk_bram[5] = 0x55;
        clk_bram[0xE5] = 0xE5;
        // The border case stops in phase 1, so each case needs a reset to begin with a command.
        clk_reset();
        clk_seconds = 0x12345678;
        for (const access& a : c.steps) io_wr(a.addr, a.value);
        EXPECT_EQ(io_rd(0x33), c.data);
        EXPECT_EQ(io_rd(0x34), c.control);
        EXPECT_EQ(clk_state & CLK_PHASE_MASK, c.phase);
        if (c.bram_addr >= 0) {
            EXPECT_EQ(clk_bram[c.bram_addr], c.bram_value);
        }
        EXPECT_EQ(clk_seconds, 0x12345678u) << "only a read of byte 0 samples the clock";
    }
}

TEST_F(ClockTest, TheFourClockBytesComeFromOneSample) {
    tz_env utc("UTC");
    // For 1700000000 the sum is 0xE179A180, so the four reads should give 0x80, 0xA1, 0x79 and
    // 0xE1, lowest byte first.
    const uint32_t sample = uint32_t(int64_t(fixed_time) + 2082844800);
    uint32_t got = 0;
    for (int index = 0; index < 4; index++) {
        SCOPED_TRACE(index);
        // Bits 3-2 of the command choose the byte. The first write to 0x34 takes the command and
        // the second brings the byte into 0x33.
        io_wr(0x33, uint8_t(0x81 | index << 2));  // $81, $85, $89, $8D
        io_wr(0x34, 0xA0);
        EXPECT_EQ(clk_state & CLK_PHASE_MASK, CLK_PHASE_DATA);
        io_wr(0x34, 0xA0);
        got |= uint32_t(io_rd(0x33)) << (8 * index);
        // A new sample 1000 seconds later would end in 0xA568, and byte 1 would read 0xA5 in place
        // of 0xA1.
        fixed_time += 1000;  // bytes 1-3 ignore the clock moving on
    }
    EXPECT_EQ(got, sample);
    EXPECT_EQ(io_rd(0x34), 0x20);
    // The next read of byte 0 takes a new sample.
    io_wr(0x33, 0x81);
    io_wr(0x34, 0xA0);
    io_wr(0x34, 0xA0);
    // Four steps of 1000 seconds have passed, so the low byte is now 0x20 and no longer 0x80.
    EXPECT_EQ(io_rd(0x33), uint8_t(fixed_time + 2082844800));
}

TEST_F(ClockTest, SecondsFollowTheLocalWallClock) {
    struct zone_case {
        const char* tz;
        std::time_t t;
        uint32_t seconds;
    };
    // EST5 takes 18000 seconds from the UTC sum, which turns 2082844800 into 2082826800. In the
    // last row the sum 4382844800 passes 2^32 and leaves 87877504.
    const zone_case cases[] = {
        {"UTC", 1700000000, uint32_t(1700000000LL + 2082844800LL)},
        // Five hours behind UTC: exactly the machine's offset of 2082826800.
        {"EST5", 1700000000, uint32_t(1700000000LL + 2082826800LL)},
        {"EST5", 0, 2082826800u},
        // Past 2040 the counter wraps: the low 32 bits of the 64-bit sum.
        {"UTC", 2300000000, uint32_t((2300000000LL + 2082844800LL) & 0xFFFFFFFFLL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.t));
        // Must live through both the direct call and the register read, since each works out the
        // local time. It puts the old zone back at the end of every pass.
        tz_env zone(c.tz);
        EXPECT_EQ(clk_seconds_at(c.t), c.seconds);
        fixed_time = c.t;
        io_wr(0x33, 0x81);
        io_wr(0x34, 0xA0);
        io_wr(0x34, 0xA0);
        EXPECT_EQ(clk_seconds, c.seconds);
        EXPECT_EQ(io_rd(0x33), uint8_t(c.seconds));
    }
}

TEST_F(ClockTest, ResetReturnsToPhaseZeroAndKeepsTheBattery) {
    clk_bram[9] = 0x99;
    io_wr(0x33, 0xB8);
    io_wr(0x34, 0xF7);
    // Checks that the sequence has really left phase 0, or the reset below would have nothing to
    // undo.
    ASSERT_EQ(clk_state & CLK_PHASE_MASK, CLK_PHASE_ADDRESS);
    clk_control = 0xF0;
    clk_reset();
    EXPECT_EQ(clk_state & CLK_PHASE_MASK, CLK_PHASE_COMMAND);
    EXPECT_EQ(io_rd(0x33), 0);
    // The reset turns 0xF0 into 0x30, and the border color 7 from the 0xF7 write fills the low
    // four bits.
    EXPECT_EQ(io_rd(0x34), 0x37) << "bits 7 and 6 cleared; the border stays";
    EXPECT_EQ(clk_bram[9], 0x99);
}

// The battery-RAM file

std::vector<uint8_t> bytes_of(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    // 13 is odd, so the bytes differ from one another within any 256 in a row, and data loaded at
    // the wrong offset does not match.
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(i * 13 + seed);
    return v;
}

// The short case shows how the fields combine: 100 bytes come from the file, the other 156 in
// memory stay as they were, and the save then writes a full 256.
struct file_case {
    const char* name;
    int size;  // -1 no file, -2 a directory in its place
    const char* reason;  // the line under "Failed"; null for "Done"
    int loaded;          // bytes that come from the file
    const char* save_reason;  // null: replaced by the 256 bytes in use
};

TEST_F(ClockTest, LoadingAndSavingTheFile) {
    const file_case cases[] = {
        {"256 bytes", 256, nullptr, 256, nullptr},
        {"missing", -1, "not found, battery RAM starts cleared", 0, nullptr},
        {"short", 100, "100 bytes, not 256", 100, nullptr},
        {"long", 300, "300 bytes, not 256", 256, nullptr},
        {"a directory", -2, "Is a directory", 0, "not replaced, it could not be read at start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = bram_file();
        // The case before may have left a file or a directory with contents here, and remove_all
        // handles both as well as nothing at all.
        fs::remove_all(path);
        const std::vector<uint8_t> file = bytes_of(c.size > 0 ? size_t(c.size) : 0, 1);
        if (c.size >= 0) qor_test::write_file(path, file);
        if (c.size == -2) fs::create_directories(path + "/inside");
        // 0xEE marks the bytes that the load does not touch: it fills in what the file supplies
        // and leaves the rest.
        std::memset(clk_bram, 0xEE, sizeof clk_bram);

        std::string log = load();
        std::string head = "\nInitialzing clock and battery RAM\n    - Loading battery RAM: ";
        EXPECT_EQ(log, c.reason ? head + "Failed\n      " + path + ": " + c.reason + "\n" : head + "Done\n");
        for (int i = 0; i < 256; i++) {
            const uint8_t want = i < c.loaded ? file[size_t(i)] : 0xEE;
            if (clk_bram[i] != want) {
                ADD_FAILURE() << "byte " << i << " is " << int(clk_bram[i]) << ", not " << int(want);
                break;
            }
        }

        // Changed after the load, so the saved file has to come from memory and not from the bytes
        // read earlier.
        clk_bram[200] = 0x42;
        log = save();
        head = "\nShutting down the clock and battery RAM\n    - Saving battery RAM: ";
        if (c.save_reason) {
            EXPECT_EQ(log, head + "Failed\n      " + path + ": " + c.save_reason + "\n");
            EXPECT_TRUE(fs::is_directory(path + "/inside"));
        } else {
            EXPECT_EQ(log, head + "Done\n");
            std::vector<uint8_t> want(clk_bram, clk_bram + 256);
            EXPECT_EQ(qor_test::read_file(path), want);
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_read, fs::perms::owner_read);
        }
        // The dot at the end of the searched name keeps the real file from matching; a temporary
        // file has more text after it.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find("QOR01.RAM."), std::string::npos)
                << "temporary file left: " << entry.path();
    }
    fs::remove_all(bram_file());
}

// A save that fails leaves the old file as it was, removes its temporary
// file and says why.
TEST_F(ClockTest, AFailedSaveKeepsTheOldFile) {
    const std::string path = bram_file();
    const std::vector<uint8_t> old = bytes_of(256, 7);
    qor_test::write_file(path, old);
    // A successful load comes first, because a file that could not be read at the start is not
    // replaced, and the save would then stop before the failures tested here.
    load();
    std::memset(clk_bram, 0x5A, sizeof clk_bram);

    // The file-size limit stops the write at 100 bytes: fflush fails. The
    // log goes through a pipe, which the limit does not touch.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // Runs in the child process that EXPECT_EXIT starts, so the limit, the ignored signal and the
    // redirected stdout do not reach the test program itself.
    auto limited = [&] {
        // By default this signal ends the process when the limit is passed. Ignored, it lets the
        // write fail with EFBIG, which the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {100, 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        // Text still buffered from before must go to the old stdout, or it would end up in the
        // pipe ahead of the log.
        std::fflush(stdout);
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        clk_shutdown();
        // _exit does not flush stdio buffers, so without this line the log would be lost.
        std::fflush(stdout);
        ::_exit(0);
    };
    EXPECT_EXIT(limited(), testing::ExitedWithCode(0), "");
    ::close(pipe_fds[1]);
    std::string child_log;
    char buf[512];
    // read returns 0 once no write end is open: the child's closed when it exited and the parent's
    // is closed just above. With that one left open the loop would wait forever.
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) child_log.append(buf, size_t(n));
    ::close(pipe_fds[0]);
    EXPECT_EQ(qor_test::read_file(path), old);
    EXPECT_EQ(child_log, "\nShutting down the clock and battery RAM\n    - Saving battery RAM: Failed\n"
                         "      " + path + ": write: " + std::strerror(EFBIG) + "\n");

    // Something made a directory of the file's place after the start: the
    // rename fails.
    fs::remove(path);
    // The inner directory lets the check below show that the failed rename left what was there in
    // place.
    fs::create_directories(path + "/inside");
    std::string log = save();
    EXPECT_EQ(log, "\nShutting down the clock and battery RAM\n    - Saving battery RAM: Failed\n"
                   "      " + path + ": rename: " + std::strerror(EISDIR) + "\n");
    EXPECT_TRUE(fs::is_directory(path + "/inside"));

    // The data directory went away while the machine ran: no temporary
    // file can be made.
    const std::string gone = dir + "/gone";
    // The save looks up QOR_PATH when it runs, so changing it now is enough. It is put back before
    // the checks, so a failed one cannot leave it wrong.
    setenv("QOR_PATH", gone.c_str(), 1);
    log = save();
    setenv("QOR_PATH", dir.c_str(), 1);
    EXPECT_EQ(log, "\nShutting down the clock and battery RAM\n    - Saving battery RAM: Failed\n"
                   "      " + gone + "/QOR01.RAM: cannot make a temporary file: " + std::strerror(ENOENT) + "\n");
    EXPECT_FALSE(fs::exists(gone));

    // Recursive this time, to look inside the directory that stands in the file's place as well.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("QOR01.RAM."), std::string::npos)
            << "temporary file left: " << entry.path();
    fs::remove_all(path);
}

}  // namespace
