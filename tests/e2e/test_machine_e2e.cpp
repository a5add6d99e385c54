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

#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

struct run_result {
    bool exited = false;
    int status = -1;
    std::string log;
};

struct running_qor {
    pid_t pid;
    std::filesystem::path work;
};

// Starts qor in a fresh working directory with the firmware as its ROM 01
// image.
running_qor start_qor(const std::string& rom) {
    namespace fs = std::filesystem;
    std::string data = qor_test::make_data_dir(qor_test::firmware(rom), 1);
    fs::path work = fs::path(data) / "work";
    fs::create_directories(work);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(work.c_str()) != 0) _exit(127);
        setenv("QOR_PATH", data.c_str(), 1);
        int in = open("/dev/null", O_RDONLY);
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(QOR_BINARY, QOR_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    return {pid, work};
}

std::string log_of(const running_qor& q) { return qor_test::read_text((q.work / "bootlog.txt").string()); }

// Waits until the log holds the text; false after the bound.
bool wait_for_log(const running_qor& q, const std::string& text, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (log_of(q).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Waits for the program's end; kills it when it has not ended within the bound.
run_result finish(const running_qor& q, int seconds) {
    run_result r;
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(q.pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(q.pid, SIGKILL);
            waitpid(q.pid, &wstatus, 0);
            r.log = log_of(q);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
    r.log = log_of(q);
    return r;
}

run_result run_qor(const std::string& rom, int seconds) { return finish(start_qor(rom), seconds); }

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class MachineRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test runs under xvfb-run)";
    }
};

}  // namespace

TEST_F(MachineRun, WdmQuitEndsInOrderWithStatusZero) {
    run_result r = run_qor("quit_rom_rom01.bin", 20);
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
    EXPECT_NE(r.log.find("\n*** EMULATOR IS RUNNING ***\n"), std::string::npos);
}

TEST_F(MachineRun, VblInterruptsWakeWaitingProcessor) {
    run_result r = run_qor("vbl_quit_rom_rom01.bin", 20);
    ASSERT_TRUE(r.exited) << "the firmware never saw eight VBL interrupts\n" << r.log;
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
}

// A quit from outside runs the same orderly shut-down as the quit trap.
TEST_F(MachineRun, TermSignalShutsDownInOrder) {
    for (int sig : {SIGTERM, SIGINT}) {
        running_qor q = start_qor("spin_rom_rom01.bin");
        ASSERT_TRUE(wait_for_log(q, "\n*** EMULATOR IS RUNNING ***\n", 20)) << log_of(q);
        kill(q.pid, sig);
        run_result r = finish(q, 20);
        ASSERT_TRUE(r.exited) << "signal " << sig << "\n" << r.log;
        EXPECT_EQ(r.status, 0) << "signal " << sig;
        EXPECT_NE(r.log.find("\nShutting down SmartPort emulation\n"), std::string::npos) << r.log;
        EXPECT_TRUE(ends_with(r.log, "\nShutting down emulator memory\n")) << r.log;
    }
}
