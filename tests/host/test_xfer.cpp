// The file exchange in-process: names, unique names, and both directions'
// chunk steps over the memory map, the test playing the cooperating program
// through the mailbox's status byte.
#include <gtest/gtest.h>

#include <allegro.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/mem.h"
#include "devices/adb.h"
#include "devices/video.h"
#include "host/event_queue.h"
#include "host/input.h"
#include "host/input_host.h"
#include "host/keyboard.h"
#include "host/keymap.h"
#include "host/xfer.h"
#include "tests/support/log_capture.h"
#include "tests/support/mem_fixture.h"

namespace fs = std::filesystem;

namespace {

// The selector's answer: the path chosen, or none (cancelled).
std::string chosen;
// False makes fake_select() answer as a cancelled selector.
bool choose = true;
// What the path buffer held on entry, so that a test can check where the selector opens.
std::string start_path_seen;

// Called through xfer_select_file. The buffer holds the start path on entry and the answer on
// return; 1 means chosen, 0 cancelled. The checks run on each call, so every send in these tests
// also tests the state the selector is opened in.
int fake_select(const char* title, char* path, int size) {
    EXPECT_STREQ(title, "Send file to QOR-DOS world");
    // The selector reads the keyboard itself, in the status line's colours.
    EXPECT_EQ(evq_is_posting(), 0);
    EXPECT_EQ(gui_fg_color, vid_status_color);
    EXPECT_EQ(gui_bg_color, vid_dialog_bg);
    start_path_seen = path;
    // An answer without room for its terminator counts as cancelled: a size of 10 takes nine
    // characters at most.
    if (!choose || chosen.size() >= size_t(size)) return 0;
    std::memcpy(path, chosen.c_str(), chosen.size() + 1);
    return 1;
}

std::string typed;
std::vector<int> chunk_lengths;  // flags of the send-chunk events handled
// Set by record() and cleared by step(), whose loop it ends.
bool chunk_seen;

// The handler given to evq_dispatch(). Characters are kept in typed and go no further; other
// events reach the real handler, so a chunk event really moves data between the file and the
// mailbox.
int record(int type, int data, int flags) {
    if (type == HOST_EVENT_TYPE_CHAR) {
        typed += char(data);
        return 1;
    }
    // Noted before the handler runs, so a step that just waits, or whose event is dropped, is
    // listed as well.
    if (type == HOST_EVENT_SEND_CHUNK) chunk_lengths.push_back(flags);
    if (type == HOST_EVENT_SEND_CHUNK || type == HOST_EVENT_RECEIVE_CHUNK) chunk_seen = true;
    return host_handle_event(type, data, flags);
}

// Repeatable test bytes. The i >> 8 term breaks the 256-byte period, so a block copied from the
// wrong place shows: with seed 0, byte 0 is 0 and byte 256 is 1.
std::vector<uint8_t> pattern(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(i * 31 + seed + (i >> 8));
    return v;
}

// Plays the guest's side of the mailbox, $4000 to $5FFF. The status byte comes first. A send puts
// up to 8191 bytes from $4001; a receive has a two-byte count at $4001 and up to 8189 bytes from
// $4003. The guest writes 0 to let one step run; the step answers 0x80, or 0xFF once the transfer
// is over. A test therefore sets the status and then calls step().
class XferTest : public qor_test::MemTest {
protected:
    std::string data;  // QOR_PATH
    std::string log;

    void SetUp() override {
        MemTest::SetUp();
        data = std::getenv("QOR_PATH");
        // The header of a send has to fit into these 128 places, which one of the tests fills on
        // purpose.
        ASSERT_EQ(evq_create(128), 128);
        xfer_select_file = fake_select;
        choose = true;
        typed.clear();
        chunk_lengths.clear();
        adb_modifiers = 0;
    }
    void TearDown() override {
        // Ends a transfer that a test left running while its queue and memory are still there.
        qor_test::capture_stdout([] { xfer_quit(); });
        evq_destroy();
        MemTest::TearDown();
    }

    static uint8_t status() { return mem_fast_ram[0x4000]; }
    static void set_status(uint8_t v) { mem_fast_ram[0x4000] = v; }

