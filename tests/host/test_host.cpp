// Host services: data-file names, the clock, the start-up log, the core's
// argument list and the host report.
#include <gtest/gtest.h>

#include <allegro.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/report.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

// Sets or clears QOR_PATH for one test and puts the old value back.
struct qor_path_env {
    // The old value is copied before setenv can invalidate the pointer from getenv. Passing null
    // removes the variable for the life of the object.
    explicit qor_path_env(const char* value) {
        if (const char* old = std::getenv("QOR_PATH")) saved = old, had = true;
        if (value)
            setenv("QOR_PATH", value, 1);
        else
            unsetenv("QOR_PATH");
    }
    // Runs at the end of the test's scope, also when a fatal assertion returns early, so one
    // test's path does not leak into the next.
    ~qor_path_env() {
        if (had)
            setenv("QOR_PATH", saved.c_str(), 1);
        else
            unsetenv("QOR_PATH");
    }
    std::string saved;
    bool had = false;
};

// Runs host_data_path in a child whose standard output is a file; returns
// the exit status of the child and what it logged.
void expect_data_path_exit(const char* name, const std::string& want_log) {
    std::string path = qor_test::temp_path("path.txt");
    // EXPECT_EXIT runs this in a child process, so neither the redirected output nor the exit
    // reaches the test program. If host_data_path returns, the child leaves with 0, which does not
    // match the expected 1.
    auto run = [&] {
        qor_test::stdout_to_file to(path);
        host_data_path(name);
        ::_exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "");
    EXPECT_EQ(qor_test::read_text(path), want_log);
    std::filesystem::remove(path);
}

// Copies the texts out of the global host_argv, which the next host_build_args fills again.
std::vector<std::string> args_of(int argc) {
    std::vector<std::string> got;
    for (int i = 0; i < argc; i++) got.push_back(host_argv[i]);
    return got;
}

}  // namespace

TEST(HostDataPath, JoinsWithASlashUnderQorPath) {
    qor_path_env env("/data/qor");
    EXPECT_STREQ(host_data_path("VAZODE/CONFIG.INI"), "/data/qor/VAZODE/CONFIG.INI");
    EXPECT_STREQ(host_data_path("QOR01.ROM"), "/data/qor/QOR01.ROM");
    // An empty name gives the folder itself, with the slash still added.
    EXPECT_STREQ(host_data_path(""), "/data/qor/");
}

TEST(HostDataPath, NamesBeginningWithDotOrSlashStayAsTheyAre) {
    // QOR_PATH is unset on purpose. Names that begin with '.' or '/' must be returned without
    // looking at it, since a missing variable ends the process for other names.
    qor_path_env env(nullptr);
    EXPECT_STREQ(host_data_path("./local/QOR01.ROM"), "./local/QOR01.ROM");
    EXPECT_STREQ(host_data_path("../up.ROM"), "../up.ROM");
    EXPECT_STREQ(host_data_path("/abs/QOR03.ROM"), "/abs/QOR03.ROM");
}

TEST(HostDataPath, OneBufferServesEveryCall) {
    qor_path_env env("/d");
    char* first = host_data_path("a");
    char* second = host_data_path("b");
    // The result lies in one shared buffer, so a caller that needs two paths at a time has to copy
    // the first. After the second call both pointers read "/d/b".
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "/d/b");
}

TEST(HostDataPath, TheLongestPathThatFitsIsWhole) {
    // 1024 characters of buffer: 1023 of path and the terminator.
    std::string root = "/" + std::string(1023 - 1 - 1 - 4, 'r');
    // The root has 1 + 1017 = 1018 characters. With the joining slash and the four of "ROMS" that
    // makes 1023.
    qor_path_env env(root.c_str());
    std::string got = host_data_path("ROMS");
    EXPECT_EQ(got.size(), 1023u);
    EXPECT_EQ(got, root + "/ROMS");
}

TEST(HostDataPathDeathTest, MissingQorPathEndsTheStart) {
    qor_path_env env(nullptr);
    expect_data_path_exit("VAZODE/CONFIG.INI", "\n\nQOR_PATH environment variable not set !");
}

TEST(HostDataPathDeathTest, AQorPathTooLongForTheBufferEndsTheStart) {
    // The first length is the smallest that fails: 1019 + 1 + 4 = 1024 characters, one more than
    // fits. The other two are roots that fill or exceed the buffer by themselves.
    for (size_t root_len : {size_t(1023 - 4), size_t(1023), size_t(5000)}) {
        SCOPED_TRACE(root_len);
        std::string root = "/" + std::string(root_len - 1, 'r');
        qor_path_env env(root.c_str());
        std::string name = "ROMS";
        size_t need = root_len + 1 + name.size();
        expect_data_path_exit(name.c_str(), "\n\nQOR_PATH environment variable too long: \"ROMS\" under it needs " +
                                                 std::to_string(need) + " characters, at most 1023 !");
    }
}

