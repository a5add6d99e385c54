// The disk-image layer: which files open, as what, and why the others are
// refused; transfers at the bounds; writes that reach the file before the
// call returns, and the DiskCopy checksum that follows them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "devices/image.h"
#include "tests/support/disk_images.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

using namespace qor_test;

namespace {

// The directory iterator's own descriptor is in the listing too. The absolute number is therefore
// one too high, but the difference of two calls is exact.
int open_descriptors() {
    int n = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        n++;
    }
    return n;
}

// What one img_open did, in a form that a child process can hand back.
struct observation {
    // Zero, an errno value or one of the IMG_ codes, as img_open returned it.
    int status = 0;
    bool out_null = true;
    uint32_t blocks = 0, format = 0;
    bool locked = false;
    int descriptors_left = 0;  // descriptors open after a failure, or after the close
    std::string reason;

    // The reason goes last because it may hold spaces. A locked 280-block image in format 1 gives
    // "0 0 280 1 1 0 " followed by its reason.
    std::string encode() const {
        return std::to_string(status) + " " + std::to_string(out_null) + " " + std::to_string(blocks) + " " +
               std::to_string(format) + " " + std::to_string(locked) + " " + std::to_string(descriptors_left) +
               " " + reason;
    }
    // Reads back what encode wrote. The flags pass through ints because %d needs one, and %n
    // stores how many characters the numbers took, so the rest is the reason. A text such as
    // "child failed" matches no number: used stays 0 and the whole text lands in reason, where a
    // failed expectation shows it.
    static observation decode(const std::string& text) {
        observation o;
        int out_null = 0, locked = 0, used = 0;
        std::sscanf(text.c_str(), "%d %d %u %u %d %d %n", &o.status, &out_null, &o.blocks, &o.format, &locked,
                    &o.descriptors_left, &used);
        o.out_null = out_null, o.locked = locked;
        o.reason = text.substr(size_t(used));
        return o;
    }
};

// Opens and closes one path and records what came out. The numbers stay 0 when the open fails,
// since there is no image to ask.
observation observe(const std::string& path) {
    observation o;
    int before = open_descriptors();
    // A pointer that is neither null nor an image. If a failing img_open leaves its out parameter
    // alone, the sentinel survives and out_null becomes false. It must not be dereferenced or
    // closed, hence the second test below.
    auto* sentinel = reinterpret_cast<disk_image*>(uintptr_t(0x1234));
    disk_image* img = sentinel;
    o.status = img_open(path.c_str(), &img);
    // Copied into a string here, so that the reason is the one img_open left and not one from the
    // calls below.
    o.reason = img_reason();
    o.out_null = img == nullptr;
    if (img && img != sentinel) {
        o.blocks = img_blocks(img);
        o.format = img_format(img);
        o.locked = img_locked(img);
        img_close(img);
    }
    // Zero means that neither a refused open nor an open and close left a descriptor behind.
    o.descriptors_left = open_descriptors() - before;
    return o;
}

// Runs f in a child process, as an unprivileged user when the test runs as
// root (root opens any file whatever its permission bits), and returns what
// it wrote to the pipe.
std::string in_child(const std::function<std::string()>& f, bool unprivileged) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    // The child inherits a copy of the stdio buffer. Text still waiting in it could come out twice
    // if the child flushes stdout.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. If either call fails the child exits with 3, rather than run f with root's
        // rights and give a misleading result.
        if (unprivileged && ::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string text = f();
        // A short write counts as a failure, so the parent does not take a cut text for a result.
        // _exit ends the child without running the exit handlers and static destructors it copied
        // from the test process.
        ssize_t done = ::write(fds[1], text.data(), text.size());
        ::_exit(done == ssize_t(text.size()) ? 0 : 4);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    // The read ends only when no write end is open, which is why the parent closes its own first.
    // Reading comes before waitpid, since a child with more text than the pipe holds would block
    // in write and never exit.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal ends up here too, because WIFEXITED is false for it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return text;
}

// Returns the full path, so that a table row can create its file and name it in one expression.
std::string put(const scratch_dir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
}

// Rounds up to whole blocks and then trims. For 143361 bytes it makes 281 blocks, 143872 bytes,
// and cuts the last 511.
std::vector<uint8_t> bytes_of(size_t n) {
    auto v = pattern_blocks(uint32_t((n + 511) / 512));
    v.resize(n);
    return v;
}