    // Dispatches events until one chunk step has run (or none is left);
    // the typed characters collect in `typed`.
    void step() {
        log += qor_test::capture_stdout([] {
            // Cleared first so that one call runs at most one chunk event. Characters queued ahead
            // of it are handled on the way; those the chunk step posts itself wait for the next
            // call.
            chunk_seen = false;
            while (!chunk_seen && evq_dispatch(record) >= 0) {
            }
        });
    }
    // Runs until only the chunk event waits: the typed text is all out. The
    // guest stays busy meanwhile, so the chunk step only waits.
    void flush_typing() {
        // The loop below stops with one event left. During a transfer that is the chunk event;
        // after a refusal or an end it is the last typed character, so those tests call step()
        // once more.
        const uint8_t was = status();
        set_status(0x55);
        // Chunk events that come round while the guest is busy are recorded too; the list is cut
        // back to this length afterwards.
        const size_t steps = chunk_lengths.size();
        while (evq_count() > 1) step();
        chunk_lengths.resize(steps);
        set_status(was);
    }
    // Everything left in the queue.
    void drain() {
        while (evq_count() > 0) step();
    }
    template <class F>
    void logged(F&& f) {
        log += qor_test::capture_stdout(f);
    }

    // The file lies in the QOR_PATH directory; the full path returned is what send() takes.
    std::string put_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = data + "/" + name;
        qor_test::write_file(path, bytes);
        return path;
    }
    // Starts a send with this path as the selector's answer. The header and a chunk event are
    // queued, but no data moves before step() meets status 0.
    void send(const std::string& path) {
        chosen = path;
        logged([] { xfer_send_file(); });
    }
    // Puts a receive header and name into the mailbox.
    static void offer(const std::string& name) {
        // The signature's first letter lies on the status byte, where it is not 0, so a chunk step
        // waits until the test sets the status. The cleared 256 bytes end the name, which must be
        // shorter than that.
        std::memcpy(mem_fast_ram + 0x4000, "QOR-XFER", 8);
        std::memset(mem_fast_ram + 0x4008, 0, 256);
        std::memcpy(mem_fast_ram + 0x4008, name.c_str(), name.size());
    }
    // The count goes low byte first: 8189 is 0x1FFD, stored as 0xFD, 0x1F. An empty chunk is just
    // a count of 0, the end of the file. Call set_status(0) afterwards to hand the chunk over.
    static void put_chunk(const std::vector<uint8_t>& bytes) {
        mem_fast_ram[0x4001] = uint8_t(bytes.size());
        mem_fast_ram[0x4002] = uint8_t(bytes.size() >> 8);
        if (!bytes.empty()) std::memcpy(mem_fast_ram + 0x4003, bytes.data(), bytes.size());
    }
    // Where received files go. The directory does not exist until a receive with a usable name
    // needs it.
    std::string xchange() const { return data + "/XCHANGE"; }
};

// ---- names ----

TEST(XferNames, GuestNamesBecomeSafeDosNames) {
    // 90 + 4 + 6 = 100 characters, with the dot at offset 90, behind the cut at 87.
    const std::string hundred = std::string(90, 'a') + ".TXT" + std::string(6, 'b');
    // What follows the last slash, backslash or colon counts. Of that the last dot starts the
    // extension, cut to three characters; earlier dots drop out and the rest is cut to eight:
    // my.long.file.name gives mylongfile, then mylongfi, and nam.
    struct row { std::string in, out; } rows[] = {
        {"my.long.file.name", "mylongfi.nam"}, {"README.TXT", "README.TXT"},
        {"ABCDEFGHIJK", "ABCDEFGH"},           {"../../etc/passwd", "passwd"},
        {"HD:DOCS:README.TXT", "README.TXT"},  {"a\\b.c", "b.c"},
        // Cut at 87 the extension is gone; uncut it would give aaaaaaaa.TXT.
        {hundred, "aaaaaaaa"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.in);
        char out[XFER_NAME_MAX + 1];
        ASSERT_TRUE(xfer_received_name(r.in.c_str(), out));
        EXPECT_EQ(std::string(out), r.out);
    }
    // Each of these has nothing, or nothing but dots, behind its last separator, so no name can be
    // made.
    for (const char* bad : {"", ".", "..", "....", "DIR/", "HD:..", "x/../"}) {
        SCOPED_TRACE(bad);
        char out[XFER_NAME_MAX + 1];
        EXPECT_FALSE(xfer_received_name(bad, out));
    }
}