TEST(HostDataPathDeathTest, AnAbsoluteNameTooLongForTheBufferEndsTheStart) {
    std::string name = "/" + std::string(1100, 'n');
    std::string path = qor_test::temp_path("path.txt");
    auto run = [&] {
        qor_test::stdout_to_file to(path);
        host_data_path(name.c_str());
        ::_exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "");
    // rfind with position 0 tests for a prefix, so the message may go on after this text.
    // expect_data_path_exit compares the whole log and would not allow that.
    EXPECT_EQ(qor_test::read_text(path).rfind("\n\nData file name too long (1101 characters, at most 1023)", 0), 0u);
    std::filesystem::remove(path);
}

TEST(HostTime, ReadingsNeverGoBackAndStartNearZero) {
    int a = host_time_ms();
    int b = host_time_ms();
    EXPECT_GE(a, 0);
    EXPECT_GE(b, a);
    // Counted from the first reading, not from the machine's boot.
    EXPECT_LT(b, 24 * 3600 * 1000);
}

TEST(HostLogDeathTest, TheLogTakesCStreamAndCoutUnbuffered) {
    std::string path = qor_test::temp_path("bootlog.txt");
    auto run = [&] {
        // Status 2 marks a log that did not open, so this is not mistaken for missing text.
        if (host_open_log(path.c_str()) != 0) ::_exit(2);
        // The writes alternate between the C stream and cout, so the file shows that both arrive
        // there and in the order they were made.
        std::printf("from printf ");
        std::cout << "from cout ";
        std::printf("%s\n", "again");
        // Leaving without any flush: only unbuffered text reaches the file.
        ::_exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(qor_test::read_text(path), "from printf from cout again\n");
    std::filesystem::remove(path);
}

TEST(HostLogDeathTest, ALogThatCannotBeOpenedLeavesTheStandardOutput) {
    std::string dir = qor_test::temp_path("logdir");
    std::string path = qor_test::temp_path("stdout.txt");
    std::filesystem::create_directories(dir);
    auto run = [&] {
        qor_test::stdout_to_file to(path);
        // A directory stands where the log would be.
        if (host_open_log(dir.c_str()) == 0) ::_exit(2);
        std::printf("still here\n");
        // Here the output is still an ordinary buffered stream, and _exit does not write stdio
        // buffers out. Without this flush the line would be lost whatever host_open_log did.
        std::fflush(stdout);
        ::_exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(qor_test::read_text(path), "still here\n");
    std::filesystem::remove_all(dir);
    std::filesystem::remove(path);
}

// The end of the quit chain: exit() with status 0 and the exit handlers;
// once the display is lost, status 1 without them (the graphics library's
// would talk to the lost display), the log written out all the same.
TEST(HostExitDeathTest, StatusZeroWithTheExitHandlersOrOneWithoutThemOnceTheDisplayIsLost) {
    const std::string path = qor_test::temp_path("exit.txt");
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost);
        auto run = [&] {
            qor_test::stdout_to_file to(path);
            // Full buffering holds the text back until something flushes it. With the display
            // lost, "last line" in the file therefore shows that host_exit flushed the stream
            // itself.
            std::setvbuf(stdout, nullptr, _IOFBF, 4096);
            // The handler leaves a trace in the same file, so its presence or absence tells which
            // way out was taken.
            std::atexit([] { std::printf("exit handler\n"); });
            std::printf("last line\n");
            if (lost) host_set_display_lost();
            host_exit();
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(lost ? 1 : 0), "");
        EXPECT_EQ(qor_test::read_text(path), lost ? "last line\n" : "last line\nexit handler\n");
    }
    std::filesystem::remove(path);
}

TEST(HostArgs, SoundOnFourMegabytesNoDrives) {
    // Null rows are empty drives and give no argument. Sound has an option only for being off, so
    // the list is just the program name and the memory.
    const char* rows[HOST_DRIVE_ROWS] = {};
    int argc = host_build_args(1, 4, rows);
    EXPECT_EQ(args_of(argc), (std::vector<std::string>{"qor", "-ram", "4"}));
}