// The header follows f and the data follows data_bytes, so the two can be made to disagree:
// .blocks = 16 with 15 * 512 bytes gives a file that ends one block early.
std::vector<uint8_t> twoimg(twoimg_fields f, uint32_t data_bytes) {
    return make_2img(f, bytes_of(data_bytes));
}

// One row of the table: a file to make and what img_open must say of it. A row with status 0 may
// carry a reason as well, as the images that open locked do.
struct open_case {
    const char* name;
    std::function<std::string(const scratch_dir&)> make;  // makes the file, gives the path to open
    int status;
    // These and locked are compared only when status is 0; refused rows fill them with zeros to
    // reach the reason.
    uint32_t blocks = 0, format = 0;
    bool locked = false;
    const char* reason = "";  // "" on success: none; else a part of the reason
    bool unprivileged = false;
};

// 280 blocks of 512 bytes.
constexpr uint32_t k_disk525 = 143360;
// 35 tracks of 6656 bytes. Such an image still reports 280 blocks.
constexpr uint32_t k_nib35 = 232960;

TEST(ImageOpen, EveryKindOfFileOpensAsWhatItIsOrIsRefusedWithItsReason) {
    const open_case cases[] = {
        {"missing file", [](auto& d) { return d.file("none.po"); }, ENOENT, 0, 0, false, std::strerror(ENOENT)},
        {"directory",
         [](auto& d) {
             std::filesystem::create_directory(d.file("dir.po"));
             return d.file("dir.po");
         },
         EISDIR, 0, 0, false, std::strerror(EISDIR)},
        {"unreadable file",
         [](auto& d) {
             // The directory is opened up to other users so that the child can reach the file.
             // Otherwise EACCES could come from the path and the row would pass without testing
             // mode 0 on the file itself.
             auto p = put(d, "secret.po", bytes_of(512));
             ::chmod(d.path().c_str(), 0755);
             ::chmod(p.c_str(), 0);
             return p;
         },
         EACCES, 0, 0, false, std::strerror(EACCES), true},
        {"file without write permission opens locked",
         [](auto& d) {
             // Without search permission on the directory the unprivileged child could not open
             // the file at all, locked or not.
             auto p = put(d, "ro.po", bytes_of(k_disk525));
             ::chmod(d.path().c_str(), 0755);
             ::chmod(p.c_str(), 0444);
             return p;
         },
         0, 280, 1, true, "write-protected", true},
        {"FIFO",
         [](auto& d) {
             ::mkfifo(d.file("pipe.po").c_str(), 0644);
             // A blocking open of a FIFO for reading waits for a writer, and there is none here.
             // An img_open that waited would hang the test instead of failing it.
             return d.file("pipe.po");
         },
         IMG_BAD_IMAGE, 0, 0, false, "not a regular file"},
        {"device", [](auto&) { return std::string("/dev/null"); }, IMG_BAD_IMAGE, 0, 0, false, "not a regular file"},
        {"empty file", [](auto& d) { return put(d, "empty.po", {}); }, IMG_BAD_IMAGE, 0, 0, false, "empty file"},
        {"no extension", [](auto& d) { return put(d, "disk", bytes_of(512)); }, IMG_UNRECOGNISED, 0, 0, false,
         "no file-name extension"},
        {"unknown extension", [](auto& d) { return put(d, "disk.img", bytes_of(512)); }, IMG_UNRECOGNISED, 0, 0,
         false, "\"img\""},
        {"five-character extension", [](auto& d) { return put(d, "disk.image", bytes_of(512)); },
         IMG_UNRECOGNISED, 0, 0, false, "\"image\""},
        {"only '.' in a directory name",
         [](auto& d) {
             std::filesystem::create_directory(d.file("x.po"));
             // The file itself has no extension. The expected reason quotes everything after the
             // last '.', slash included, which shows that "po" from the directory name was not
             // taken for one.
             return put(d, "x.po/disk", bytes_of(512));
         },
         IMG_UNRECOGNISED, 0, 0, false, "\"po/disk\""},
        {"hdv without 2IMG header", [](auto& d) { return put(d, "hd.hdv", bytes_of(512)); }, IMG_UNRECOGNISED, 0,
         0, false, "\"hdv\""},
        {"hdv with 2IMG header", [](auto& d) { return put(d, "hd.hdv", twoimg({.blocks = 16}, 16 * 512)); }, 0,
         16, 1, false},
        {"2IMG magic wins over the po extension",
         [](auto& d) { return put(d, "dos.po", twoimg({.format = 0, .blocks = 16}, 16 * 512)); }, 0, 16, 0, false},
        {"upper-case DSK", [](auto& d) { return put(d, "DISK.DSK", bytes_of(k_disk525)); }, 0, 280, 0, false},
        {"do", [](auto& d) { return put(d, "disk.do", bytes_of(k_disk525)); }, 0, 280, 0, false},
        {"po", [](auto& d) { return put(d, "disk.po", bytes_of(k_disk525)); }, 0, 280, 1, false},
        {"raw", [](auto& d) { return put(d, "disk.raw", bytes_of(3 * 512)); }, 0, 3, 1, false},
        {"po one byte too long", [](auto& d) { return put(d, "disk.po", bytes_of(k_disk525 + 1)); },
         IMG_BAD_IMAGE, 0, 0, false, "143361 bytes is not a multiple of 512"},
        {"nib of 35 tracks opens locked", [](auto& d) { return put(d, "disk.nib", bytes_of(k_nib35)); }, 0, 280,
         2, true, "nibble image: write-protected"},
        {"nib not of whole tracks", [](auto& d) { return put(d, "disk.nib", bytes_of(6657)); }, IMG_BAD_IMAGE, 0,
         0, false, "not a multiple of 6656"},
        {"three bytes", [](auto& d) { return put(d, "tiny.po", bytes_of(3)); }, IMG_BAD_IMAGE, 0, 0, false,
         "too short"},
        {"2IMG header cut short",
         [](auto& d) {
             // The magic survives the cut, so the file is still taken for a 2IMG and refused for
             // its length.
             auto f = twoimg({.blocks = 1}, 0);
             f.resize(40);
             return put(d, "cut.2mg", f);
         },
         IMG_BAD_IMAGE, 0, 0, false, "shorter than the 64-byte header"},
        {"2IMG version 256", [](auto& d) { return put(d, "v.2mg", twoimg({.blocks = 2, .version = 256}, 1024)); },
         0, 2, 1, false},
        {"2IMG version 257", [](auto& d) { return put(d, "v.2mg", twoimg({.blocks = 2, .version = 257}, 1024)); },
         IMG_UNRECOGNISED, 0, 0, false, "version 257"},
        {"2IMG with the locked flag",
         [](auto& d) { return put(d, "l.2mg", twoimg({.flags = 0x80000000u, .blocks = 2}, 1024)); }, 0, 2, 1,
         true, "locked: write-protected"},
        {"2IMG data offset inside the header",
         [](auto& d) { return put(d, "o.2mg", twoimg({.blocks = 1, .data_offset = 32}, 512)); }, IMG_BAD_IMAGE, 0,
         0, false, "2IMG data offset 32 lies inside the header"},
        {"2IMG data past the end of the file",
         [](auto& d) { return put(d, "s.2mg", twoimg({.blocks = 16}, 15 * 512)); }, IMG_BAD_IMAGE, 0, 0, false,
         "runs past the end"},
        {"2IMG data region beyond 4 GB",
         [](auto& d) {
             // Offset and size whose 32-bit sum wraps to a small number.
             auto f = twoimg({.blocks = 1}, 512);
             // 0xFFFFFF00 + 512 is 0x100 in 32 bits, which lies inside this 576-byte file. Only a
             // sum in a wider type sees that the data runs past the end.
             put_le(f, 24, 0xFFFFFF00u, 4);
             return put(d, "h.2mg", f);
         },
         IMG_BAD_IMAGE, 0, 0, false, "runs past the end"},
        {"2IMG comment inside the data",
         [](auto& d) {
             auto f = twoimg({.blocks = 2}, 1024 + 16);
             // The data covers bytes 64 to 1087, so a comment at 576 starts at the second block.
             put_le(f, 32, 64 + 512, 4), put_le(f, 36, 16, 4);
             return put(d, "c.2mg", f);
         },
         IMG_BAD_IMAGE, 0, 0, false, "comment (offset 576, 16 bytes) lies inside the data"},
        {"2IMG creator data after the data",
         [](auto& d) {
             auto f = twoimg({.blocks = 2}, 1024 + 16);
             // Offset 1088 is the first byte after the data. Touching the data's end is allowed;
             // only an overlap is refused.
             put_le(f, 40, 64 + 1024, 4), put_le(f, 44, 16, 4);
             return put(d, "k.2mg", f);
         },
         0, 2, 1, false},
        {"2IMG format 3", [](auto& d) { return put(d, "f.2mg", twoimg({.format = 3, .blocks = 2}, 1024)); },
         IMG_BAD_IMAGE, 0, 0, false, "format 3"},
        {"2IMG ProDOS order without blocks", [](auto& d) { return put(d, "z.2mg", twoimg({}, 1024)); },
         IMG_BAD_IMAGE, 0, 0, false, "block count 0"},
        {"2IMG DOS order counts blocks from the data length",
         [](auto& d) { return put(d, "d.2mg", twoimg({.format = 0, .data_length = k_disk525}, k_disk525)); }, 0,
         280, 0, false},
        {"2IMG nibbles open locked, blocks from the data length",
         [](auto& d) { return put(d, "n.2mg", twoimg({.format = 2, .data_length = k_nib35}, k_nib35)); }, 0, 280,
         2, true, "nibble image: write-protected"},
        {"2IMG nibbles short of 35 tracks",
         [](auto& d) { return put(d, "n.2mg", twoimg({.format = 2, .data_length = k_nib35}, 34 * 6656)); },
         IMG_BAD_IMAGE, 0, 0, false, "runs past the end"},
        {"DiskCopy 800 KB", [](auto& d) { return put(d, "disk.dc", make_diskcopy(bytes_of(819200))); }, 0, 1600,
         1, false},
        {"DiskCopy private word $0101",
         [](auto& d) { return put(d, "disk.dc", make_diskcopy(bytes_of(1024), 0, 0x0101)); }, IMG_BAD_IMAGE, 0, 0,
         false, "private word $0101"},
        {"DiskCopy data below one block", [](auto& d) { return put(d, "disk.dc", make_diskcopy(bytes_of(256))); },
         IMG_BAD_IMAGE, 0, 0, false, "data size 256 is below 512"},
        {"DiskCopy data and tags past the end",
         [](auto& d) { return put(d, "disk.dc", make_diskcopy(bytes_of(1024), 24, 0x0100, 2048)); }, IMG_BAD_IMAGE,
         0, 0, false, "run past the end"},
        {"DiskCopy header cut short",
         [](auto& d) {
             auto f = make_diskcopy(bytes_of(1024));
             f.resize(50);
             return put(d, "disk.dc", f);
         },
         IMG_BAD_IMAGE, 0, 0, false, "shorter than the 84-byte header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each row, since several rows use the same file name.
        scratch_dir dir;
        std::string path = c.make(dir);

        // The file is made in the test process, under its own user; only the open runs in the
        // child. The result has to travel as text because the child's memory is a separate copy.
        observation o = c.unprivileged ? observation::decode(in_child([&] { return observe(path).encode(); }, true))
                                       : observe(path);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out_null, c.status != 0);
        EXPECT_EQ(o.descriptors_left, 0);
        if (c.status == 0) {
            EXPECT_EQ(o.blocks, c.blocks);
            EXPECT_EQ(o.format, c.format);
            EXPECT_EQ(o.locked, c.locked);
        }
        if (c.reason[0]) {
            EXPECT_NE(o.reason.find(c.reason), std::string::npos) << o.reason;
        } else {
            // Rows that run in this process share img_reason, so a reason left over from an
            // earlier refused row would show here.
            EXPECT_EQ(o.reason, "");
        }
    }
}

