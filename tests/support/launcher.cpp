// The real program on a private X server, driven with xdotool and seen with
// xwd.
#include "tests/support/launcher.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unordered_map>

namespace qor_test {

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// This is the least a header can be. The window's name may follow the fixed fields, so read_xwd
// finds the colour map through the header's own size field.
constexpr int k_xwd_header_bytes = 100;  // 25 big-endian 32-bit fields
constexpr int k_xwd_color_bytes = 12;    // pixel, red, green, blue, flags, pad
constexpr uint32_t k_xwd_version = 7;
constexpr uint32_t k_z_pixmap = 2;
constexpr uint32_t k_true_color = 4;
constexpr uint32_t k_direct_color = 5;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A channel of a true-colour pixel scaled to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    // For the mask 0xF800 the shift is 11 and the top value 31, so a field of 16 becomes 16 * 255
    // / 31 = 131. The mask must not be 0; read_xwd refuses such dumps first.
    int shift = std::countr_zero(mask);
    uint32_t top = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255u / top);
}

// A file that cannot be opened gives an empty string, so the log can be polled before the program
// has created it.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The process id separates tests that run in parallel, the serial number several runs within one
// process.
std::string temp_root() {
    static int serial = 0;
    return (fs::temp_directory_path() /
            ("qor_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(serial++)))
        .string();
}

// The sleep command of xdotool takes seconds: 1500 gives "1.500" and 40 gives "0.040".
std::string seconds_text(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d", ms / 1000, ms % 1000);
    return text;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Never negative, because poll would take a negative timeout as no limit. Less than one
// millisecond left already counts as passed.
int ms_left(clock_type::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    return left > 0 ? int(left) : 0;
}

// In a child: standard input from /dev/null, standard output and error to
// the given descriptors. It ends with the test, should the test itself
// crash, so no server or program is left behind.
void redirect_child(int out_fd, int err_fd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
}

// Waits for a child for at most `ms`, then kills it.
void end_child(pid_t pid, int sig, int ms) {
    // kill with 0 or -1 would signal the test's own process group or every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, sig);
    int status;
    for (int waited = 0; waited < ms; waited += 10) {
        // Not 0 means that the child was reaped or that there is no such child; either way there
        // is nothing more to wait for.
        if (::waitpid(pid, &status, WNOHANG) != 0) return;
        sleep_ms(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

}  // namespace

// The header is checked in full before `out` is touched. Only a pixel missing from the colour map
// can fail later, and then `out` is partly filled.
bool read_xwd(const std::vector<uint8_t>& dump, rgb_image* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = "not a window dump we read: " + why;
        return false;
    };
    if (dump.size() < size_t(k_xwd_header_bytes)) return fail("shorter than its header");
    uint32_t h[25];
    // The header fields are big-endian whatever the byte_order field says; that one is about the
    // pixels.
    for (int i = 0; i < 25; i++) h[i] = be32(&dump[size_t(i) * 4]);
    const uint32_t header_size = h[0], version = h[1], format = h[2], width = h[4], height = h[5],
                   byte_order = h[7], bits_per_pixel = h[11], bytes_per_line = h[12], visual = h[13],
                   red_mask = h[14], green_mask = h[15], blue_mask = h[16], ncolors = h[19];
    if (version != k_xwd_version) return fail("version " + std::to_string(version));
    if (format != k_z_pixmap) return fail("pixmap format " + std::to_string(format));
    if (bits_per_pixel != 8 && bits_per_pixel != 16 && bits_per_pixel != 24 && bits_per_pixel != 32)
        return fail(std::to_string(bits_per_pixel) + " bits per pixel");
    // The size limit also keeps the 32-bit products below in range: a row has at most 16384 * 4
    // bytes of pixels.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return fail("size " + std::to_string(width) + "x" + std::to_string(height));
    const uint32_t bytes_per_pixel = bits_per_pixel / 8;
    if (bytes_per_line < width * bytes_per_pixel) return fail("rows shorter than their pixels");
    // Counted in 64 bits so that a damaged ncolors cannot wrap past the length check. With a
    // header of 107 bytes and 256 colours the pixels start at 107 + 3072 = 3179.
    const uint64_t colors_at = header_size;
    const uint64_t pixels_at = colors_at + uint64_t(ncolors) * k_xwd_color_bytes;
    if (header_size < uint32_t(k_xwd_header_bytes) ||
        pixels_at + uint64_t(bytes_per_line) * height > dump.size())
        return fail("truncated");

    const bool true_color = visual == k_true_color || visual == k_direct_color;
    std::unordered_map<uint32_t, uint32_t> colors;
    if (true_color) {
        if (!red_mask || !green_mask || !blue_mask) return fail("a colour mask is empty");
    } else {
        for (uint32_t i = 0; i < ncolors; i++) {
            const uint8_t* c = &dump[colors_at + uint64_t(i) * k_xwd_color_bytes];
            // Each channel has 16 bits, of which the high byte is kept. The key is the entry's own
            // pixel value, not its position in the map.
            colors[be32(c)] = uint32_t(be16(c + 4) >> 8) << 16 | uint32_t(be16(c + 6) >> 8) << 8 | be16(c + 8) >> 8;
        }
    }

    out->width = int(width);
    out->height = int(height);
    out->rgb.assign(size_t(width) * height * 3, 0);
    uint8_t* dst = out->rgb.data();
    for (uint32_t y = 0; y < height; y++) {
        // Rows are bytes_per_line apart, which may be more than their pixels take up.
        const uint8_t* row = &dump[pixels_at + uint64_t(y) * bytes_per_line];
        for (uint32_t x = 0; x < width; x++, dst += 3) {
            const uint8_t* p = row + x * bytes_per_pixel;
            uint32_t pixel = 0;
            // The bytes 12 34 56 (hex) make 0x123456 when byte_order is set and 0x563412 when it
            // is 0.
            for (uint32_t b = 0; b < bytes_per_pixel; b++)
                pixel |= byte_order ? uint32_t(p[b]) << (8 * (bytes_per_pixel - 1 - b)) : uint32_t(p[b]) << (8 * b);
            if (true_color) {
                dst[0] = channel(pixel, red_mask);
                dst[1] = channel(pixel, green_mask);
                dst[2] = channel(pixel, blue_mask);
                continue;
            }
            auto c = colors.find(pixel);
            if (c == colors.end()) return fail("pixel " + std::to_string(pixel) + " not in the colour map");
            dst[0] = uint8_t(c->second >> 16);
            dst[1] = uint8_t(c->second >> 8);
            dst[2] = uint8_t(c->second);
        }
    }
    return true;
}

qor_run::qor_run() : root_(temp_root()) {
    data_dir_ = root_ + "/data";
    work_dir_ = root_ + "/work";
    std::error_code ec;
    // Process ids come round again, so a directory of the same name may be left from an earlier
    // run.
    fs::remove_all(root_, ec);
    fs::create_directories(data_dir_);
    fs::create_directories(work_dir_);
    // Overwriting lets a file from the build tree replace one of the same name from the source
    // tree.
    const auto how = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(fs::path(QOR_SOURCE_DIR) / "data", data_dir_, how);
    // The data files the build makes (the video helper's font, ...).
    if (fs::is_directory(fs::path(QOR_BUILD_DIR) / "data")) fs::copy(fs::path(QOR_BUILD_DIR) / "data", data_dir_, how);
    // Kept in env_ like a test's own settings, so set_env and unset_env can still change it before
    // start().
    env_["SDL_AUDIODRIVER"] = "dummy";
}

// The program goes before its display, and the directories last, since both processes write their
// output there.
qor_run::~qor_run() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        reap(&wstatus_, true);
    }
    stop_display();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void qor_run::add_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path path = fs::path(data_dir_) / name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void qor_run::set_env(const std::string& name, const std::string& value) { env_[name] = value; }
// The empty entry stays in the map and makes start() remove the variable, even one that is
// inherited or set by start() itself.
void qor_run::unset_env(const std::string& name) { env_[name] = std::nullopt; }

bool qor_run::start_display() {
    int fds[2];
    // Close-on-exec keeps both ends out of the programs started here; the server gets its own
    // duplicate of the write end.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string log_path = root_ + "/xvfb.txt";
    xvfb_pid_ = ::fork();
    if (xvfb_pid_ == 0) {
        // The server writes its display number to this descriptor once it
        // accepts clients; dup leaves it open across exec.
        int fd = ::dup(fds[1]);
        int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        redirect_child(log, log);
        std::string fd_text = std::to_string(fd);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        // Standard error is the log file by now, so this text reaches the test through the error
        // message below.
        std::fprintf(stderr, "cannot run Xvfb: %s\n", std::strerror(errno));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (xvfb_pid_ < 0) {
        ::close(fds[0]);
        error_ = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    std::string number;
    auto deadline = clock_type::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int left = ms_left(deadline);
        if (left == 0 || ::poll(&p, 1, left) <= 0) break;
        char c;
        // The test's own write end is closed, so a server that dies early shows up here as the end
        // of input instead of using up the 20 seconds. The text "99" and a newline gives the
        // display ":99".
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        stop_display();
        error_ = "Xvfb gave no display: " + slurp(log_path);
        return false;
    }
    display_ = ":" + number;
    return true;
}

void qor_run::stop_display(int sig) {
    // A stopped process acts on SIGTERM only once it continues, so the server is thawed before it
    // is asked to end.
    freeze_display(false);
    end_child(xvfb_pid_, sig, 2000);
    // With -1 here a second call does nothing, which the destructor relies on after a test has
    // stopped the display itself.
    xvfb_pid_ = -1;
}

bool qor_run::start() {
    if (!start_display()) return false;
    std::map<std::string, std::optional<std::string>> env = {{"QOR_PATH", data_dir_}, {"DISPLAY", display_}};
    // Applied last, so the test's settings win over QOR_PATH and DISPLAY above.
    for (const auto& [name, value] : env_) env[name] = value;
    const std::string out_path = work_dir_ + "/stdout.txt";
    pid_ = ::fork();
    if (pid_ == 0) {
        // start() reports success as soon as the fork worked. A child that cannot be set up ends
        // with status 126, or 127 when the program cannot be run, and wait_exit shows it.
        if (::chdir(work_dir_.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : env) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        redirect_child(out, out);
        if (file_size_limit_ >= 0) {
            // Only the soft limit: the test lifts it again while the program runs.
            struct rlimit limit;
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // The limit survives exec and covers stdout.txt as well. The hard limit stays, so
            // lift_file_size_limit can raise the soft one again without privileges.
            limit.rlim_cur = rlim_t(file_size_limit_);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        }
        ::execl(QOR_BINARY, QOR_BINARY, static_cast<char*>(nullptr));
        std::fprintf(stderr, "cannot run %s: %s\n", QOR_BINARY, std::strerror(errno));
        ::_exit(127);
    }
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool qor_run::lift_file_size_limit() {
    struct rlimit limit;
    // The current limits are read first because the hard limit is the value to go back to.
    bool lifted = pid_ > 0 && ::prlimit(pid_, RLIMIT_FSIZE, nullptr, &limit) == 0;
    if (lifted) {
        limit.rlim_cur = limit.rlim_max;
        lifted = ::prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr) == 0;
    }
    if (!lifted) error_ = std::string("prlimit: ") + std::strerror(errno);
    return lifted;
}

// The system hands out a child's status only once. After that reaped_ answers, and *wstatus is
// left alone, so callers pass wstatus_, where the first result was kept.
bool qor_run::reap(int* wstatus, bool block) {
    if (pid_ <= 0) return false;
    if (reaped_) return true;
    if (::waitpid(pid_, wstatus, block ? 0 : WNOHANG) == pid_) reaped_ = true;
    return reaped_;
}

// This also collects the status of a program that has ended. After that its process id may belong
// to another process, so nothing may be sent to pid_ without this check or reaped_.
bool qor_run::running() { return pid_ > 0 && !reap(&wstatus_, false); }

// Runs an X tool on the private display; its standard output in `out`. Fails
// when it ends with a status other than 0, runs past the limit or, with
// `while_qor_runs`, the program ends first.
bool qor_run::run_tool(const std::vector<std::string>& argv, std::string* out, int timeout_ms, bool while_qor_runs) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string err_path = root_ + "/tool.txt";
    pid_t tool = ::fork();
    if (tool == 0) {
        ::setenv("DISPLAY", display_.c_str(), 1);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Messages go to a file of their own, so they cannot mix with a binary dump on standard
        // output.
        redirect_child(fds[1], err);
        std::vector<char*> args;
        // execvp wants pointers to non-const characters but does not change them.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (tool < 0) {
        ::close(fds[0]);
        error_ = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    out->clear();
    std::string why;
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // Short waits let the limit and the program's state be checked while the tool is silent,
        // as during a search with --sync.
        int ready = ::poll(&p, 1, 50);
        if (ready > 0) {
            char buf[65536];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            // The output is drained while the tool runs. A 1024x768 dump at 4 bytes a pixel has
            // 3145728 bytes, more than a pipe normally holds, so waiting for the tool's end first
            // would block both sides.
            out->append(buf, size_t(n));
            continue;
        }
        if (ms_left(deadline) == 0) {
            why = "ran past " + std::to_string(timeout_ms) + " ms";
            break;
        }
        if (while_qor_runs && !running()) {
            why = "qor ended meanwhile";
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // A reason set so far means the tool may still be running, so it is killed. Both branches wait
    // for it, which leaves no zombie.
    if (!why.empty()) {
        ::kill(tool, SIGKILL);
        ::waitpid(tool, &status, 0);
    } else {
        ::waitpid(tool, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) why = "wait status " + std::to_string(status);
    }
    if (why.empty()) return true;
    // The message holds the command line, the reason and what the tool wrote to standard error.
    error_ = argv[0];
    for (size_t i = 1; i < argv.size(); i++) error_ += " " + argv[i];
    error_ += ": " + why + "\n" + slurp(err_path);
    return false;
}

bool qor_run::find_window(int timeout_ms) {
    std::string out;
    // Only a mapped window can take keys and be dumped.
    if (!run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--class", "Allegro"}, &out, timeout_ms, true))
        return false;
    // The output has one window id to a line and strtoul stops after the first. Text without a
    // number gives 0, which also stands for "no window yet" in window_.
    window_ = std::strtoul(out.c_str(), nullptr, 10);
    if (window_ == 0) {
        error_ = "xdotool named no window: " + out;
        return false;
    }
    return true;
}

// Keeps the window already known. When the program replaces its window, find_window itself must be
// called, as start_machine does.
bool qor_run::find_window_once() { return window_ != 0 || find_window(); }

// The start of an xdotool command line that puts the pointer over the window
// first; in the same connection, so the server moves it before what follows.
std::vector<std::string> qor_run::over_window(std::initializer_list<std::string> then) const {
    std::vector<std::string> argv = {"xdotool", "mousemove", "--window", std::to_string(window_),
                                     std::to_string(pointer_x_), std::to_string(pointer_y_)};
    argv.insert(argv.end(), then);
    return argv;
}

bool qor_run::move_pointer(int x, int y) {
    if (!find_window_once()) return false;
    // Stored before the tool runs, because over_window builds its command from these two members.
    pointer_x_ = x;
    pointer_y_ = y;
    std::string out;
    return run_tool(over_window({}), &out, 10000);
}

bool qor_run::move_pointer_by(int dx, int dy) {
    if (!find_window_once()) return false;
    // The stored point follows the motion, or the next key would jump back: from (100, 50), a move
    // by (-10, 5) leaves (90, 55).
    pointer_x_ += dx;
    pointer_y_ += dy;
    std::string out;
    // The "--" keeps a negative distance from being read as an option.
    return run_tool({"xdotool", "mousemove_relative", "--", std::to_string(dx), std::to_string(dy)}, &out, 10000);
}

bool qor_run::type(const std::string& text, int delay_ms) {
    if (!find_window_once()) return false;
    std::string out;
    // The limit grows with the text: five characters at 40 ms get 10000 + 5 * 60 = 10300 ms.
    return run_tool(over_window({"type", "--delay", std::to_string(delay_ms), "--", text}), &out,
                    10000 + int(text.size()) * (delay_ms + 20));
}

bool qor_run::key(const std::string& names, int hold_ms) {
    if (!find_window_once()) return false;
    std::string out;
    // Press, pause and release are one command, so the hold time does not include starting further
    // tools. The pause is added to the limit.
    return run_tool(over_window({"keydown", names, "sleep", seconds_text(hold_ms), "keyup", names}), &out,
                    10000 + hold_ms);
}

bool qor_run::click(int x, int y, int button, int hold_ms) {
    if (!find_window_once()) return false;
    pointer_x_ = x;
    pointer_y_ = y;
    std::string out;
    const std::string b = std::to_string(button);
    // over_window moves to the point just stored, so the press happens at (x, y).
    return run_tool(over_window({"mousedown", b, "sleep", seconds_text(hold_ms), "mouseup", b}), &out,
                    10000 + hold_ms);
}

bool qor_run::press_close_button() {
    if (!find_window_once()) return false;
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) {
        error_ = "cannot open display " + display_;
        return false;
    }
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(window_);
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    bool sent = XSendEvent(x, Window(window_), False, NoEventMask, &e) != 0;
    // XSendEvent only queues the request; this sends it and waits until the server has handled it,
    // before the connection closes.
    XSync(x, False);
    XCloseDisplay(x);
    if (!sent) error_ = "XSendEvent failed";
    return sent;
}

bool qor_run::screenshot(rgb_image* out) {
    if (!find_window_once()) return false;
    std::string dump;
    if (!run_tool({"xwd", "-silent", "-id", std::to_string(window_)}, &dump, 20000)) return false;
    return read_xwd(std::vector<uint8_t>(dump.begin(), dump.end()), out, &error_);
}

bool qor_run::wait_screen(const std::function<bool(const rgb_image&)>& ready, int timeout_ms, rgb_image* last) {
    // The clock starts before the search for the window, so time spent there counts against the
    // screenshots too.
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    if (!window_ && !find_window(timeout_ms)) return false;
    rgb_image shot;
    for (;;) {
        if (!screenshot(&shot)) return false;
        // Tested before the program's state and the limit, so a screen that is ready in the last
        // shot still counts, and at least one shot is tried once there is a window.
        if (ready(shot)) {
            if (last) *last = std::move(shot);
            return true;
        }
        if (!running()) {
            error_ = "qor ended before the screen was ready";
            return false;
        }
        if (ms_left(deadline) == 0) {
            error_ = "the screen was not ready within " + std::to_string(timeout_ms) + " ms";
            // At the limit the last shot is handed over as well, so a test can show what was on
            // the screen; when the program ended, `last` stays as it was.
            if (last) *last = std::move(shot);
            return false;
        }
        sleep_ms(50);
    }
}

bool qor_run::wait_dialog(int timeout_ms) {
    // The window is black until the dialog clears it; the Cancel button,
    // drawn last, has a face of another colour than the cleared screen.
    return wait_screen(
        [](const rgb_image& s) {
            // rgb_image::at does not check its arguments, so the size must cover both points read
            // below.
            if (s.width < 640 || s.height < 480) return false;
            uint32_t cleared = s.at(2, 2);
            return cleared != 0 && s.at(540, 444) != cleared;
        },
        timeout_ms);
}

bool qor_run::dialog_ok(int timeout_ms) { return wait_dialog(timeout_ms) && key("o"); }

bool qor_run::start_machine(int timeout_ms) {
    // The first step that fails ends the chain and leaves its reason in error_. The line breaks
    // around the text make it match a whole line of the log.
    return start() && dialog_ok(timeout_ms) && wait_for_log("\n*** EMULATOR IS RUNNING ***\n", timeout_ms) &&
           find_window(timeout_ms);
}

bool qor_run::wait_for_log(const std::string& text, int timeout_ms) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Asked before the log is read: if the program writes the text and ends between the two
        // steps, the text is still found. In the other order it could be missed.
        bool alive = running();
        if (log().find(text) != std::string::npos) return true;
        if (!alive) {
            error_ = "qor ended before its log held \"" + text + "\"";
            return false;
        }
        if (ms_left(deadline) == 0) {
            error_ = "the log did not hold \"" + text + "\" within " + std::to_string(timeout_ms) + " ms";
            return false;
        }
        sleep_ms(20);
    }
}

void qor_run::send_signal(int sig) {
    // running() reaps a program that has ended, so the signal cannot reach another process that
    // was given its id.
    if (running()) ::kill(pid_, sig);
}

void qor_run::freeze_display(bool frozen) {
    // Nothing is sent when the state would not change, so stop_display can ask for a thaw every
    // time.
    if (xvfb_pid_ <= 0 || frozen == display_frozen_) return;
    ::kill(xvfb_pid_, frozen ? SIGSTOP : SIGCONT);
    display_frozen_ = frozen;
}

qor_exit qor_run::wait_exit(int timeout_ms) {
    qor_exit end;
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        if (ms_left(deadline) == 0) {
            ::kill(pid_, SIGKILL);
            // Blocks until the killed program is gone, so the log read below is final. The status
            // fields keep their defaults, and only timed_out tells what happened.
            reap(&wstatus_, true);
            end.timed_out = true;
            break;
        }
        sleep_ms(20);
    }
    // For a program that was never started reaped_ is false and the defaults stay. A normal end
    // with status 3 gives exited, 3 and signal 0; an end by SIGKILL gives not exited, -1 and 9.
    if (!end.timed_out && reaped_) {
        end.exited = WIFEXITED(wstatus_);
        end.status = end.exited ? WEXITSTATUS(wstatus_) : -1;
        end.signal = WIFSIGNALED(wstatus_) ? WTERMSIG(wstatus_) : 0;
    }
    end.log = log();
    return end;
}

std::string qor_run::log() const { return slurp(work_dir_ + "/bootlog.txt"); }
std::string qor_run::output() const { return slurp(work_dir_ + "/stdout.txt"); }

}  // namespace qor_test