// Tests xfer_unique_name() alone on a directory of its own, with no queue or guest memory.
class XferUnique : public ::testing::Test {
protected:
    std::string dir = (fs::temp_directory_path() / ("qor_unique_" + std::to_string(::getpid()))).string();
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void touch(const std::string& name) { qor_test::write_file(dir + "/" + name, {1}); }
    // xfer_unique_name() changes the path in place. The size passed on is the room it may use, not
    // the real 1100 bytes, so a test can make it tight.
    std::string unique(const std::string& name, int* result, size_t size = 1024) {
        char path[1100];
        std::snprintf(path, sizeof path, "%s/%s", dir.c_str(), name.c_str());
        *result = xfer_unique_name(path, size);
        return fs::path(path).filename().string();
    }
};

TEST_F(XferUnique, TheCounterReplacesTheExtensionOfTheFileNameOnly) {
    int r;
    EXPECT_EQ(unique("A.TXT", &r), "A.TXT");
    EXPECT_EQ(r, 0);
    // With the name and its first counter both taken, the search goes on to the first free one,
    // A.002.
    touch("A.TXT");
    touch("A.001");
    EXPECT_EQ(unique("A.TXT", &r), "A.002");
    EXPECT_EQ(r, 0);
    touch("README");
    EXPECT_EQ(unique("README", &r), "README.001");
    // A dot in the directory's name is no extension.
    fs::create_directories(dir + "/D.IR");
    // A search for the last dot of the whole path would cut inside D.IR and give D.001.
    qor_test::write_file(dir + "/D.IR/NOTE", {1});
    EXPECT_EQ(unique("D.IR/NOTE", &r), "NOTE.001");
}

TEST_F(XferUnique, AllNineHundredNinetyNineTakenIsRefused) {
    touch("B.TXT");
    // Three digits end at 999, so with B.TXT itself no name is left. The path must then come back
    // unchanged, with -1.
    for (int n = 1; n <= 999; n++) {
        char name[16];
        std::snprintf(name, sizeof name, "B.%03d", n);
        touch(name);
    }
    int r;
    EXPECT_EQ(unique("B.TXT", &r), "B.TXT");
    EXPECT_EQ(r, -1);
}

