// File exchange. Both directions share the one file and buffer, so one
// transfer runs at a time. Each running transfer has exactly one chunk event
// in the host event queue; a transfer ended from outside its steps (a
// machine reset) leaves that event behind, and the queue hands events out in
// order, so the next chunk events to come are those left-overs and are
// dropped.
#include "host/xfer.h"

#include <allegro.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/cpu.h"
#include "core/mem.h"
#include "devices/adb.h"
#include "devices/video.h"
#include "host/event_queue.h"
#include "host/host.h"
#include "host/keyboard.h"

// Moves files between the host and the emulated machine through a shared mailbox, one chunk per
// queued event. A start routine opens or creates the host file, types an introduction into the
// machine and posts the first chunk event; each step then waits for a zero status byte, moves one
// chunk, posts its successor and sets the status last. xfer_file, file_path and running describe
// the single transfer and must change together: a non-null xfer_file blocks a second start, and
// running tells a step whether the event is its own. Failures within a step and interruptions from
// outside both finish in end_transfer.
std::FILE* xfer_file;
uint8_t xfer_buffer[8192];

namespace {

enum class direction { none, send, receive };

// The two directions overlay the same addresses: a send has data from $4001, where a receive has
// its two count bytes before data at $4003. The header that asks for a receive also covers
// $4000-$4007, so its first byte is the status byte.
constexpr uint32_t k_status = 0x4000;   // bank $00
constexpr uint32_t k_send_data = 0x4001;
constexpr uint32_t k_count = 0x4001;
constexpr uint32_t k_receive_data = 0x4003;
constexpr uint32_t k_name = 0x4008;
// Status values written by the host. A step goes ahead only when it reads 0, so the machine must
// clear the byte after each $80 before the next chunk moves.
constexpr uint8_t k_more = 0x80, k_end = 0xFF;
constexpr int k_path_size = 1024;
constexpr int k_selector_bytes = 4 * 1024;  // the selector counts 4 bytes a character
constexpr char k_title[] = "Send file to QOR-DOS world";
constexpr int k_unique_tries = 1000;

direction running = direction::none;
char file_path[k_path_size];  // the file's host path
int left_over_events;         // chunk events of ended transfers still queued

uint8_t mailbox(uint32_t addr) { return mem_fast_ram[addr]; }
void put_mailbox(uint32_t addr, uint8_t value) { cpu_write_byte(addr, value); }

int free_slots() {
    // One slot is held back from the capacity, and a queue of capacity 0 counts as having no room
    // at all.
    const int capacity = evq_capacity();
    return capacity ? capacity - 1 - evq_count() : 0;
}

// Typing that many characters (two events each) and one chunk event fit
// the queue.
bool typing_fits(size_t characters) { return size_t(free_slots()) >= 2 * characters + 1; }

// A dropped chunk event would leave the transfer waiting for ever.
bool post_chunk(int type, int data, int flags) {
    // The post's outcome is read from the drop counter: if it moved, this event was lost. The
    // capacity test also reports failure when there is no queue to hold it.
    const int dropped = evq_dropped_total();
    const host_event e = {type, data, flags};
    evq_post(&e);
    return evq_dropped_total() == dropped && evq_capacity() != 0;
}

const char* file_name_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Closes the file; false (errno set) when the close or a write before it
// failed.
bool close_file() {
    const bool ok = std::fclose(xfer_file) == 0;
    xfer_file = nullptr;
    return ok;
}

// Ends the running transfer after a failure or from outside: the file
// closed, a partial receive removed.
void end_transfer() {
    if (!xfer_file) return;
    // Closing and unlinking can change errno, so the caller's value is put back. The unlink must
    // come before running is reset, since the direction decides whether the file is a partial copy
    // or the user's own source file.
    const int saved = errno;
    close_file();
    if (running == direction::receive) ::unlink(file_path);
    running = direction::none;
    errno = saved;
}

void end_from_outside(const char* why, bool event_left) {
    // Without this test, a reset with no transfer running would count an event that does not
    // exist, and the next transfer would lose its only chunk event and stall.
    if (!xfer_file) return;
    std::printf("    - File exchange: %s: %s of %s ended%s\n", why,
                running == direction::send ? "send" : "receive", file_path,
                running == direction::receive ? ", partial file removed" : "");
    end_transfer();
    if (event_left) left_over_events++;
}

// A failure inside a step: $FF tells the guest the transfer is over, "X"
// tells the user.
void fail_step(const char* what, const char* why) {
    // The log line comes first because why may point at strerror's text, which later library calls
    // can overwrite. No left-over is counted: the step's own event has been consumed and no
    // successor is queued.
    std::printf("    - File exchange: %s %s: %s; transfer ended\n", what, file_path, why);
    end_transfer();
    put_mailbox(k_status, k_end);
    host_type_char('X');
}

// Uses up one left-over whatever its type. If a send is reset and a receive started, the queue
// holds the old send event and then the new receive event; with the count at 1 the first is
// dropped and the second runs.
bool take_left_over() {
    if (left_over_events == 0) return false;
    left_over_events--;
    return true;
}

bool refuse_second(const char* key) {
    if (!xfer_file) return false;
    std::printf("    - File exchange: %s refused, the %s of %s is still running\n", key,
                running == direction::send ? "send" : "receive", file_path);
    return true;
}

bool taken(const char* path) {
    struct stat st;
    // Any lstat error other than ENOENT counts as taken, so a directory that cannot be searched
    // makes xfer_unique_name run out of candidates instead of returning an unverified path.
    return ::lstat(path, &st) == 0 || errno != ENOENT;
}

int allegro_select(const char* title, char* path, int size) {
    char choice[k_selector_bytes];
    std::snprintf(choice, sizeof choice, "%s", path);
    if (!file_select_ex(title, choice, nullptr, sizeof choice, OLD_FILESEL_WIDTH, OLD_FILESEL_HEIGHT))
        return 0;
    const size_t length = std::strlen(choice);
    // A path that does not fit is refused whole, since a cut one could name another file; path
    // then keeps its starting value.
    if (length >= size_t(size)) {
        std::printf("    - File exchange: chosen path of %zu bytes refused (at most %d)\n", length, size - 1);
        return 0;
    }
    std::memcpy(path, choice, length + 1);
    return 1;
}

// Opens the chosen file; false with a log line when it cannot be sent.
bool open_to_send(const char* path, long* size) {
    // Without O_NONBLOCK a named pipe would hold the machine until some
    // writer opened it.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        std::printf("    - File exchange: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    struct stat st;
    const char* why = nullptr;
    // The open descriptor is examined, not the path, so the checks hold for the very file that
    // will be read. The size limit exists because the remaining byte count travels in an int field
    // of the event.
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_size > INT_MAX)
        why = "larger than 2147483647 bytes";
    std::FILE* f = nullptr;
    // O_NONBLOCK was wanted only for the open and is cleared before reading. Once fdopen succeeds
    // the stream owns the descriptor; until then the failure branch below has to close it.
    if (!why && (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(f = ::fdopen(fd, "rb"))))
        why = std::strerror(errno);
    if (why) {
        std::printf("    - File exchange: cannot send %s: %s\n", path, why);
        ::close(fd);
        return false;
    }
    xfer_file = f;
    *size = long(st.st_size);
    return true;
}

