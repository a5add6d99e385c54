// Keys typed into the real window reach the emulated machine's keyboard
// registers, and the quit and reset hot keys act, on an X server of the
// test's own.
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

bool wait_for_exit(pid_t pid, int ms, int* status) {
    for (int waited = 0; waited <= ms; waited += 20) {
        if (::waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void stop(pid_t pid) {
    int status;
    ::kill(pid, SIGTERM);
    if (!wait_for_exit(pid, 2000, &status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
            const fs::path& dir, const std::string& out) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(in, STDIN_FILENO);
    ::dup2(o, STDOUT_FILENO);
    ::dup2(o, STDERR_FILENO);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// qor on a private X server, with a data directory holding the ROM and the
// keyboard maps.
class window_session {
public:
    explicit window_session(const std::string& rom) {
        root_ = fs::temp_directory_path() / ("qor_keys_" + std::to_string(::getpid()) + "_" + rom);
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        fs::create_directories(root_ / "run");
        qor_test::write_file((root_ / "data" / "QOR01.ROM").string(), qor_test::firmware(rom + "_rom01.bin"));
        qor_test::copy_keymaps((root_ / "data").string());

        int fds[2];
        if (::pipe(fds) != 0) return;
        xvfb_ = ::fork();
        if (xvfb_ == 0) {
            ::close(fds[0]);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buf[32] = {};
        ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
        ::close(fds[0]);
        if (n <= 0) return;
        display_.assign(1, ':');
        for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; i++) display_.push_back(buf[i]);
        qor_ = spawn({QOR_BINARY},
                     {{"DISPLAY", display_}, {"QOR_PATH", (root_ / "data").string()}, {"SDL_AUDIODRIVER", "dummy"}},
                     root_ / "run", (root_ / "run" / "stderr.txt").string());
    }
    ~window_session() {
        if (qor_ > 0 && !ended_) stop(qor_);
        if (xvfb_ > 0) stop(xvfb_);
        fs::remove_all(root_);
    }

    std::string log() const { return qor_test::read_text((root_ / "run" / "bootlog.txt").string()); }

    // Until the machine runs; false when it ended first or took too long.
    bool wait_running() {
        for (int waited = 0; waited < 15000; waited += 50) {
            if (log().find("*** EMULATOR IS RUNNING ***") != std::string::npos) return true;
            if (::waitpid(qor_, &status_, WNOHANG) == qor_) {
                ended_ = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // xdotool on the test's display; the pointer over the window first, as
    // without a window manager the keyboard focus follows it.
    int xdotool(const std::vector<std::string>& args) {
        if (window_.empty()) {
            const std::string id_file = (root_ / "window.txt").string();
            run({"xdotool", "search", "--sync", "--class", "Allegro"}, id_file);
            window_ = qor_test::read_text(id_file);
            window_ = window_.substr(0, window_.find('\n'));
            run({"xdotool", "mousemove", "--window", window_, "100", "100"}, "/dev/null");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::vector<std::string> full = {"xdotool"};
        full.insert(full.end(), args.begin(), args.end());
        return run(full, "/dev/null");
    }

    // The exit status once qor has ended by itself within `ms`, else -1.
    int wait_exit(int ms) {
        if (ended_) return status_;
        if (!wait_for_exit(qor_, ms, &status_)) return -1;
        ended_ = true;
        return status_;
    }

    bool started() const { return qor_ > 0; }

private:
    int run(const std::vector<std::string>& args, const std::string& out) {
        pid_t pid = spawn(args, {{"DISPLAY", display_}}, root_, out);
        int status = 0;
        if (!wait_for_exit(pid, 10000, &status)) {
            stop(pid);
            return -1;
        }
        return status;
    }

    fs::path root_;
    std::string display_;
    std::string window_;
    pid_t xvfb_ = -1, qor_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

bool tools_present() {
    return std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0;
}

TEST(KeyboardEndToEnd, TypedKeysReachTheKeyboardAndModifierRegisters) {
    if (!tools_present()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup.sh installs them)";
    window_session s("keys_rom");
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_running()) << s.log();
    EXPECT_EQ(s.xdotool({"type", "--delay", "80", "aB1"}), 0);
    EXPECT_EQ(s.xdotool({"key", "--delay", "80", "ctrl+c", "alt+q", "Return"}), 0);
    const int status = s.wait_exit(15000);
    ASSERT_NE(status, -1) << "the firmware did not see the six keys:\n" << s.log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(KeyboardEndToEnd, ControlEndQuitsASpinningMachineInOrder) {
    if (!tools_present()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup.sh installs them)";
    window_session s("spin_rom");
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_running()) << s.log();
    EXPECT_EQ(s.xdotool({"key", "ctrl+End"}), 0);
    const int status = s.wait_exit(15000);
    ASSERT_NE(status, -1) << s.log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = s.log();
    size_t at = log.find("*** EMULATOR IS RUNNING ***");
    for (const char* step : {"Shutting down SmartPort emulation", "Shutting down ADB subsystem",
                             "    - Destroying Allegro message queue", "Shutting down emulator memory"}) {
        size_t found = log.find(step, at);
        EXPECT_NE(found, std::string::npos) << step << "\n" << log;
        if (found != std::string::npos) at = found;
    }
}

TEST(KeyboardEndToEnd, AltHomeResetsTheMachine) {
    if (!tools_present()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup.sh installs them)";
    window_session s("reset_count_rom");
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_running()) << s.log();
    EXPECT_EQ(s.xdotool({"key", "Home"}), 0);
    EXPECT_EQ(s.wait_exit(500), -1) << "Home alone resets nothing";
    EXPECT_EQ(s.xdotool({"key", "alt+Home"}), 0);
    const int status = s.wait_exit(15000);
    ASSERT_NE(status, -1) << "no second reset seen:\n" << s.log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