TEST(HostArgs, SoundOffAndOnlyTheLastRow) {
    const char* rows[HOST_DRIVE_ROWS] = {};
    // An empty string counts as no drive, just like null.
    for (auto& r : rows) r = "";
    rows[14] = "/disks/hd.2mg";
    int argc = host_build_args(0, 2, rows);
    EXPECT_EQ(args_of(argc), (std::vector<std::string>{"qor", "-nosound", "-ram", "2", "-smpt10", "/disks/hd.2mg"}));
}

TEST(HostArgs, EveryRowGivesItsOptionInRowOrder) {
    std::vector<std::string> paths;
    const char* rows[HOST_DRIVE_ROWS];
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) paths.push_back("disk" + std::to_string(r));
    // A second loop, because the pointers may only be taken once the vector has stopped growing.
    // When it moves its strings, a short one takes its characters along and an earlier c_str()
    // would dangle.
    for (int r = 0; r < HOST_DRIVE_ROWS; r++) rows[r] = paths[size_t(r)].c_str();
    int argc = host_build_args(0, 8, rows);
    std::vector<std::string> want = {"qor", "-nosound", "-ram", "8", "-s5d1", "disk0", "-s5d2", "disk1",
                                     "-s6d1", "disk2", "-s6d2", "disk3"};
    for (int u = 0; u <= 10; u++) {
        want.push_back("-smpt" + std::to_string(u));
        want.push_back("disk" + std::to_string(u + 4));
    }
    // Four arguments for the name, the sound and the memory, then an option and a path for each of
    // the 15 rows: 4 + 2 * 15 = 34.
    EXPECT_EQ(argc, 34);
    EXPECT_EQ(args_of(argc), want);
}

TEST(HostArgs, APathArrivesWholeOrNotAtAll) {
    struct path_case {
        size_t length;
        bool taken;
    };
    for (auto c : {path_case{80, true}, path_case{HOST_ARG_LEN, true}, path_case{HOST_ARG_LEN + 1, false}}) {
        SCOPED_TRACE(c.length);
        // The slash and ".2mg" take five characters, so the path comes out at exactly the wanted
        // length, and a path cut at its end would lose its extension.
        std::string path = "/" + std::string(c.length - 5, 'p') + ".2mg";
        ASSERT_EQ(path.size(), c.length);
        const char* rows[HOST_DRIVE_ROWS] = {};
        rows[1] = path.c_str();
        rows[4] = "/hd.po";
        int argc = 0;
        std::string log = qor_test::capture_stdout([&] { argc = host_build_args(1, 3, rows); });
        if (c.taken) {
            EXPECT_EQ(args_of(argc), (std::vector<std::string>{"qor", "-ram", "3", "-s5d2", path, "-smpt0", "/hd.po"}));
            EXPECT_EQ(log, "");
        } else {
            // A refused path takes its option with it, since a lone "-s5d2" would swallow the next
            // argument as its path. The rows after it still arrive.
            EXPECT_EQ(args_of(argc), (std::vector<std::string>{"qor", "-ram", "3", "-smpt0", "/hd.po"}));
            EXPECT_EQ(log, "    - Drive row 1: path of 1024 characters refused (at most 1023)\n");
        }
    }
}

TEST(HostArgs, AllSixtyFourPointersAreSet) {
    const char* rows[HOST_DRIVE_ROWS] = {};
    host_build_args(1, 2, rows);
    // The pointers beyond argc are set too, each to its own text slot, so no entry is left null or
    // stale.
    for (int i = 0; i < HOST_ARG_SLOTS; i++) EXPECT_EQ(host_argv[i], host_arg_text[i]) << i;
}

TEST(HostReport, CpuFamilyTexts) {
    EXPECT_STREQ(host_cpu_family_text(3, 0), "80386. Warning : QOR-DOS may be very slow on your computer !");
    EXPECT_STREQ(host_cpu_family_text(4, 1), "80486. Warning : QOR-DOS may be slow on your computer !");
    // The MMX flag matters for family 5 alone. A family without a name of its own is shown by
    // number.
    EXPECT_STREQ(host_cpu_family_text(5, 0), "Pentium ");
    EXPECT_STREQ(host_cpu_family_text(5, 1), "Pentium MMX");
    EXPECT_STREQ(host_cpu_family_text(6, 1), "PentiumPro or Pentium-II");
    EXPECT_STREQ(host_cpu_family_text(25, 1), "Unknown (25)");
    EXPECT_STREQ(host_cpu_family_text(0, 0), "Unknown (0)");
}