// The exchange directory into dir; false with a log line when it is not
// there and cannot be made.
bool exchange_dir(char* dir) {
    std::snprintf(dir, k_path_size, "%s", host_data_path("XCHANGE"));
    struct stat st;
    if (::stat(dir, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        // "refused" completes the log line that xfer_receive_file began with "name => "; the
        // messages in create_received do the same.
        std::printf("refused\n    - File exchange: cannot use %s: %s\n", dir, std::strerror(ENOTDIR));
        return false;
    }
    if (::mkdir(dir, 0755) == 0) return true;
    std::printf("refused\n    - File exchange: cannot make %s: %s\n", dir, std::strerror(errno));
    return false;
}

// Creates the received file under a unique name in file_path; never an
// existing file, never through a link.
bool create_received(const char* dir, const char* name) {
    if (std::snprintf(file_path, sizeof file_path, "%s/%s", dir, name) >= int(sizeof file_path)) {
        std::printf("refused\n    - File exchange: no room for %s in a path under %s\n", name, dir);
        return false;
    }
    // A name found free can be taken by another process before the open, so the exclusive create
    // has the last word. On EEXIST the search resumes from the name just tried.
    for (int tries = 0; tries < k_unique_tries; tries++) {
        if (xfer_unique_name(file_path, sizeof file_path) != 0) {
            std::printf("refused\n    - File exchange: no free name for %s under %s\n", name, dir);
            return false;
        }
        const int fd = ::open(file_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            std::printf("refused\n    - File exchange: cannot create %s: %s\n", file_path, std::strerror(errno));
            return false;
        }
        xfer_file = ::fdopen(fd, "wb");
        if (!xfer_file) {
            std::printf("refused\n    - File exchange: cannot create %s: %s\n", file_path, std::strerror(errno));
            ::close(fd);
            ::unlink(file_path);
            return false;
        }
        return true;
    }
    std::printf("refused\n    - File exchange: no free name for %s under %s\n", name, dir);
    return false;
}

}  // namespace