TEST_F(XferUnique, ADanglingLinkIsTakenAndNotFollowed) {
    const std::string target = dir + "/elsewhere";
    // A check that follows links would find nothing here and give A.TXT out; writing to it would
    // then create the target.
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/A.TXT").c_str()), 0);
    int r;
    EXPECT_EQ(unique("A.TXT", &r), "A.001");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(XferUnique, NoRoomForTheCounterIsRefused) {
    touch("C");
    int r;
    // Exactly enough for the path as it is. The counter ".001" needs four bytes more, so the name
    // is refused rather than cut short.
    const size_t fits = dir.size() + 1 + 1 + 1;  // dir, '/', "C", terminator
    EXPECT_EQ(unique("C", &r, fits), "C");
    EXPECT_EQ(r, -1);
}

// ---- send ----

TEST_F(XferTest, SendsGiveTheirChunksStatusesAndLogLines) {
    // Size, expected chunk lengths and log lines. A full chunk of 8191 bytes means that more
    // follows, so a multiple of 8191 ends with an empty chunk: 16382 gives 8191, 8191, 0. Each
    // full chunk logs the bytes left before it and its length.
    struct row { int size; std::vector<int> lengths; std::string lines; } rows[] = {
        {0, {0}, ""},
        {100, {100}, ""},
        {8191, {8191, 0}, "8191 8191\n"},
        {10000, {8191, 1809}, "10000 8191\n"},
        {16382, {8191, 8191, 0}, "16382 8191\n8191 8191\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.size);
        typed.clear();
        chunk_lengths.clear();
        log.clear();
        const auto bytes = pattern(size_t(r.size), r.size);
        const std::string path = put_file("F" + std::to_string(r.size) + ".BIN", bytes);
        set_status(0x55);  // the guest not ready yet
        send(path);
        flush_typing();
        // The header the guest reads as typed keys: a star, the name, a return, the size in
        // decimal and another return.
        EXPECT_EQ(typed, "*F" + std::to_string(r.size) + ".BIN\r" + std::to_string(r.size) + "\r");
        typed.clear();
        std::vector<uint8_t> got;
        std::vector<uint8_t> statuses;
        for (size_t chunk = 0; chunk < r.lengths.size(); chunk++) {
            set_status(0);
            step();
            ASSERT_EQ(chunk_lengths.size(), chunk + 1);
            const int length = chunk_lengths.back();
            // Copied out at once, because the next chunk goes to the same place in the mailbox.
            got.insert(got.end(), mem_fast_ram + 0x4001, mem_fast_ram + 0x4001 + length);
            statuses.push_back(status());
        }
        EXPECT_EQ(chunk_lengths, r.lengths);
        // 0x80 tells the guest that more follows; the last chunk alone is marked 0xFF.
        std::vector<uint8_t> want_status(r.lengths.size(), 0x80);
        want_status.back() = 0xFF;
        EXPECT_EQ(statuses, want_status);
        EXPECT_EQ(got, bytes);
        drain();
        // One slash is typed for each chunk, the last and the empty one included.
        EXPECT_EQ(typed, std::string(r.lengths.size(), '/'));
        EXPECT_EQ(log, r.lines);
        EXPECT_EQ(xfer_file, nullptr);
    }
    EXPECT_EQ(start_path_seen, data + "/");
    // Posting was off while the selector ran and has to be on again, or no key would reach the
    // queue afterwards.
    EXPECT_EQ(evq_is_posting(), 1);
}

TEST_F(XferTest, ASendStepWhileTheStatusIsBusyWaitsAndTouchesNothing) {
    const auto bytes = pattern(10000, 3);
    send(put_file("WAIT.BIN", bytes));
    flush_typing();
    typed.clear();
    set_status(0);
    step();
    ASSERT_EQ(status(), 0x80);
    // The whole mailbox, 0x2000 bytes, so that a waiting step is caught changing the data as well
    // as the status.
    const std::vector<uint8_t> before(mem_fast_ram + 0x4000, mem_fast_ram + 0x6000);
    for (int i = 0; i < 3; i++) step();
    EXPECT_EQ(std::vector<uint8_t>(mem_fast_ram + 0x4000, mem_fast_ram + 0x6000), before);
    EXPECT_EQ(typed, "/");
    // A waiting step posts its event again with the same length: 10000 - 8191 = 1809 is seen three
    // times before the guest is ready.
    EXPECT_EQ(chunk_lengths, (std::vector<int>{8191, 1809, 1809, 1809}));
    EXPECT_NE(xfer_file, nullptr);
    set_status(0);
    step();
    EXPECT_EQ(status(), 0xFF);
    EXPECT_TRUE(std::equal(bytes.begin() + 8191, bytes.end(), mem_fast_ram + 0x4001));
}

TEST_F(XferTest, ACancelledOrUnsendableFileTypesXAndNothingElse) {
    choose = false;
    logged([] { xfer_send_file(); });
    flush_typing();
    step();
    EXPECT_EQ(typed, "X");
    choose = true;
    fs::create_directories(data + "/ADIR");
    // Past what the header's "%d" can carry: a sparse file costs no room.
    qor_test::write_file(data + "/HUGE.BIN", {1});
    // 2147483648 bytes, one more than an int can hold.
    fs::resize_file(data + "/HUGE.BIN", uintmax_t(1) << 31);
    // A refusal logs the path, types the X and leaves neither an open file nor a waiting event, so
    // the next send starts clear.
    for (const std::string& path : {data + "/MISSING.BIN", data + "/ADIR", data + "/HUGE.BIN"}) {
        SCOPED_TRACE(path);
        typed.clear();
        log.clear();
        send(path);
        step();
        EXPECT_EQ(typed, "X");
        EXPECT_NE(log.find(path), std::string::npos) << log;
        EXPECT_EQ(xfer_file, nullptr);
        EXPECT_EQ(evq_count(), 0);
    }
}

// Catching SIGALRM with this keeps the signal from killing the process, while it still interrupts
// a blocked call.
void no_op(int) {}

TEST_F(XferTest, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
    // Opening a pipe for reading waits for a writer that never comes; the
    // alarm only frees a refusal that waited, so the test cannot hang.
    const std::string path = data + "/PIPE";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    struct sigaction quiet = {}, saved = {};
    quiet.sa_handler = no_op;
    ASSERT_EQ(::sigaction(SIGALRM, &quiet, &saved), 0);  // no SA_RESTART: the wait ends with EINTR
    ::alarm(3);
    send(path);
    // Cancels the alarm and gives the seconds that were left; 0 means that it went off during the
    // send.
    const unsigned left = ::alarm(0);
    ::sigaction(SIGALRM, &saved, nullptr);
    ::unlink(path.c_str());
    EXPECT_GT(left, 0u) << "the open waited for a writer";
    step();
    EXPECT_EQ(typed, "X");
    EXPECT_NE(log.find("cannot send " + path + ": not a regular file"), std::string::npos) << log;
    EXPECT_EQ(xfer_file, nullptr);
    EXPECT_EQ(evq_count(), 0);
}

TEST_F(XferTest, AFileThatShrinksEndsTheSendWithAnX) {
    const auto bytes = pattern(10000, 9);
    const std::string path = put_file("SHRINK.BIN", bytes);
    send(path);
    flush_typing();
    typed.clear();
    set_status(0);
    step();
    // The header has already promised 10000 bytes. Now 9000 - 8191 = 809 are left where the second
    // chunk needs 1809, so its read falls short.
    fs::resize_file(path, 9000);
    set_status(0);
    step();
    EXPECT_EQ(status(), 0xFF);
    drain();
    // The slash belongs to the first chunk; the X comes in place of the second one's.
    EXPECT_EQ(typed, "/X");
    EXPECT_NE(log.find("reading " + path), std::string::npos) << log;
    EXPECT_EQ(xfer_file, nullptr);
    EXPECT_TRUE(fs::exists(path));  // the host's own file stays
}

TEST_F(XferTest, TheHeaderMustFitTheEventQueue) {
    // 40 characters, far longer than a DOS name: a sent name is typed as it is, without
    // shortening.
    const std::string name40 = std::string(36, 'N') + ".BIN";
    send(put_file(name40, pattern(5, 1)));
    EXPECT_NE(xfer_file, nullptr) << log;
    flush_typing();
    EXPECT_EQ(typed, "*" + name40 + "\r5\r");
    set_status(0);
    step();
    ASSERT_EQ(xfer_file, nullptr);
    drain();

    typed.clear();
    log.clear();
    const host_event pause = {HOST_EVENT_PAUSE, 0, 0};
    // These take 100 of the 128 places. The header must then be refused as a whole: a part of it
    // typed to the guest would pass for a real one.
    for (int i = 0; i < 100; i++) evq_post(&pause);
    send(put_file("TWENTY_CHARACTERS.AB", pattern(5, 1)));
    EXPECT_EQ(xfer_file, nullptr);
    EXPECT_NE(log.find("does not fit the event queue"), std::string::npos) << log;
    // Works off the pauses and leaves the X as the last event, which step() then takes.
    flush_typing();
    step();
    EXPECT_EQ(typed, "X");
}

// ---- receive ----

TEST_F(XferTest, ReceivesStoreTheChunksAndEndWithAPercent) {
    offer("HD:DOCS:my.long.file.name");
    logged([] { xfer_receive_file(); });
    const std::string stored = xchange() + "/mylongfi.nam";
    // One line shows the name at its three stages: as offered, as a DOS name, and as the path
    // really opened.
    EXPECT_EQ(log, "HD:DOCS:my.long.file.name => mylongfi.nam => " + stored + "\n");
    ASSERT_NE(xfer_file, nullptr);
    flush_typing();
    EXPECT_EQ(typed, "*");
    typed.clear();
    // Shift in bit 0 and another modifier in bit 7, to show that the receive clears the first and
    // leaves the second.
    adb_modifiers = 0x81;
    // The smallest chunk and the largest: 8192 bytes of mailbox less the status and the two count
    // bytes is 8189.
    const auto a = pattern(1, 1), b = pattern(8189, 2);
    std::vector<uint8_t> all;
    for (const auto* chunk : {&a, &b}) {
        put_chunk(*chunk);
        set_status(0);
        step();
        EXPECT_EQ(status(), 0x80);
        all.insert(all.end(), chunk->begin(), chunk->end());
    }
    put_chunk({});
    set_status(0);
    step();
    EXPECT_EQ(status(), 0xFF);
    EXPECT_EQ(xfer_file, nullptr);
    flush_typing();
    step();
    // A slash for each of the two data chunks and a percent sign for the empty one that ends the
    // file.
    EXPECT_EQ(typed, "//%");
    EXPECT_EQ(adb_modifiers, 0x80);  // shift cleared
    EXPECT_EQ(qor_test::read_file(stored), all);
}

TEST_F(XferTest, AReceiveStepWhileTheStatusIsBusyWaits) {
    offer("A.TXT");
    logged([] { xfer_receive_file(); });
    flush_typing();
    put_chunk(pattern(10, 1));
    // 0x80 is the exchange's own answer, here not yet taken up by the guest; reading now would
    // store an old chunk again.
    set_status(0x80);
    for (int i = 0; i < 3; i++) step();
    EXPECT_EQ(status(), 0x80);
    // The file is made when the receive starts, so it is there but empty.
    EXPECT_EQ(fs::file_size(xchange() + "/A.TXT"), 0u);
    EXPECT_EQ(typed, "*");
}

TEST_F(XferTest, ACountAboveTheMailboxEndsTheReceive) {
    offer("BIG.DAT");
    logged([] { xfer_receive_file(); });
    flush_typing();
    typed.clear();
    put_chunk(pattern(100, 1));
    set_status(0);
    step();
    // 8190 is one too many: from $4003 its last byte would be at $6000, just past the mailbox. The
    // chunk before it was good, so there is a partial file to remove.
    mem_fast_ram[0x4001] = uint8_t(8190 & 0xFF);
    mem_fast_ram[0x4002] = uint8_t(8190 >> 8);
    const uint8_t after_mailbox = mem_fast_ram[0x6000];
    set_status(0);
    step();
    EXPECT_EQ(status(), 0xFF);
    EXPECT_EQ(mem_fast_ram[0x6000], after_mailbox);
    EXPECT_NE(log.find("8190"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(xchange() + "/BIG.DAT"));
    EXPECT_EQ(xfer_file, nullptr);
    flush_typing();
    step();
    EXPECT_EQ(typed, "/X");
}

TEST_F(XferTest, BadHeadersAndNamesAreRefused) {
    // Zeroed and $FF-filled memory never start a receive.
    for (uint8_t fill : {uint8_t(0), uint8_t(0xFF)}) {
        std::memset(mem_fast_ram + 0x4000, fill, 0x2000);
        logged([] { xfer_receive_file(); });
        EXPECT_EQ(xfer_file, nullptr);
    }
    // Without the signature nothing is typed or logged; just a real header with a bad name is
    // answered with an X.
    EXPECT_EQ(log, "");
    EXPECT_EQ(evq_count(), 0);
    for (const char* bad : {"..", "x/", "...."}) {
        SCOPED_TRACE(bad);
        typed.clear();
        log.clear();
        offer(bad);
        logged([] { xfer_receive_file(); });
        step();
        EXPECT_EQ(typed, "X");
        EXPECT_NE(log.find("refused"), std::string::npos) << log;
        EXPECT_EQ(xfer_file, nullptr);
    }
    EXPECT_FALSE(fs::exists(xchange()));
}

TEST_F(XferTest, AnExchangeDirectoryThatIsAFileRefusesWithX) {
    qor_test::write_file(xchange(), {1, 2, 3});
    offer("A.TXT");
    logged([] { xfer_receive_file(); });
    step();
    EXPECT_EQ(typed, "X");
    EXPECT_NE(log.find("cannot use " + xchange() + ": Not a directory"), std::string::npos) << log;
    EXPECT_EQ(qor_test::read_file(xchange()), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(XferTest, ReceivedNamesNeverReplaceAFileNorFollowALink) {
    fs::create_directories(xchange());
    qor_test::write_file(xchange() + "/A.TXT", {7});
    const std::string outside = data + "/OUTSIDE";
    // The first counter is a link to a file that does not exist. It counts as taken, so the name
    // goes on to A.002.
    ASSERT_EQ(::symlink(outside.c_str(), (xchange() + "/A.001").c_str()), 0);
    offer("A.TXT");
    logged([] { xfer_receive_file(); });
    EXPECT_NE(log.find(xchange() + "/A.002\n"), std::string::npos) << log;
    put_chunk(pattern(4, 4));
    set_status(0);
    step();
    // This step finds 0x80 and waits; if it stored the four bytes again, the file would be twice
    // as long.
    step();
    put_chunk({});
    set_status(0);
    step();
    EXPECT_EQ(qor_test::read_file(xchange() + "/A.TXT"), (std::vector<uint8_t>{7}));
    EXPECT_EQ(qor_test::read_file(xchange() + "/A.002"), pattern(4, 4));
    EXPECT_FALSE(fs::exists(outside));
}

TEST_F(XferTest, AFailedWriteEndsTheReceiveAndRemovesThePartialFile) {
    offer("FULL.DAT");
    logged([] { xfer_receive_file(); });
    flush_typing();
    typed.clear();
    // A file-size limit stands in for a full disk (it holds for root too).
    struct rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Ignored so that the write fails with an error instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Less than the 8189 bytes of the chunk, which therefore cannot be stored whole.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    put_chunk(pattern(8189, 5));
    set_status(0);
    step();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(status(), 0xFF);
    EXPECT_NE(log.find("writing " + xchange() + "/FULL.DAT"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(xchange() + "/FULL.DAT"));
    EXPECT_EQ(xfer_file, nullptr);
    step();
    EXPECT_EQ(typed, "X");
}

// ---- one transfer at a time, and the ways a transfer ends from outside ----

TEST_F(XferTest, ASecondRequestIsRefusedAndTheRunningOneGoesOn) {
    const auto bytes = pattern(300, 8);
    send(put_file("ONE.BIN", bytes));
    flush_typing();
    typed.clear();
    log.clear();
    // The open file and the number of queued events must both survive the refusals. No X may be
    // typed either, since the guest would take it as the end of the running transfer.
    std::FILE* running = xfer_file;
    const int queued = evq_count();
    // A good header, so that the running transfer is the one reason left to refuse the receive.
    offer("OTHER.TXT");
    logged([] { xfer_send_file(); });
    logged([] { xfer_receive_file(); });
    EXPECT_EQ(xfer_file, running);
    EXPECT_EQ(evq_count(), queued);
    EXPECT_NE(log.find("F10 refused"), std::string::npos) << log;
    EXPECT_NE(log.find("Shift+F10 refused"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(xchange()));
    set_status(0);
    step();
    EXPECT_EQ(status(), 0xFF);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), mem_fast_ram + 0x4001));
}

TEST_F(XferTest, TheQueueRecreatedEndsTheTransfer) {
    offer("Q.TXT");
    logged([] { xfer_receive_file(); });
    ASSERT_NE(xfer_file, nullptr);
    const auto probe = host_joystick_probe;
    // Answers without asking for a real joystick while host_input_init() runs.
    host_joystick_probe = [] { return 0; };
    // Recreating the queue loses the chunk event that drives the transfer, so the transfer has to
    // end here. A failed assertion leaves just the lambda, and the probe is still put back.
    logged([] { ASSERT_EQ(host_input_init(), 0); });
    host_joystick_probe = probe;
    EXPECT_EQ(xfer_file, nullptr);
    EXPECT_NE(log.find("event queue recreated"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(xchange() + "/Q.TXT"));
    // The exchange is free again.
    offer("Q.TXT");
    logged([] { xfer_receive_file(); });
    EXPECT_NE(xfer_file, nullptr);
}

TEST_F(XferTest, AMachineResetEndsTheTransferAndItsChunkEventIsDropped) {
    send(put_file("R1.BIN", pattern(50, 1)));
    flush_typing();
    // Closes the file but leaves its chunk event in the queue, where the next send comes to stand
    // behind it.
    logged([] { host_input_reset(); });
    EXPECT_EQ(xfer_file, nullptr);
    EXPECT_NE(log.find("machine reset"), std::string::npos) << log;
    // A new send before the old chunk event comes: the old one is dropped,
    // the new one's chunk carries the new file.
    typed.clear();
    const auto bytes = pattern(20, 2);
    send(put_file("R2.BIN", bytes));
    // Set once, for one step: if the old event were still acted on, it would use up this 0.
    set_status(0);
    drain();
    EXPECT_EQ(status(), 0xFF);
    // The 50 is the old event, recorded and then dropped; the 20 belongs to the new file, which
    // alone types a slash.
    EXPECT_EQ(chunk_lengths, (std::vector<int>{50, 20}));
    EXPECT_EQ(typed, "*R2.BIN\r20\r/");
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), mem_fast_ram + 0x4001));
    EXPECT_EQ(xfer_file, nullptr);
}

TEST_F(XferTest, AQuitClosesTheFileAndRemovesAPartialReceive) {
    offer("QUIT.TXT");
    logged([] { xfer_receive_file(); });
    put_chunk(pattern(10, 1));
    set_status(0);
    step();
    // The ten bytes are stored and the receive waits for more. No empty chunk has come, so the
    // file still counts as partial when the quit ends it.
    step();
    logged([] { host_input_shutdown(); });
    EXPECT_EQ(xfer_file, nullptr);
    EXPECT_NE(log.find("quit: receive of " + xchange() + "/QUIT.TXT ended"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(xchange() + "/QUIT.TXT"));
}

}  // namespace
