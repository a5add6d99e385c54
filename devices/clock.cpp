// The real-time clock chip and its battery RAM: one protocol step per $C034
// write, the seconds from the host's clock, and the battery RAM loaded from
// its file at start and written back, whole or not at all, at quit.
#include "devices/clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/video.h"
#include "host/host.h"

uint8_t clk_bram[256];
uint8_t clk_data;
uint8_t clk_control;
int clk_state;
int clk_addr;
uint32_t clk_seconds;

namespace {

std::time_t host_time() { return std::time(nullptr); }

constexpr int k_bram_size = 256;
// Seconds from 1 January 1904 to 1 January 1970.
constexpr int64_t k_epoch_1904 = 2082844800;
constexpr uint8_t k_border_bits = 0x0F;
constexpr uint8_t k_keep_data = 0x20;  // a step with this bit clear starts from clk_data 0
constexpr uint8_t k_busy = 0x80;       // cleared when the step is done
constexpr uint8_t k_bram_mask = 0x78, k_bram_command = 0x38;
constexpr uint8_t k_clock_mask = 0x73, k_clock_command = 0x01;

// Set when the file exists but could not be read at start: writing the
// battery RAM over it at quit would replace the user's settings with
// whatever the machine made of them.
bool keep_file;

// The file's path, copied out of host_data_path's shared buffer.
void bram_path(char (&path)[1024]) {
    char name[16];
    std::snprintf(name, sizeof name, "%s.RAM", host_rom_name);
    std::snprintf(path, sizeof path, "%s", host_data_path(name));
}

// Ends a step line with "Failed" and the reason under it.
void log_failure(const char* path, const char* reason) {
    std::printf("Failed\n");
    std::printf("      %s: %s\n", path, reason);
}

void set_phase(int phase) { clk_state = (clk_state & ~CLK_PHASE_MASK) | phase; }

void take_command(uint8_t command) {
    if ((command & k_bram_mask) == k_bram_command) {
        clk_state = CLK_PHASE_ADDRESS | CLK_STATE_BRAM | (command & CLK_STATE_READ);
        clk_addr = (command & 7) * 32;
    } else if ((command & k_clock_mask) == k_clock_command) {
        clk_state = CLK_PHASE_DATA | (command & CLK_STATE_READ);
        clk_addr = (command >> 2) & 3;
    }
}

void transfer() {
    const bool read = clk_state & CLK_STATE_READ;
    if (clk_state & CLK_STATE_BRAM) {
        if (read)
            clk_data = clk_bram[clk_addr & 0xFF];
        else
            clk_bram[clk_addr & 0xFF] = clk_data;
    } else if (read) {
        // Byte 0 samples the time; bytes 1-3 come from that sample.
        if (clk_addr == 0) clk_seconds = clk_seconds_at(clk_host_time());
        clk_data = uint8_t(clk_seconds >> (8 * (clk_addr & 3)));
    }
    // The clock cannot be set: a clock write does nothing.
}

// Reads up to n bytes; the count read, or -1 with errno on a read error.
ssize_t read_up_to(int fd, uint8_t* to, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, to + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += size_t(r);
    }
    return ssize_t(got);
}