TEST(HostReport, OperatingSystemsByName) {
    EXPECT_STREQ(host_os_text(OSTYPE_LINUX), "Linux");
    EXPECT_STREQ(host_os_text(OSTYPE_FREEBSD), "FreeBSD");
    EXPECT_STREQ(host_os_text(OSTYPE_DARWIN), "Darwin");
    EXPECT_STREQ(host_os_text(OSTYPE_UNIX), "Unix");
    EXPECT_STREQ(host_os_text(OSTYPE_WIN98), "Windows 9X");
    EXPECT_STREQ(host_os_text(OSTYPE_DOSEMU), "Linux DOSEMU");
    EXPECT_STREQ(host_os_text(0), "Unknown (0)");
    EXPECT_STREQ(host_os_text(12345), "Unknown (12345)");
}

TEST(HostReport, CpuinfoOfTheFirstProcessor) {
    // The second processor differs in each field and does have mmx. If the parser ran on past the
    // blank line, all three results would be wrong.
    const char* text =
        "processor\t: 0\n"
        "vendor_id\t: GenuineIntel\n"
        "cpu family\t: 6\n"
        "model name\t: Some CPU\n"
        "flags\t\t: fpu vme mmxext sse\n"
        "\n"
        "processor\t: 1\n"
        "vendor_id\t: Other\n"
        "cpu family\t: 25\n"
        "flags\t\t: fpu mmx\n";
    char vendor[64] = "";
    int family = 0, mmx = 0;
    host_parse_cpuinfo(text, vendor, sizeof vendor, &family, &mmx);
    EXPECT_STREQ(vendor, "GenuineIntel");
    EXPECT_EQ(family, 6);
    EXPECT_EQ(mmx, 0);  // "mmxext" is another flag

    // Blanks in place of tabs before the colon, and a last line without a line end: both must
    // still be read.
    host_parse_cpuinfo("vendor_id : AuthenticAMD\ncpu family : 25\nflags : fpu mmx sse2", vendor, sizeof vendor,
                       &family, &mmx);
    EXPECT_STREQ(vendor, "AuthenticAMD");
    EXPECT_EQ(family, 25);
    EXPECT_EQ(mmx, 1);
}

TEST(HostReport, CpuinfoWithoutTheFieldsLeavesThem) {
    // The parser writes only the fields it finds, so a caller has to give its variables their
    // fallback values first.
    char vendor[8] = "keep";
    int family = 4, mmx = 0;
    host_parse_cpuinfo("processor : 0\nBogoMIPS : 50.00\nFeatures : fp asimd\n", vendor, sizeof vendor, &family,
                       &mmx);
    EXPECT_STREQ(vendor, "keep");
    EXPECT_EQ(family, 4);
    EXPECT_EQ(mmx, 0);
    // A long vendor is cut to the caller's buffer.
    host_parse_cpuinfo("vendor_id : AVeryLongVendorName\n", vendor, sizeof vendor, &family, &mmx);
    // The buffer has 8 bytes: seven characters and the terminator.
    EXPECT_STREQ(vendor, "AVeryLo");
}

TEST(HostReport, NamesTheHostsOwnProcessor) {
    std::string cpuinfo = qor_test::read_text("/proc/cpuinfo");
    char vendor[64] = "";
    int family = 0, mmx = 0;
    host_parse_cpuinfo(cpuinfo.c_str(), vendor, sizeof vendor, &family, &mmx);
    // Without an x86 vendor and family in the file there is nothing to compare the report with, so
    // the test is skipped there and does not fail.
    if (!vendor[0] || family == 0) GTEST_SKIP() << "/proc/cpuinfo names no x86 vendor and family here";
    std::string report = qor_test::capture_stdout(host_report_system);
    check_cpu();
    // check_cpu fills Allegro's cpu_vendor and cpu_family. The report is expected to prefer those
    // and to fall back on /proc/cpuinfo where Allegro found nothing.
    std::string want_vendor = cpu_vendor[0] ? cpu_vendor : vendor;
    int want_family = cpu_family ? cpu_family : family;
    EXPECT_EQ(report.rfind("Informations of this computer :\n", 0), 0u) << report;
    EXPECT_NE(report.find("\n    - CPU Vendor : " + want_vendor + "\n"), std::string::npos) << report;
    // Only the Pentium line depends on MMX.
    std::string family_text = host_cpu_family_text(want_family, 0);
    if (want_family == 5) family_text = "Pentium ";
    // Searched without a line end after it, so that "Pentium " also matches "Pentium MMX".
    EXPECT_NE(report.find("\n    - CPU Family : " + family_text), std::string::npos) << report;
    EXPECT_EQ(report.substr(report.size() - 2), "\n\n");
}