// An open file must be recognised as the same file through its own path, a hard link and a path
// with "./" in it. Comparing path strings would miss the last two.
TEST(ImageOpen, OneFileOpensOnceWhateverThePath) {
    scratch_dir dir;
    std::string path = put(dir, "a.po", bytes_of(4096));
    std::filesystem::create_hard_link(path, dir.file("b.po"));
    disk_image* first = nullptr;
    ASSERT_EQ(img_open(path.c_str(), &first), 0);
    for (const std::string& other : {path, dir.file("b.po"), dir.file("./a.po")}) {
        SCOPED_TRACE(other);
        // Starts out non-null, so that the null found afterwards is img_open's doing.
        disk_image* second = first;
        EXPECT_EQ(img_open(other.c_str(), &second), IMG_ALREADY_MOUNTED);
        EXPECT_EQ(second, nullptr);
        EXPECT_STREQ(img_reason(), "already mounted");
    }
    EXPECT_EQ(img_close(first), 0);
    disk_image* again = nullptr;
    // Closing must release the file under all its names: it was opened as a.po and opens again as
    // b.po.
    EXPECT_EQ(img_open(dir.file("b.po").c_str(), &again), 0);
    EXPECT_EQ(img_close(again), 0);
    EXPECT_EQ(img_close(nullptr), 0);
}