void load_bram() {
    char path[1024];
    bram_path(path);
    keep_file = false;
    // Non-blocking, so that a FIFO in the file's place cannot hang the start.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            log_failure(path, "not found, battery RAM starts cleared");
        } else {
            keep_file = true;
            log_failure(path, std::strerror(errno));
        }
        return;
    }
    struct stat st;
    ssize_t got;
    char reason[64];
    if (::fstat(fd, &st) != 0) {
        keep_file = true;
        log_failure(path, std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        keep_file = true;
        log_failure(path, std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    } else if ((got = read_up_to(fd, clk_bram, k_bram_size)) < 0) {
        keep_file = true;
        log_failure(path, std::strerror(errno));
    } else if (got < k_bram_size || st.st_size > k_bram_size) {
        // The bytes that arrived stay; at quit the 256 in use replace the file.
        std::snprintf(reason, sizeof reason, "%lld bytes, not 256",
                      got < k_bram_size ? (long long)got : (long long)st.st_size);
        log_failure(path, reason);
    } else {
        std::printf("Done\n");
    }
    ::close(fd);
}

// The mode the file gets: the old file's, or what a newly created file
// would get.
mode_t file_mode(const char* path) {
    struct stat st;
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes the battery RAM to a new file beside `path` and renames it over
// `path`, so that the old file stays whole until the new one is on disk.
// False, with the reason in `why`, when any step fails; the new file is
// then removed.
bool save_bram(const char* path, char* why, size_t why_size) {
    char temp[1040];
    std::snprintf(temp, sizeof temp, "%s.XXXXXX", path);
    const mode_t mode = file_mode(path);
    const int fd = mkstemp(temp);
    if (fd < 0) {
        std::snprintf(why, why_size, "cannot make a temporary file: %s", std::strerror(errno));
        return false;
    }
    const char* step = nullptr;
    std::FILE* f = nullptr;
    if (::fchmod(fd, mode) != 0)
        step = "fchmod";
    else if (!(f = ::fdopen(fd, "wb")))
        step = "fdopen";
    if (step) {
        std::snprintf(why, why_size, "%s: %s", step, std::strerror(errno));
        ::close(fd);
        ::unlink(temp);
        return false;
    }
    errno = 0;
    const size_t wrote = std::fwrite(clk_bram, 1, k_bram_size, f);
    if (wrote != size_t(k_bram_size))
        step = "write";
    else if (std::fflush(f) != 0)
        step = "write";
    else if (::fsync(::fileno(f)) != 0)
        step = "fsync";
    if (step) {
        const int err = errno;
        std::fclose(f);
        ::unlink(temp);
        std::snprintf(why, why_size, "%s: %s", step, err ? std::strerror(err) : "short write");
        return false;
    }
    if (std::fclose(f) != 0)
        step = "fclose";
    else if (std::rename(temp, path) != 0)
        step = "rename";
    if (step) {
        std::snprintf(why, why_size, "%s: %s", step, std::strerror(errno));
        ::unlink(temp);
        return false;
    }
    return true;
}

}  // namespace

std::time_t (*clk_host_time)() = host_time;

uint32_t clk_seconds_at(std::time_t t) {
    std::tm local;
    const int64_t offset = ::localtime_r(&t, &local) ? int64_t(local.tm_gmtoff) : 0;
    return uint32_t(int64_t(t) + offset + k_epoch_1904);
}

// Lifecycle

int clk_init() {
    std::printf("\nInitialzing clock and battery RAM\n");
    std::printf("    - Loading battery RAM: ");
    load_bram();
    return 0;
}

void clk_reset() {
    clk_data = 0;
    clk_state = CLK_PHASE_COMMAND;
    clk_control &= uint8_t(~0xC0);
}

void clk_shutdown() {
    std::printf("\nShutting down the clock and battery RAM\n");
    std::printf("    - Saving battery RAM: ");
    char path[1024];
    bram_path(path);
    if (keep_file) {
        log_failure(path, "not replaced, it could not be read at start");
        return;
    }
    char why[1200];
    if (!save_bram(path, why, sizeof why)) {
        log_failure(path, why);
        return;
    }
    std::printf("Done\n");
}

// $C033 and $C034

int clk_rd_data(int, int) { return clk_data; }

int clk_wr_data(int value, int) {
    clk_data = uint8_t(value);
    return 0;
}

int clk_rd_control(int, int) { return clk_control | (vid_get_border_color() & k_border_bits); }

// Every write is one protocol step, whatever bit 7 holds: border-colour
// writes advance the protocol too.
int clk_wr_control(int value, int) {
    const uint8_t v = uint8_t(value);
    vid_set_border_color(v & k_border_bits);
    clk_control = v & 0xF0;
    if (!(v & k_keep_data)) clk_data = 0;
    switch (clk_state & CLK_PHASE_MASK) {
        case CLK_PHASE_COMMAND: take_command(clk_data); break;
        case CLK_PHASE_ADDRESS:
            clk_addr |= (clk_data >> 2) & 31;
            set_phase(CLK_PHASE_DATA);
            break;
        case CLK_PHASE_DATA:
            transfer();
            set_phase(CLK_PHASE_COMMAND);
            break;
        default: set_phase(CLK_PHASE_COMMAND); break;
    }
    clk_control &= uint8_t(~k_busy);
    return 0;
}

// Per frame

void clk_frame() {}