int (*xfer_select_file)(const char* title, char* path, int size) = allegro_select;

void xfer_send_file() {
    if (refuse_second("F10")) return;
    char path[k_path_size];
    std::snprintf(path, sizeof path, "%s", host_data_path(""));
    gui_fg_color = vid_status_color;
    gui_bg_color = vid_dialog_bg;
    evq_set_posting(0);
    const int chosen = xfer_select_file(k_title, path, sizeof path);
    evq_set_posting(1);
    vid_redraw_all();
    if (!chosen) {
        host_type_char('X');
        return;
    }
    long size = 0;
    if (!open_to_send(path, &size)) {
        host_type_char('X');
        return;
    }
    std::snprintf(file_path, sizeof file_path, "%s", path);
    char header[k_path_size + 32];
    const int length = std::snprintf(header, sizeof header, "*%s\r%ld\r", file_name_of(path), size);
    // Checked before anything is typed, so the machine never gets half a header. For A.TXT of 100
    // bytes the header has 11 characters, which needs 22 slots plus one for the chunk event.
    if (length < 0 || size_t(length) >= sizeof header || !typing_fits(size_t(length))) {
        std::printf("    - File exchange: the header for %s does not fit the event queue (%d slots free)\n", path,
                    free_slots());
        close_file();
        host_type_char('X');
        return;
    }
    running = direction::send;
    // The header is queued ahead of the chunk event, so its characters come out of the queue
    // first.
    for (int i = 0; i < length; i++) host_type_char(header[i]);
    const int first = size < XFER_CHUNK ? int(size) : XFER_CHUNK;
    if (!post_chunk(HOST_EVENT_SEND_CHUNK, int(size), first)) {
        fail_step("sending", "the event queue is full");
    }
}

void xfer_send_chunk(int remaining, int length) {
    // take_left_over must be asked first: with the tests swapped, a left-over arriving while the
    // other direction runs would return uncounted, and a live event would be dropped later in its
    // place.
    if (take_left_over() || running != direction::send) return;
    // The machine has not taken the previous chunk yet, so the same event goes back into the queue
    // unchanged and the test is repeated when it returns.
    if (mailbox(k_status) != 0) {
        if (!post_chunk(HOST_EVENT_SEND_CHUNK, remaining, length)) {
            fail_step("sending", "the event queue is full");
        }
        return;
    }
    if (length < 0 || length > XFER_CHUNK) length = 0;
    // Reaching the end of the file sets no errno, so a zero after a short read tells a file that
    // shrank from a real read error.
    errno = 0;
    if (std::fread(xfer_buffer, 1, size_t(length), xfer_file) != size_t(length)) {
        fail_step("reading", errno ? std::strerror(errno) : "the file ended early");
        return;
    }
    for (int i = 0; i < XFER_CHUNK; i++) put_mailbox(k_send_data + uint32_t(i), xfer_buffer[i]);
    host_type_char('/');
    // Only a chunk shorter than XFER_CHUNK ends the send. 20000 bytes go as 8191, 8191 and 3618; a
    // file of exactly 8191 bytes is followed by an empty chunk that carries the end status.
    if (length == XFER_CHUNK) {
        std::printf("%d %d\n", remaining, length);
        const int next = remaining - XFER_CHUNK;
        // The next event is queued before $80 is written, so the machine is told of more data only
        // when a step is there to deliver it.
        if (!post_chunk(HOST_EVENT_SEND_CHUNK, next, next < XFER_CHUNK ? next : XFER_CHUNK)) {
            fail_step("sending", "the event queue is full");
            return;
        }
        put_mailbox(k_status, k_more);
        return;
    }
    put_mailbox(k_status, k_end);
    close_file();
    running = direction::none;
}

