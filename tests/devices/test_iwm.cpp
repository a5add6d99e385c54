// The IWM through the I/O page: $C031, the switches and registers, the motor
// and its stop, the stepper, the 3.5-inch status lines and commands, the
// empty SmartPort bus, loading and ejecting, and the write-back of tracks a
// program changed through the data register.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "devices/image.h"
#include "devices/iwm.h"
#include "devices/iwm_internal.h"
#include "tests/support/disk_images.h"
#include "tests/support/log_capture.h"
#include "tests/support/mem_fixture.h"

namespace {

namespace fs = std::filesystem;
using qor_test::data_field_525;

// Physical sector to its 256-byte piece of the track, as the disk format
// lays them out.
const int k_prodos_piece[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
const int k_dos_piece[16] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// A 2IMG file: header, then the data.
std::vector<uint8_t> two_img(uint32_t format, uint32_t flags, uint32_t blocks, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f(64 + data.size(), 0);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) f[size_t(at + i)] = uint8_t(v >> (8 * i));
    };
    std::memcpy(f.data(), "2IMG", 4);
    std::memcpy(f.data() + 4, "TEST", 4);
    f[8] = 64;
    put32(12, format);
    put32(16, flags);
    put32(20, blocks);
    put32(24, 64);
    put32(28, uint32_t(data.size()));
    if (!data.empty()) std::memcpy(f.data() + 64, data.data(), data.size());
    return f;
}

void no_step() {}

class Iwm : public qor_test::MemTest {
protected:
    fs::path dir;
    std::vector<core_step> saved_steps;