struct transfer_case {
    const char* name;
    bool write;
    uint32_t first, count;
    int status;
};

TEST(ImageTransfer, RunsAtTheBoundsOfTheImage) {
    scratch_dir dir;
    // 2IMG with padding between header and data, so that the data offset counts.
    auto data = pattern_blocks(16);
    // With the data at 128, a transfer that assumed it follows the 64-byte header would be 64
    // bytes off and fail the comparison.
    std::string path = put(dir, "t.2mg", make_2img({.blocks = 16, .data_offset = 128}, data));
    disk_image* img = nullptr;
    ASSERT_EQ(img_open(path.c_str(), &img), 0);
    // The wrapping rows catch a bound check done as first + count in 32 bits: 0xFFFFFFFF + 2 gives
    // 1 and 1 + 0xFFFFFFFF gives 0, both below 16.
    const transfer_case cases[] = {
        {"first block", false, 0, 1, 0},
        {"last block", false, 15, 1, 0},
        {"all blocks", false, 0, 16, 0},
        {"block count", false, 16, 1, IMG_OUT_OF_RANGE},
        {"two from the last", false, 15, 2, IMG_OUT_OF_RANGE},
        {"a run that wraps 32 bits", false, 0xFFFFFFFFu, 2, IMG_OUT_OF_RANGE},
        {"a huge count", false, 1, 0xFFFFFFFFu, IMG_OUT_OF_RANGE},
        {"write block count", true, 16, 1, IMG_OUT_OF_RANGE},
        {"write a wrapping run", true, 0xFFFFFFFFu, 2, IMG_OUT_OF_RANGE},
    };
    std::vector<uint8_t> buf(16 * 512);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each case, so that blocks left by an earlier read cannot pass for a new
        // one.
        std::fill(buf.begin(), buf.end(), 0xEE);
        int status = c.write ? img_write_blocks(img, buf.data(), c.first, c.count)
                             : img_read_blocks(img, buf.data(), c.first, c.count);
        EXPECT_EQ(status, c.status);
        if (!c.write && status == 0) {
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + c.count * 512, data.begin() + c.first * 512));
        }
    }
    EXPECT_EQ(img_close(img), 0);
    // Compares the header and the padding as well as the data.
    EXPECT_EQ(read_file(path), make_2img({.blocks = 16, .data_offset = 128}, data)) << "a refused write wrote";
}