void xfer_receive_file() {
    if (refuse_second("Shift+F10")) return;
    unsigned sum = 0;
    for (uint32_t i = 0; i < 8; i++) sum += mailbox(k_status + i);
    // Without the marker the key does nothing: no log line and no typed answer.
    if (sum != XFER_HEADER_MARKER) return;
    char guest[XFER_NAME_MAX + 1];
    int n = 0;
    while (n < XFER_NAME_MAX && mailbox(k_name + uint32_t(n))) {
        guest[n] = char(mailbox(k_name + uint32_t(n)));
        n++;
    }
    guest[n] = 0;
    std::printf("%s => ", guest);
    char name[XFER_NAME_MAX + 1];
    const bool usable = xfer_received_name(guest, name);
    std::printf("%s => ", name);
    if (!usable) {
        std::printf("refused\n    - File exchange: no file name left in \"%s\"\n", guest);
        host_type_char('X');
        return;
    }
    char dir[k_path_size];
    // Tested before the file is created, so a full queue leaves no empty file behind. Three slots
    // are needed: two for the '*' and one for the chunk event.
    if (!typing_fits(1)) {
        std::printf("refused\n    - File exchange: the event queue is full (%d slots free)\n", free_slots());
        host_type_char('X');
        return;
    }
    if (!exchange_dir(dir) || !create_received(dir, name)) {
        host_type_char('X');
        return;
    }
    std::printf("%s\n", file_path);
    running = direction::receive;
    host_type_char('*');
    if (!post_chunk(HOST_EVENT_RECEIVE_CHUNK, 0, 0)) {
        fail_step("receiving", "the event queue is full");
    }
}

void xfer_receive_chunk() {
    if (take_left_over() || running != direction::receive) return;
    if (mailbox(k_status) != 0) {
        if (!post_chunk(HOST_EVENT_RECEIVE_CHUNK, 0, 0)) {
            fail_step("receiving", "the event queue is full");
        }
        return;
    }
    // Low byte first: $FD $1F is 8189, the largest count allowed. That many bytes from $4003 end
    // exactly at $5FFF; a larger count would read beyond the mailbox.
    const int count = mailbox(k_count) | mailbox(k_count + 1) << 8;
    if (count > XFER_RECEIVE_MAX) {
        char why[64];
        std::snprintf(why, sizeof why, "chunk of %d bytes, at most %d", count, XFER_RECEIVE_MAX);
        fail_step("receiving", why);
        return;
    }
    if (count) {
        std::memcpy(xfer_buffer, mem_fast_ram + k_receive_data, size_t(count));
        // Flushing each chunk brings a full disk to light in this step, while the machine can
        // still be told, and not at the final close.
        if (std::fwrite(xfer_buffer, 1, size_t(count), xfer_file) != size_t(count) || std::fflush(xfer_file) != 0) {
            fail_step("writing", std::strerror(errno));
            return;
        }
        host_type_char('/');
        if (!post_chunk(HOST_EVENT_RECEIVE_CHUNK, 0, 0)) {
            fail_step("receiving", "the event queue is full");
            return;
        }
        put_mailbox(k_status, k_more);
        return;
    }
    // A count of 0 is the sender's end mark. A failure of the close comes after $FF has been
    // written, so only the typed 'X' in place of '%' reports it.
    put_mailbox(k_status, k_end);
    running = direction::none;
    if (!close_file()) {
        std::printf("    - File exchange: writing %s: %s; transfer ended\n", file_path, std::strerror(errno));
        ::unlink(file_path);
        host_type_char('X');
        return;
    }
    adb_modifiers &= uint8_t(~ADB_MOD_SHIFT);
    host_type_char('%');
}

