// The real program for the end-to-end tests: started in a data directory and
// a working directory of the test's own, on an X server of its own, so tests
// that run in parallel never share keys, pointer or screenshots.
//
//   qor_test::qor_run q;
//   q.add_file("QOR01.ROM", qor_test::firmware("spin_rom_rom01.bin"));
//   ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
//   q.type("PR#6\n");
//   qor_test::rgb_image shot;
//   ASSERT_TRUE(q.screenshot(&shot)) << q.error();
//   qor_test::qor_exit end = q.wait_exit(20000);
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor_test {

// A screenshot as 8-bit R, G, B triples, row after row.
struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    // 0xRRGGBB of the pixel at (x, y).
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// Decodes an X window dump (what `xwd` writes): Z pixmaps of 8, 16, 24 or 32
// bits per pixel, true/direct colour through the masks, pseudo/static colour
// and grey through the colour map. False, with the reason in `error`, on
// anything else or a truncated dump.
bool read_xwd(const std::vector<uint8_t>& dump, rgb_image* out, std::string* error);

// How the program ended.
struct qor_exit {
    bool exited = false;     // ended by itself (its status is in `status`)
    int status = -1;         // exit status when `exited`
    int signal = 0;          // the signal that ended it, when one did
    bool timed_out = false;  // still running at the limit: it was killed
    std::string log;         // bootlog.txt
};

class qor_run {
public:
    // Makes the test's directories: the data directory holds a copy of the
    // shipped data/ tree and of the build tree's data/ (built data files).
    qor_run();
    // Kills the program and the X server if they still run; removes the
    // directories.
    ~qor_run();
    qor_run(const qor_run&) = delete;
    qor_run& operator=(const qor_run&) = delete;

    // Before start(). A file under the data directory ("QOR01.ROM",
    // "VAZODE/DEFAULT.VDK"), its folders made as needed.
    void add_file(const std::string& name, const std::vector<uint8_t>& bytes);
    // The program's environment on top of the test's own: QOR_PATH is the
    // data directory, DISPLAY the private server, SDL_AUDIODRIVER "dummy";
    // these override any of them.
    void set_env(const std::string& name, const std::string& value);
    void unset_env(const std::string& name);
    // Before start(). Every file the program writes (its log too) ends at
    // `bytes`, as on a full disk: a write past it fails with EFBIG, since
    // the program ignores SIGXFSZ (a program that did not would be killed).
    void limit_file_size(long bytes) { file_size_limit_ = bytes; }
    // While it runs: the disk has room again. False, with the reason in
    // error(), when the limit could not be lifted.
    bool lift_file_size_limit();

    const std::string& data_dir() const { return data_dir_; }
    const std::string& work_dir() const { return work_dir_; }  // the program's current directory
    const std::string& display() const { return display_; }    // ":N" once started

    // Starts the X server and then qor in the working directory, without
    // standard input; its own output goes to output() (stdout.txt).
    bool start();
    pid_t pid() const { return pid_; }
    bool running();

    // The program's window (`xdotool search --sync --class Allegro`); false
    // when it did not appear within the limit or the program ended first.
    bool find_window(int timeout_ms = 20000);
    unsigned long window() const { return window_; }

    // Keys go to the window under the pointer (there is no window manager),
    // so each of these first moves the pointer over the window, to the last
    // point given to move_pointer or click (the top left corner at first).
    bool move_pointer(int x, int y);
    // Moves the pointer by (dx, dy) from where it is, in one motion
    // (`xdotool mousemove_relative`); the point for the next keys follows.
    bool move_pointer_by(int dx, int dy);
    bool type(const std::string& text, int delay_ms = 40);
    // X key names joined by '+' ("Return", "F12", "ctrl+alt+Delete"); held
    // for `hold_ms`, as the machine samples its keys once a frame.
    bool key(const std::string& names, int hold_ms = 100);
    // The button is held for `hold_ms`: Allegro polls the buttons and misses
    // a quick click.
    bool click(int x, int y, int button = 1, int hold_ms = 120);
    // What a window manager sends for the window's close button
    // (WM_DELETE_WINDOW).
    bool press_close_button();
    // `xwd -id` of the window.
    bool screenshot(rgb_image* out);
    // Screenshots until `ready` holds for one (kept in `last` when given);
    // false when the limit passes or the program ends first.
    bool wait_screen(const std::function<bool(const rgb_image&)>& ready, int timeout_ms = 20000,
                     rgb_image* last = nullptr);

    // Every start shows the configuration dialog: this waits until it is
    // drawn (its screen cleared, its last button, Cancel, on it).
    bool wait_dialog(int timeout_ms = 20000);
    // Waits for the dialog, then presses "o" (Ok): the machine starts with
    // the choices of the default parameter file the test wrote.
    bool dialog_ok(int timeout_ms = 20000);
    // The usual start of a test of the running machine: start(), dialog_ok(),
    // the log's "*** EMULATOR IS RUNNING ***", then find_window() for the
    // machine's window, which replaces the dialog's. Each step has the limit.
    bool start_machine(int timeout_ms = 20000);

    // True once the log holds `text`; false when the limit passes or the
    // program ends without it.
    bool wait_for_log(const std::string& text, int timeout_ms = 20000);
    // Sends a signal to the program.
    void send_signal(int sig);
    // Ends the X server with `sig` (SIGTERM: the server shuts down; SIGKILL:
    // it is gone at once). Under the running program, this is a display
    // that goes away: the program's connection breaks.
    void stop_display(int sig = SIGTERM);
    // Stops or continues the X server: the program, once it waits for an
    // answer of the server, waits until it continues.
    void freeze_display(bool frozen);
    // Waits for the program's end; kills it at the limit.
    qor_exit wait_exit(int timeout_ms = 20000);

    std::string log() const;     // bootlog.txt so far
    std::string output() const;  // what the program wrote to stdout/stderr
    const std::string& error() const { return error_; }

private:
    bool start_display();
    bool run_tool(const std::vector<std::string>& argv, std::string* out, int timeout_ms, bool while_qor_runs = false);
    bool find_window_once();
    std::vector<std::string> over_window(std::initializer_list<std::string> then) const;
    bool reap(int* wstatus, bool block);

    std::string root_, data_dir_, work_dir_, display_, error_;
    std::map<std::string, std::optional<std::string>> env_;
    long file_size_limit_ = -1;
    pid_t pid_ = -1;
    pid_t xvfb_pid_ = -1;
    bool display_frozen_ = false;
    bool reaped_ = false;
    int wstatus_ = 0;
    unsigned long window_ = 0;
    int pointer_x_ = 0, pointer_y_ = 0;
};

}  // namespace qor_test
