// Whole-machine runs of the real program over firmware of our own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "log_capture.h"
#include "support.h"

namespace {

// A run killed at the bound or ended by a signal leaves exited false and status -1; log is filled
// in either way.
struct run_result {
    bool exited = false;
    int status = -1;
    std::string log;
};

// Runs qor in a fresh working directory with the firmware as its ROM 01
// image; kills it when it has not ended within the bound.
run_result run_qor(const std::string& rom, int seconds) {
    namespace fs = std::filesystem;
    std::string data = qor_test::make_data_dir(qor_test::firmware(rom), 1);
    fs::path work = fs::path(data) / "work";
    fs::create_directories(work);
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit, so the copied test process runs no exit handlers and
        // flushes no inherited stdio buffers. A failed chdir or execl thus appears as a normal
        // exit with status 127, which the tests' check for 0 rejects.
        if (chdir(work.c_str()) != 0) _exit(127);
        setenv("QOR_PATH", data.c_str(), 1);
        int in = open("/dev/null", O_RDONLY);
        // Relative, so it lands in the work directory only because chdir came first.
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(QOR_BINARY, QOR_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    run_result r;
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // With WNOHANG, waitpid returns 0 while the child still runs, so the loop polls about every 20
    // ms until it ends or the deadline passes.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, and makes sure it has stopped writing before the log is
            // read.
            waitpid(pid, &wstatus, 0);
            r.log = qor_test::read_text((work / "bootlog.txt").string());
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
    r.log = qor_test::read_text((work / "bootlog.txt").string());
    return r;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class MachineRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test runs under xvfb-run)";
    }
};

}  // namespace

TEST_F(MachineRun, WdmQuitEndsInOrderWithStatusZero) {
    run_result r = run_qor("quit_rom_rom01.bin", 20);
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    // Must be the last line, so any output logged after the memory shutdown fails the test.
    EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
    EXPECT_NE(r.log.find("\n*** EMULATOR IS RUNNING ***\n"), std::string::npos);
}

TEST_F(MachineRun, VblInterruptsWakeWaitingProcessor) {
    run_result r = run_qor("vbl_quit_rom_rom01.bin", 20);
    ASSERT_TRUE(r.exited) << "the firmware never saw eight VBL interrupts\n" << r.log;
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
}