// Dots before the last one are dropped, except in first place, then the parts are cut to 8 and 3:
// "my.long.name.text" becomes "mylongna.tex". The result is never longer than the input, so it
// fits in place; letter case is kept.
void xfer_dos_name(char* name) {
    char work[XFER_NAME_MAX + 1];
    std::snprintf(work, sizeof work, "%s", name);
    const char* last_dot = std::strrchr(work, '.');
    char base[XFER_NAME_MAX + 1];
    int b = 0;
    const int end = last_dot ? int(last_dot - work) : int(std::strlen(work));
    for (int i = 0; i < end; i++)
        if (work[i] != '.' || i == 0) base[b++] = work[i];
    base[b] = 0;
    // A dot kept in the first place is the whole name's start, not an
    // extension: it counts to the eight.
    if (b > 8) base[8] = 0;
    if (last_dot)
        std::sprintf(name, "%s.%.3s", base, last_dot + 1);
    else
        std::sprintf(name, "%s", base);
}

// The cut to XFER_NAME_MAX comes before the separators are looked for. "/DATA/my.long.text" gives
// "mylong.tex", while "HD:" leaves nothing and returns false.
bool xfer_received_name(const char* guest_name, char* out) {
    char cut[XFER_NAME_MAX + 1];
    std::snprintf(cut, sizeof cut, "%s", guest_name);
    const char* last = cut;
    for (const char* p = cut; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') last = p + 1;
    std::memmove(out, last, std::strlen(last) + 1);
    xfer_dos_name(out);
    return out[0] && std::strcmp(out, ".") != 0 && std::strcmp(out, "..") != 0;
}

int xfer_unique_name(char* path, size_t size) {
    if (!taken(path)) return 0;
    // The dot is looked for only after the last slash, so one in a directory name is not mistaken
    // for an extension.
    char* name = const_cast<char*>(file_name_of(path));
    char* dot = std::strrchr(name, '.');
    const size_t stem = dot ? size_t(dot - path) : std::strlen(path);
    // Five bytes are the dot, three digits and the terminator. With A.TXT taken, the stem ends
    // after "A" and the first candidate is A.001; path is overwritten only once a free one is
    // found.
    if (stem + 5 > size) return -1;
    char candidate[k_path_size + 8];
    if (stem + 5 > sizeof candidate) return -1;
    for (int n = 1; n <= 999; n++) {
        std::memcpy(candidate, path, stem);
        std::snprintf(candidate + stem, sizeof candidate - stem, ".%03d", n);
        if (!taken(candidate)) {
            std::memcpy(path, candidate, stem + 5);
            return 0;
        }
    }
    return -1;
}

void xfer_queue_recreated() {
    // The left-overs vanished with the old queue. A count kept here would swallow the single event
    // of a later transfer, which would then never advance.
    left_over_events = 0;
    end_from_outside("event queue recreated", false);
}

void xfer_machine_reset() { end_from_outside("machine reset", true); }

void xfer_quit() {
    if (!xfer_file) return;
    // The direction is kept aside because running is cleared before the close, yet the unlink and
    // the log line still depend on it. Unlike end_transfer, this path also logs a failed close.
    const direction was = running;
    running = direction::none;
    if (!close_file()) {
        std::printf("    - File exchange: quit: closing %s: %s\n", file_path, std::strerror(errno));
    }
    if (was == direction::receive) ::unlink(file_path);
    std::printf("    - File exchange: quit: %s of %s ended%s\n", was == direction::send ? "send" : "receive",
                file_path, was == direction::receive ? ", partial file removed" : "");
}