TEST(ImageTransfer, NibbleTracksAndLockedImagesRefuseWrites) {
    scratch_dir dir;
    auto tracks = bytes_of(k_nib35);
    std::string nib = put(dir, "d.nib", tracks);
    std::string locked = put(dir, "l.2mg", make_2img({.flags = 0x80000000u, .blocks = 4}, pattern_blocks(4)));
    disk_image* img = nullptr;
    ASSERT_EQ(img_open(nib.c_str(), &img), 0);
    // In a nibble image the transfer unit is a track of 6656 bytes, not a block, so the buffer has
    // to be that large and the block number is a track number.
    std::vector<uint8_t> track(6656);
    // Track 34 is the last of 35, and 35 is the first number out of range, although img_blocks
    // reports 280 for such an image.
    EXPECT_EQ(img_read_blocks(img, track.data(), 34, 1), 0);
    EXPECT_TRUE(std::equal(track.begin(), track.end(), tracks.begin() + 34 * 6656));
    EXPECT_EQ(img_read_blocks(img, track.data(), 35, 1), IMG_OUT_OF_RANGE);
    // Track 0 is in range, so the refusal comes from the lock alone.
    EXPECT_EQ(img_write_blocks(img, track.data(), 0, 1), IMG_LOCKED);
    EXPECT_EQ(img_close(img), 0);
    ASSERT_EQ(img_open(locked.c_str(), &img), 0);
    std::vector<uint8_t> block(512, 0x11);
    EXPECT_EQ(img_read_blocks(img, block.data(), 3, 1), 0);
    EXPECT_EQ(img_write_blocks(img, block.data(), 3, 1), IMG_LOCKED);
    EXPECT_EQ(img_close(img), 0);
    EXPECT_EQ(read_file(nib), tracks);
    EXPECT_EQ(read_file(locked), make_2img({.flags = 0x80000000u, .blocks = 4}, pattern_blocks(4)));
}