    void SetUp() override {
        MemTest::SetUp();
        // Of the frame work only the IWM's runs here.
        saved_steps.assign(core_frame_steps.begin(), core_frame_steps.end());
        for (auto& step : core_frame_steps)
            if (step != iwm_flush_tracks) step = no_step;
        qor_test::capture_stdout([] { iwm_init(); });
        iwm_reset();
        io_wr(0x31, 0);
        dir = fs::temp_directory_path() / ("qor_iwm_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        qor_test::capture_stdout([] { iwm_shutdown(); });
        std::copy(saved_steps.begin(), saved_steps.end(), core_frame_steps.begin());
        fs::remove_all(dir);
        MemTest::TearDown();
    }

    std::string image(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        qor_test::write_file(path, bytes);
        return path;
    }
    static std::vector<uint8_t> file(const std::string& path) { return qor_test::read_file(path); }
    static void frames(int n) {
        for (int i = 0; i < n; i++) core_frame_update();
    }
    static int status() {
        io_rd(0xED);  // Q6 on
        return io_rd(0xEE);
    }
    // Q7 and Q6 off without a read of the data register.
    static void data_mode() {
        io_wr(0xEE, 0);
        io_wr(0xEC, 0);
    }

    // --- A 5.25" disk routine in C++, at the pace of the disk ---

    // Polls the data register every 4 cycles until a whole nibble comes.
    static int next_nibble() {
        for (int i = 0; i < 100; i++) {
            cpu_cycles += 4;
            const int v = io_rd(0xEC);
            if (v & 0x80) return v;
        }
        return -1;
    }
    // Reads up to the end of the address field of the sector; false when
    // it does not come within two turns.
    static bool find_sector_525(int track, int sector) {
        for (int n = 0; n < 2 * 6400; n++) {
            if (next_nibble() != 0xD5 || next_nibble() != 0xAA || next_nibble() != 0x96) continue;
            int v[8];
            for (int& x : v) x = next_nibble();
            const int trk = ((v[2] << 1) | 1) & v[3];
            const int sec = ((v[4] << 1) | 1) & v[5];
            if (trk != track || sec != sector) continue;
            for (int i = 0; i < 3; i++) next_nibble();  // epilogue
            return true;
        }
        return false;
    }
    static void write_nibble(int value, int cycles) {
        cpu_cycles += uint32_t(cycles);
        io_wr(0xEF, uint8_t(value));
    }
    // Writes a data field after the address field just read.
    static void write_field_525(const std::vector<uint8_t>& nibbles) {
        io_rd(0xED);  // Q6 on
        write_nibble(0xFF, 32);
        for (int i = 0; i < 5; i++) write_nibble(0xFF, 40);
        for (int v : {0xD5, 0xAA, 0xAD}) write_nibble(v, 32);
        for (uint8_t v : nibbles) write_nibble(v, 32);
        for (int v : {0xDE, 0xAA, 0xEB}) write_nibble(v, 32);
        io_rd(0xEE);  // Q7 off
        io_rd(0xEC);  // Q6 off
    }
    static void motor_on_525(int drive) {
        io_wr(0x31, 0);
        io_rd(drive == 1 ? 0xEA : 0xEB);
        io_rd(0xE9);
        data_mode();
    }
    // Steps one whole track inward from an even track (phases in order).
    static void step_in(int phase_from) {
        for (int p : {(phase_from + 1) & 3, (phase_from + 2) & 3}) {
            phase(p, 1);
            phase(p, 0);
        }
    }

    // --- The 3.5" lines ---

    static void select35(int sel) { io_wr(0x31, uint8_t(0x40 | (sel << 7))); }
    // Written, not read: a read of an even switch is a read of the register
    // that Q7 and Q6 select, the data register among them.
    static void phase(int p, int on) { io_wr(0xE0 + 2 * p + on, 0); }
    static int status35(int reg) {
        phase(0, (reg >> 1) & 1);
        phase(1, (reg >> 2) & 1);
        phase(2, (reg >> 3) & 1);
        select35(reg & 1);
        return status() >> 7;
    }
    static void command35(int command) {
        phase(1, (command >> 3) & 1);
        phase(0, (command >> 2) & 1);
        select35((command >> 1) & 1);
        phase(2, command & 1);
        phase(3, 1);
        phase(3, 0);
    }
};

TEST_F(Iwm, DiskInterfaceRegister) {
    for (int v : {0x00, 0x40, 0x80, 0xC0, 0x3F, 0xFF}) {
        SCOPED_TRACE(v);
        io_wr(0x31, uint8_t(v));
        EXPECT_EQ(io_rd(0x31), v & 0xC0);
    }
}

TEST_F(Iwm, ModeRegisterStatusAndOddAddresses) {
    EXPECT_EQ(io_rd(0xED), 0);  // odd: 0 even with Q6 selecting the status
    io_wr(0xEF, 0x1F);          // Q7 on, motor off: the mode
    EXPECT_EQ(io_rd(0xEE), 0x80 | 0x1F);  // status: empty drive write-protected
    EXPECT_EQ(io_rd(0xEF), 0);
    io_rd(0xEF);
    EXPECT_EQ(io_rd(0xEC), 0x80);  // (Q7, Q6) = (1, 0): handshake without the bus
    io_rd(0xEE);
    io_rd(0xEC);
    EXPECT_EQ(io_rd(0xEC), 0xFF);  // data with the motor off
    io_rd(0xED);
    io_wr(0xEF, 0x00);
    io_rd(0xEE);
    EXPECT_EQ(status(), 0x80);
    // The motor-detect bits of $C036 go with a reset.
    io_wr(0x36, 0x8F);
    EXPECT_EQ(io_rd(0x36) & 0x0F, 0x0F);
    iwm_reset();
    EXPECT_EQ(io_rd(0x36) & 0x0F, 0);
}

TEST_F(Iwm, MotorRunsOnForSixtyFrames) {
    io_rd(0xE9);
    io_rd(0xE8);
    for (int f = 0; f < 59; f++) {
        frames(1);
        ASSERT_EQ(status() & 0x20, 0x20) << f;
    }
    frames(1);
    EXPECT_EQ(status() & 0x20, 0);

    // $C0E9 inside the delay cancels the stop.
    io_rd(0xE9);
    io_rd(0xE8);
    frames(30);
    io_rd(0xE9);
    frames(100);
    EXPECT_EQ(status() & 0x20, 0x20);

    // Mode bit 2: the motor stops at once.
    io_rd(0xE8);
    frames(60);
    io_wr(0xEF, 0x04);
    io_rd(0xE9);
    io_rd(0xE8);
    EXPECT_EQ(status() & 0x20, 0);
}

TEST_F(Iwm, TheStopFrameSurvivesTheFrameCountersWrap) {
    // Every frame after a $C0E8 shortly before the count passes the top of
    // the int range, and shortly before it wraps to 0 (set directly: the
    // frame work's own increment is not under test here). The frames
    // before each wrap matter most: there the stop frame is already past it.
    for (uint32_t start : {0x7FFFFFF0u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(start);
        core_frame_count = start;
        io_rd(0xE9);
        io_rd(0xE8);
        for (uint32_t f = 1; f < 60; f++) {
            core_frame_count = start + f;
            iwm_flush_tracks();
            ASSERT_EQ(status() & 0x20, 0x20) << "frame " << f;
        }
        core_frame_count = start + 60u;
        iwm_flush_tracks();
        EXPECT_EQ(status() & 0x20, 0);
    }
    core_frame_count = 0;
}

TEST_F(Iwm, EmptySmartPortBus) {
    phase(1, 1);
    phase(3, 1);
    data_mode();
    EXPECT_EQ(io_rd(0xEC), 0xFF);
    EXPECT_EQ(status() & 0x80, 0x80);
    io_rd(0xEF);
    io_rd(0xEC);  // (Q7, Q6) = (1, 0)
    // The count survives resets; find the end of a round first.
    for (int i = 0; i < 4 && io_rd(0xEC) != 0x80; i++) {
    }
    for (int round = 0; round < 2; round++)
        for (int v : {0xC0, 0xC0, 0xC0, 0x80}) EXPECT_EQ(io_rd(0xEC), v);
    phase(1, 0);
    EXPECT_EQ(io_rd(0xEC), 0x80);
    io_rd(0xEE);
    io_rd(0xEC);
    EXPECT_EQ(io_rd(0xEC), 0xFF);  // motor off: no disk data, but no bus either
    io_rd(0xE9);
    phase(1, 1);  // with the motor on, the bus keeps its state
    EXPECT_EQ(io_rd(0xEC) & 0x80, 0x80);  // noise of the empty drive
}

TEST_F(Iwm, StepperPhaseSequences) {
    struct Case {
        const char* name;
        std::vector<int> phases;  // turned on and off in turn
        int start;                // quarter track, from track 0 stepped in
        std::vector<int> positions;
    } cases[] = {
        {"inward", {1, 2, 3, 0}, 0, {2, 4, 6, 8}},
        {"outward past track 0", {3, 2}, 0, {0, 0}},
        {"outward", {3, 2, 1, 0}, 8, {6, 4, 2, 0}},
        {"a skipped phase does nothing", {2, 0}, 0, {0, 0}},
        {"inward stop", {3, 0, 1, 2}, 132, {134, 136, 136, 136}},
        {"back out from the stop", {3, 0, 1, 3, 2}, 132, {134, 136, 136, 134, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iwm_525_drive& d = iwm_drive525[0];
        d.quarter_track = c.start;
        d.last_phase = (c.start / 2) & 3;
        io_rd(0xEA);
        io_rd(0xE9);
        for (size_t i = 0; i < c.phases.size(); i++) {
            phase(c.phases[i], 1);
            phase(c.phases[i], 0);
            EXPECT_EQ(d.quarter_track, c.positions[i]) << i;
        }
        io_rd(0xE8);
        frames(60);
    }
    // With the motor off the phases step nothing.
    iwm_drive525[0].quarter_track = 0;
    iwm_drive525[0].last_phase = 0;
    phase(1, 1);
    phase(1, 0);
    EXPECT_EQ(iwm_drive525[0].quarter_track, 0);
}

TEST_F(Iwm, LoadingChecksSlotDriveAndImage) {
    const std::string po140 = image("a.po", std::vector<uint8_t>(143360));
    const std::string dsk140 = image("b.dsk", std::vector<uint8_t>(143360));
    const std::string po800 = image("c.po", std::vector<uint8_t>(819200));
    const std::string dos800 = image("d.2mg", two_img(0, 0, 1600, std::vector<uint8_t>(819200)));
    struct Case {
        int slot, drive;
        std::string path;
        int status;
    } cases[] = {
        {7, 1, po140, -1},  {6, 3, po140, -1},  {5, 0, po800, -1},
        {5, 1, po140, -2},  {5, 1, dos800, -2}, {6, 1, po800, -2},
        {6, 1, dsk140, 0},  {6, 2, po140, 0},   {5, 2, po800, 0},
        {6, 1, (dir / "missing.po").string(), ENOENT},
        {6, 1, image("noext", std::vector<uint8_t>(143360)), -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " in S" + std::to_string(c.slot) + "D" + std::to_string(c.drive));
        img_clear_reason();
        EXPECT_EQ(iwm_load_drive(c.slot, c.drive, c.path.c_str()), c.status);
        if (c.status == -2) {
            EXPECT_NE(img_reason()[0], '\0');
        }
        iwm_eject_drive(5, 1);
        iwm_eject_drive(5, 2);
        iwm_eject_drive(6, 1);
        iwm_eject_drive(6, 2);
    }
    EXPECT_EQ(iwm_eject_drive(4, 1), -1);
    EXPECT_EQ(iwm_eject_drive(6, 1), 0);  // an empty drive
}

TEST_F(Iwm, SenseLineOf525Drives) {
    const auto sectors = std::vector<uint8_t>(143360);
    struct Case {
        const char* name;
        std::string path;
        int sense;
    } cases[] = {
        {"empty", "", 0x80},
        {"unlocked", image("a.do", sectors), 0},
        {"locked 2IMG", image("b.2mg", two_img(0, 0x80000000u, 280, sectors)), 0x80},
        {"nibble image", image("c.nib", std::vector<uint8_t>(35 * 6656, 0xFF)), 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.path.empty()) {
            ASSERT_EQ(iwm_load_drive(6, 2, c.path.c_str()), 0);
        }
        io_rd(0xEB);
        EXPECT_EQ(status() & 0x80, c.sense);
        iwm_eject_drive(6, 2);
    }
}

TEST_F(Iwm, ReadingA525DiskThroughTheDataRegister) {
    const auto disk = random_bytes(143360, 11);
    ASSERT_EQ(iwm_load_drive(6, 1, image("r.po", disk).c_str()), 0);
    motor_on_525(1);
    // From slot 0 at the stamp: the end of sector 15's field that wrapped
    // over the track's first slot, a run of self-sync nibbles, then sector
    // 0's address field first.
    iwm_drive525[0].cycle_stamp = cpu_cycles;
    EXPECT_EQ(next_nibble(), 0xEB);
    int syncs = 0, v;
    while ((v = next_nibble()) == 0xFF) syncs++;
    EXPECT_GT(syncs, 40);
    EXPECT_EQ(v, 0xD5);
    EXPECT_EQ(next_nibble(), 0xAA);
    EXPECT_EQ(next_nibble(), 0x96);
    for (int want : {0xFF, 0xFE, 0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0xFE, 0xDE, 0xAA, 0xEB, 0xFF})
        EXPECT_EQ(next_nibble(), want);

    // A half track holds nothing: noise, and writes change nothing.
    phase(1, 1);
    phase(1, 0);
    ASSERT_EQ(iwm_drive525[0].quarter_track, 2);
    for (int i = 0; i < 20; i++) {
        cpu_cycles += 7;
        EXPECT_EQ(io_rd(0xEC) & 0x80, 0x80);
    }
    io_rd(0xED);
    for (int i = 0; i < 400; i++) write_nibble(0x96, 32);
    io_rd(0xEE);
    io_rd(0xE8);
    frames(61);
    EXPECT_EQ(file((dir / "r.po").string()), disk);
}

// A nibble image's track is a whole 6656-byte unit of the file, delivered
// through the data register byte for byte, 32 cycles each.
TEST_F(Iwm, ANibbleImageIsReadAsStored) {
    const auto tracks = random_bytes(35 * 6656, 31);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"n.nib", tracks},
        {"n.2mg", two_img(2, 0, 280, tracks)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = image(c.name, c.file);
        ASSERT_EQ(iwm_load_drive(6, 1, path.c_str()), 0);
        motor_on_525(1);
        step_in(0);
        ASSERT_EQ(iwm_drive525[0].quarter_track, 4);
        iwm_drive525[0].cycle_stamp = cpu_cycles;
        iwm_drive525[0].nibble_index = 0;
        for (int i = 0; i < 6656; i++) {
            cpu_cycles += 32;
            ASSERT_EQ(io_rd(0xEC), tracks[size_t(6656 + i)]) << i;
        }
        EXPECT_EQ(iwm_drive525[0].nibble_index, 0);
        ASSERT_EQ(iwm_eject_drive(6, 1), 0);
        EXPECT_EQ(file(path), c.file);
    }
}

TEST_F(Iwm, AWrittenSectorReachesTheFileAtMotorStop) {
    const auto disk = random_bytes(143360, 12);
    const std::string path = image("w.dsk", disk);
    ASSERT_EQ(iwm_load_drive(6, 1, path.c_str()), 0);
    motor_on_525(1);
    const auto fresh = random_bytes(256, 13);
    ASSERT_TRUE(find_sector_525(0, 5));
    write_field_525(data_field_525(fresh.data()));
    frames(3);
    EXPECT_EQ(file(path), disk);  // nothing written back while the motor runs
    io_rd(0xE8);
    frames(1);
    auto expected = disk;
    std::memcpy(&expected[size_t(k_dos_piece[5]) * 256], fresh.data(), 256);
    EXPECT_EQ(file(path), expected);
    // The written field reads back.
    io_rd(0xE9);
    ASSERT_TRUE(find_sector_525(0, 5));
}

TEST_F(Iwm, WriteBackKeepsTheBytesOfABadSectorAndGoesOn) {
    const auto disk = random_bytes(143360, 14);
    const std::string path = image("wb.po", disk);
    ASSERT_EQ(iwm_load_drive(6, 1, path.c_str()), 0);
    motor_on_525(1);
    const auto a = random_bytes(256, 15), b = random_bytes(256, 16), c = random_bytes(256, 17);
    ASSERT_TRUE(find_sector_525(0, 3));
    write_field_525(data_field_525(a.data()));
    // Sector 1 carries the other half of sector 3's block: the good half
    // still reaches the file, the bad one keeps the image's bytes.
    ASSERT_EQ(k_prodos_piece[1] / 2, k_prodos_piece[3] / 2);
    ASSERT_TRUE(find_sector_525(0, 1));
    write_field_525(data_field_525(b.data(), 100));  // one data nibble $AA
    step_in(0);
    ASSERT_EQ(iwm_drive525[0].quarter_track, 4);
    ASSERT_TRUE(find_sector_525(1, 9));
    write_field_525(data_field_525(c.data()));
    io_rd(0xE8);
    const std::string log = qor_test::capture_stdout([] { frames(1); });

    auto expected = disk;
    std::memcpy(&expected[size_t(k_prodos_piece[3]) * 256], a.data(), 256);
    std::memcpy(&expected[4096 + size_t(k_prodos_piece[9]) * 256], c.data(), 256);
    EXPECT_EQ(file(path), expected);
    const std::string line = "IWM: S6D1 track 0 sector 1 does not decode: the image keeps its bytes\n";
    EXPECT_EQ(log, line);
}

TEST_F(Iwm, AFailedWriteBackIsLogged) {
    const auto disk = random_bytes(143360, 25);
    const std::string path = image("fail.po", disk);
    ASSERT_EQ(iwm_load_drive(6, 1, path.c_str()), 0);
    motor_on_525(1);
    step_in(0);
    step_in(2);  // track 2: its blocks lie past the limit set below
    ASSERT_TRUE(find_sector_525(2, 4));
    write_field_525(data_field_525(random_bytes(256, 26).data()));
    // The file may not grow past 4 KB, and it has shrunk to nothing.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    io_rd(0xE8);
    const std::string log = qor_test::capture_stdout([] { frames(1); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_NE(log.find("IWM: S6D1 track 2: write-back failed (err #"), std::string::npos) << log;
    EXPECT_EQ(iwm_drive525[0].tracks[8].dirty, 0);
}

TEST_F(Iwm, BlocksThatCannotBeReadGiveNoise) {
    const std::string path = image("gone.po", random_bytes(143360, 27));
    ASSERT_EQ(iwm_load_drive(6, 1, path.c_str()), 0);
    motor_on_525(1);
    step_in(0);  // track 1, past what the open may have buffered
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    for (uint32_t c = 1000; c < 1010; c++) {
        cpu_cycles = c;
        EXPECT_EQ(io_rd(0xEC), int(cpu_cycles & 0xFF) | 0x80);
    }
    io_rd(0xED);
    for (int i = 0; i < 100; i++) write_nibble(0x96, 32);
    io_rd(0xEE);
    io_rd(0xE8);
    frames(61);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(Iwm, ALockedDiskKeepsItsFile) {
    const auto data = random_bytes(143360, 18);
    const auto bytes = two_img(1, 0x80000000u, 280, data);
    const std::string path = image("l.2mg", bytes);
    ASSERT_EQ(iwm_load_drive(6, 1, path.c_str()), 0);
    motor_on_525(1);
    ASSERT_TRUE(find_sector_525(0, 2));
    write_field_525(data_field_525(random_bytes(256, 19).data()));
    io_rd(0xE8);
    frames(61);
    EXPECT_EQ(file(path), bytes);
    EXPECT_EQ(iwm_drive525[0].tracks[0].dirty, 0);
}

TEST_F(Iwm, LoadingAnOccupiedDriveWritesTheOldDiskBack) {
    const auto disk = random_bytes(143360, 20);
    const std::string first = image("1.po", disk), second = image("2.po", disk);
    ASSERT_EQ(iwm_load_drive(6, 1, first.c_str()), 0);
    motor_on_525(1);
    const auto fresh = random_bytes(256, 21);
    ASSERT_TRUE(find_sector_525(0, 1));
    write_field_525(data_field_525(fresh.data()));
    ASSERT_EQ(iwm_load_drive(6, 1, second.c_str()), 0);  // motor still on
    auto expected = disk;
    std::memcpy(&expected[size_t(k_prodos_piece[1]) * 256], fresh.data(), 256);
    EXPECT_EQ(file(first), expected);
    // Quitting writes back whatever the motor.
    ASSERT_TRUE(find_sector_525(0, 1));
    write_field_525(data_field_525(fresh.data()));
    qor_test::capture_stdout([] { iwm_shutdown(); });
    EXPECT_EQ(file(second), expected);
}

TEST_F(Iwm, StatusRegistersAndCommandsOf35Drives) {
    ASSERT_EQ(iwm_load_drive(5, 1, image("s.po", std::vector<uint8_t>(819200)).c_str()), 0);
    io_rd(0xEA);
    select35(0);
    EXPECT_EQ(status35(1), 1);  // motor off: every line reads 1
    EXPECT_EQ(status35(3), 1);
    io_rd(0xE9);
    const int expected[16] = {0, 0, 1, 1, 0, 0, 1, -1, 0, 0, 1, 1, 1, 0, 1, 0};
    for (int reg = 0; reg < 16; reg++) {
        SCOPED_TRACE(reg);
        if (expected[reg] >= 0) {
            EXPECT_EQ(status35(reg), expected[reg]);
        }
    }
    struct Step {
        int command, reg, value;
    } steps[] = {
        {8, 4, 1}, {9, 4, 0}, {3, 6, 0}, {4, 5, 1},  // motor on, off; switched cleared; one track in
        {1, 0, 1}, {4, 5, 0}, {4, 5, 0},             // toward track 0: back to 0 and it stays
        {0, 0, 0}, {2, 0, 0},                        // a command that does nothing
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        command35(s.command);
        EXPECT_EQ(status35(s.reg), s.value);
    }
    EXPECT_EQ(iwm_drive35[0].track, 0);
    for (int i = 0; i < 85; i++) command35(4);
    EXPECT_EQ(iwm_drive35[0].track, 79);
    // The tachometer toggles with the cycle count.
    cpu_cycles = 100;
    EXPECT_EQ(status35(7), 0);
    cpu_cycles = 101;
    EXPECT_EQ(status35(7), 1);
    // The empty drive 2.
    io_rd(0xEB);
    EXPECT_EQ(status35(1), 1);
    EXPECT_EQ(status35(3), 0);
}

TEST_F(Iwm, ALocked35DiskReadsWriteProtected) {
    const auto bytes = two_img(1, 0x80000000u, 1600, std::vector<uint8_t>(819200, 0x5A));
    const std::string path = image("l35.2mg", bytes);
    ASSERT_EQ(iwm_load_drive(5, 1, path.c_str()), 0);
    io_rd(0xEA);
    io_rd(0xE9);
    EXPECT_EQ(status35(3), 0);
    data_mode();
    io_rd(0xED);
    for (int i = 0; i < 2000; i++) io_wr(0xEF, 0x96);
    io_rd(0xEE);
    command35(13);
    EXPECT_EQ(file(path), bytes);
}

TEST_F(Iwm, Side1OfA35DiskThroughTheDataRegister) {
    const auto disk = random_bytes(819200, 22);
    ASSERT_EQ(iwm_load_drive(5, 1, image("side.po", disk).c_str()), 0);
    io_rd(0xEA);
    io_rd(0xE9);
    status35(9);
    data_mode();
    iwm_track side1{};
    ASSERT_TRUE(iwm_build_35(&side1, &disk[12 * 512], 0, 1));
    for (int i = 0; i < 9601; i++)
        ASSERT_EQ(io_rd(0xEC), side1.data[2 * (i % 9600) + 1]) << i;
    iwm_track_drop(&side1);
    // Stepping to track 79 from near the end of track 0 starts at its slot 0.
    for (int i = 0; i < 9590; i++) io_rd(0xEC);
    for (int i = 0; i < 79; i++) command35(4);
    data_mode();
    iwm_track t79{};
    ASSERT_TRUE(iwm_build_35(&t79, &disk[1592 * 512], 79, 1));
    for (int i = 0; i < 100; i++) ASSERT_EQ(io_rd(0xEC), t79.data[2 * i + 1]) << i;
    iwm_track_drop(&t79);
}

TEST_F(Iwm, EjectingA35DiskWritesItsChangedSideBack) {
    const auto disk = random_bytes(819200, 23);
    const std::string path = image("e.po", disk);
    ASSERT_EQ(iwm_load_drive(5, 2, path.c_str()), 0);
    io_rd(0xEB);
    io_rd(0xE9);
    command35(4);  // track 1
    status35(8);   // side 0
    data_mode();
    // Find sector 6's address field, then write its data field in place.
    const auto fresh = random_bytes(512, 24);
    int sector = -1;
    for (int n = 0; n < 20000 && sector != 6; n++) {
        if (io_rd(0xEC) != 0xD5 || io_rd(0xEC) != 0xAA || io_rd(0xEC) != 0x96) continue;
        io_rd(0xEC);
        sector = iwm_read_table[io_rd(0xEC)];
        for (int i = 0; i < 5; i++) io_rd(0xEC);  // side, format, checksum, $DE $AA
    }
    ASSERT_EQ(sector, 6);
    uint8_t values[699], check[4];
    iwm_encode_35_sector(fresh.data(), values, check);
    io_rd(0xED);
    for (int i = 0; i < 7; i++) io_wr(0xEF, 0xFF);
    for (int v : {0xD5, 0xAA, 0xAD}) io_wr(0xEF, uint8_t(v));
    io_wr(0xEF, iwm_write_table[6]);
    for (uint8_t v : values) io_wr(0xEF, iwm_write_table[v]);
    for (int i = 3; i >= 0; i--) io_wr(0xEF, iwm_write_table[check[i]]);
    io_rd(0xEE);
    // Sector 2 damaged in the cache: its block keeps the image's bytes.
    iwm_track& side = iwm_drive35[1].tracks[2];
    const int slot = 2 * IWM_35_SECTOR_NIBBLES + 66 + 3 + 5 + 2 + 7 + 3 + 1 + 100;
    side.data[2 * slot + 1] = 0xAA;
    std::string log = qor_test::capture_stdout([] { command35(13); });  // eject, with the motor still on
    EXPECT_EQ(log, "IWM: S5D2 track 1 side 0 sector 2 does not decode: the image keeps its bytes\n");
    EXPECT_EQ(status35(1), 1);
    auto expected = disk;
    std::memcpy(&expected[size_t(iwm_first_block_35(1, 0) + 6) * 512], fresh.data(), 512);
    EXPECT_EQ(file(path), expected);
}

}  // namespace
