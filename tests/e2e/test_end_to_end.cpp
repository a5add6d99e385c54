// The real program, started under a display in a working directory of its
// own, writes its start-up log; the test stops it once the log is there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits for the child for at most `ms` milliseconds; true when it ended.
bool wait_for_exit(pid_t pid, int ms, int* status) {
    for (int waited = 0; waited <= ms; waited += 20) {
        if (::waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Starts qor in `dir` with QOR_PATH set to `qor_path` (unset when null),
// without standard input; its own output goes to stderr.txt there.
pid_t start_qor(const fs::path& dir, const char* qor_path) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (qor_path)
        setenv("QOR_PATH", qor_path, 1);
    else
        unsetenv("QOR_PATH");
    int in = ::open("/dev/null", O_RDONLY);
    int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, STDIN_FILENO);
    ::dup2(err, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execl(QOR_BINARY, QOR_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
}

}  // namespace

TEST(EndToEnd, TheProgramLogsTheHostReportInOrder) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: this test needs an X server (scripts/test runs it under xvfb-run)";

    fs::path root = fs::temp_directory_path() / ("qor_e2e_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    fs::create_directories(root / "run");
    fs::copy(fs::path(QOR_BUILD_DIR) / "data", root / "data", fs::copy_options::recursive);
    qor_test::write_file((root / "data" / "QOR01.ROM").string(), qor_test::firmware("quit_rom_rom01.bin"));
    const std::string log_path = (root / "run" / "bootlog.txt").string();
    const std::string err_path = (root / "run" / "stderr.txt").string();

    pid_t pid = start_qor(root / "run", (root / "data").c_str());
    ASSERT_GE(pid, 0);

    // Until the processor runs the firmware's quit, the program keeps
    // running: poll the log, then stop it.
    int status = 0;
    bool ended = false;
    std::string log;
    for (int waited = 0; waited < 15000 && !ended; waited += 50) {
        log = qor_test::read_text(log_path);
        if (log.find("*** EMULATOR IS RUNNING ***") != std::string::npos) break;
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(pid, SIGTERM);
        if (!wait_for_exit(pid, 2000, &status)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    log = qor_test::read_text(log_path);
    if (ended) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    }

    std::vector<std::string> lines = lines_of(log);
    const std::vector<std::string> head = {
        "Pre-initialization of QOR-DOS",
        "    - Installing keyboard : Done",
        "    - Installing mouse : Done",
        "    - Installing timer : Done",
        "",
        "Informations of this computer :",
    };
    ASSERT_GE(lines.size(), head.size() + 5) << log << "\nstderr:\n" << qor_test::read_text(err_path);
    for (size_t i = 0; i < head.size(); i++) EXPECT_EQ(lines[i], head[i]) << i;
    size_t i = head.size();
    EXPECT_EQ(lines[i].rfind("    - CPU Vendor : ", 0), 0u) << lines[i];
    EXPECT_GT(lines[i].size(), std::string("    - CPU Vendor : ").size()) << "no vendor named";
    EXPECT_EQ(lines[i + 1].rfind("    - CPU Family : ", 0), 0u) << lines[i + 1];
    EXPECT_NE(lines[i + 1], "    - CPU Family : Unknown (0)") << "no family found";
    EXPECT_EQ(lines[i + 2], "    - Operating System : Linux");
    EXPECT_EQ(lines[i + 3], "");
    EXPECT_EQ(lines[i + 4], "QOR Version 0.50");
    // The rest of the start follows in order.
    size_t at = 0;
    for (const char* step : {"    - Loading ROM image: Done", "    - ROM 01 emulation mode",
                             "Initializing emulator memory", "Initializing emulator core", "Loading startup drives",
                             "*** EMULATOR IS RUNNING ***"}) {
        size_t found = log.find(step, at);
        EXPECT_NE(found, std::string::npos) << step << "\n" << log;
        if (found != std::string::npos) at = found;
    }
    fs::remove_all(root);
}

namespace {

// Runs qor in `dir` with QOR_PATH set to `qor_path` (unset when null) and
// waits at most 15 s for it to end by itself; returns its wait status, or -1
// when it had to be killed.
int run_to_end(const fs::path& dir, const char* qor_path) {
    pid_t pid = start_qor(dir, qor_path);
    if (pid < 0) return -2;
    int status = 0;
    if (wait_for_exit(pid, 15000, &status)) return status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

}  // namespace

TEST(EndToEnd, AStartWithoutQorPathEndsWithStatus1) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: this test needs an X server (scripts/test runs it under xvfb-run)";
    fs::path dir = fs::temp_directory_path() / ("qor_e2e_nopath_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    int status = run_to_end(dir, nullptr);
    std::string log = qor_test::read_text((dir / "bootlog.txt").string());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status << "\n" << log;
    const std::string tail = "\n\nQOR_PATH environment variable not set !";
    EXPECT_TRUE(log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0) << log;
    EXPECT_EQ(log.find("QOR Version"), std::string::npos) << log;
    fs::remove_all(dir);
}

TEST(EndToEnd, AStartWithoutRomImageEndsWithStatus1) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: this test needs an X server (scripts/test runs it under xvfb-run)";
    fs::path dir = fs::temp_directory_path() / ("qor_e2e_norom_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    int status = run_to_end(dir, (dir / "data").c_str());
    std::string log = qor_test::read_text((dir / "bootlog.txt").string());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status << "\n" << log;
    EXPECT_NE(log.find("QOR Version 0.50\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    - Loading ROM image: Failed\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Initializing emulator memory"), std::string::npos) << log;
    fs::remove_all(dir);
}