// After img_write_blocks returns, a reader of its own sees the bytes in the
// file, long before the image is closed; the bytes around them stay as they were.
TEST(ImageTransfer, AWriteIsInTheFileWhenTheCallReturns) {
    struct kind {
        const char* name;
        std::vector<uint8_t> file;
        off_t data_offset;
    };
    const auto data = pattern_blocks(32);
    // The kinds differ in where the data starts. The DiskCopy file also has tag bytes, 12 for each
    // of the 32 blocks, which a write must leave alone.
    const kind kinds[] = {
        {"disk.po", data, 0},
        {"disk.2mg", make_2img({.blocks = 32, .data_offset = 96}, data), 96},
        {"disk.dc", make_diskcopy(data, 12 * 32), 84},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        scratch_dir dir;
        std::string path = put(dir, k.name, k.file);
        disk_image* img = nullptr;
        ASSERT_EQ(img_open(path.c_str(), &img), 0);
        // Carried through all the writes to this file, so each comparison also checks that the
        // earlier writes are still there.
        std::vector<uint8_t> want = k.file;
        for (uint32_t block : {5u, 31u, 0u}) {
            std::vector<uint8_t> two(1024);
            for (size_t i = 0; i < two.size(); i++) two[i] = pattern_byte(block, uint32_t(i), 0x5A);
            // Block 31 is the last, and a run of two from there would be refused.
            uint32_t count = block == 31 ? 1 : 2;
            ASSERT_EQ(img_write_blocks(img, two.data(), block, count), 0);
            // For block 5 of disk.2mg this is 96 + 2560 = 2656, and two blocks end at 3680.
            std::copy(two.begin(), two.begin() + count * 512, want.begin() + k.data_offset + block * 512);
            if (std::string(k.name) == "disk.dc")
                put_be(want, 72, diskcopy_checksum(want.data() + 84, data.size()), 4);
            // Asks for one byte more than expected, so that a file that grew differs too. The
            // image is still open at this point.
            EXPECT_EQ(pread_bytes(path, 0, want.size() + 1), want) << "after block " << block;
        }
        EXPECT_EQ(img_close(img), 0);
    }
}

// A write that the kernel refuses (here: past the process's file-size limit)
// fails with -5 and a log line, and the next write in reach still lands.
TEST(ImageTransfer, AFailedWriteIsReportedAndTheImageStaysUsable) {
    scratch_dir dir;
    auto data = pattern_blocks(16);
    std::string path = put(dir, "disk.po", data);
    std::string log = dir.file("log.txt");
    // The limit and the ignored signal apply to a whole process, so they are set in a child and
    // the other tests keep their own.
    std::string got = in_child(
        [&] {
            ::signal(SIGXFSZ, SIG_IGN);
            // 4096 bytes are eight blocks: block 10 starts at 5120, past the limit, while block 2
            // ends at 1536. SIGXFSZ has to be ignored first, as its default action would kill the
            // child instead of letting the write fail with EFBIG.
            rlimit limit = {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            disk_image* img = nullptr;
            if (img_open(path.c_str(), &img) != 0) return std::string("open failed");
            std::vector<uint8_t> block(512, 0xA5);
            int far, near;
            {
                // The log goes to a file, which the parent can still read after the child has
                // exited.
                stdout_to_file to(log);
                far = img_write_blocks(img, block.data(), 10, 1);
                near = img_write_blocks(img, block.data(), 2, 1);
            }
            return std::to_string(far) + " " + std::to_string(near) + " " + std::to_string(img_close(img));
        },
        false);
    // The far write, the near write and the close, in that order.
    EXPECT_EQ(got, "-5 0 0");
    EXPECT_NE(read_text(log).find("\"" + path + "\": Failed (write: " + std::strerror(EFBIG) + ")"),
              std::string::npos)
        << read_text(log);
    // Only block 2 may differ from the original; block 10 keeps its old bytes.
    std::fill(data.begin() + 2 * 512, data.begin() + 3 * 512, 0xA5);
    EXPECT_EQ(read_file(path), data);
}

}  // namespace
