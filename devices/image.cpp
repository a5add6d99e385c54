// Disk-image files: recognising the kind, the header that describes every
// image, and the unit transfers. A file here is the user's disk: nothing that
// is refused is ever written, and a write is in the kernel's hands before the
// transfer reports success.
#include "devices/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

// Image offsets and sizes need 64 bits: a 2IMG data region may end past 4 GB.
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");

namespace {

char reason_text[256];

// Every image open at the moment, so that one file never sits in two
// drives: two records over one file would each write their own view of it.
std::vector<disk_image*> open_images;

constexpr uint32_t k_2img_version_max = 256;
constexpr uint32_t k_dc_header_size = 84;
constexpr uint32_t k_dc_private_word = 0x0100;
constexpr int k_dc_checksum_offset = 72;
// Eight blocks' worth of data per 6656-byte nibble track.
constexpr uint32_t k_nibble_block_bytes = 832;

void set_reason(const char* format, va_list args) { std::vsnprintf(reason_text, sizeof reason_text, format, args); }

// Sets the reason of a refusal and returns its status, so that each check
// ends in one statement.
int refuse(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
int refuse(int status, const char* format, ...) {
    va_list args;
    va_start(args, format);
    set_reason(format, args);
    va_end(args);
    return status;
}
// The C library's error number of the call that just failed, as the reason
// and the status.
int refuse_errno() {
    const int err = errno;
    return refuse(err, "%s", std::strerror(err));
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void put_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i));
}

// A header for a file that has none: a 2IMG header as QOR would write it.
void synthesise_header(disk_image* img, uint32_t format, uint32_t blocks, uint32_t data_offset,
                       uint32_t data_length) {
    uint8_t* h = img->header;
    std::memset(h, 0, IMG_HDR_SIZE);
    std::memcpy(h + IMG_HDR_MAGIC, "2IMG", 4);
    std::memcpy(h + IMG_HDR_CREATOR, "QOR!", 4);
    h[IMG_HDR_HEADER_SIZE] = IMG_HDR_SIZE;
    put_le32(h + IMG_HDR_FORMAT, format);
    put_le32(h + IMG_HDR_FLAGS, img->read_only ? IMG_FLAG_LOCKED : 0);
    put_le32(h + IMG_HDR_BLOCKS, blocks);
    put_le32(h + IMG_HDR_DATA_OFFSET, data_offset);
    put_le32(h + IMG_HDR_DATA_LENGTH, data_length);
}

void lock(disk_image* img) {
    put_le32(img->header + IMG_HDR_FLAGS, img_header_word(img, IMG_HDR_FLAGS) | IMG_FLAG_LOCKED);
}

// Reads exactly n bytes from the start of the file. A short read without an
// error number is a file that changed under us since fstat: -666.
int read_head(FILE* f, uint8_t* buf, size_t n) {
    errno = 0;
    if (::fseeko(f, 0, SEEK_SET) != 0 || std::fread(buf, 1, n, f) != n) {
        const int err = errno;
        return refuse(err ? err : IMG_BAD_IMAGE, "reading the header: %s",
                      err ? std::strerror(err) : "file shorter than its header");
    }
    return 0;
}

int open_2img(disk_image* img, off_t size) {
    if (size < off_t(IMG_HDR_SIZE))
        return refuse(IMG_BAD_IMAGE, "2IMG header: file of %lld bytes is shorter than the 64-byte header",
                      (long long)size);
    if (int status = read_head(img->file, img->header, IMG_HDR_SIZE)) return status;
    uint32_t version = img->header[IMG_HDR_VERSION] | uint32_t(img->header[IMG_HDR_VERSION + 1]) << 8;
    uint32_t format = img_format(img);
    uint32_t blocks = img_blocks(img);
    uint32_t data_offset = img_header_word(img, IMG_HDR_DATA_OFFSET);
    uint32_t data_length = img_header_word(img, IMG_HDR_DATA_LENGTH);
    if (version > k_2img_version_max) return refuse(IMG_UNRECOGNISED, "2IMG version %u is above 256", version);
    if (format > IMG_FORMAT_NIBBLE)
        return refuse(IMG_BAD_IMAGE, "2IMG format %u is none of 0 (DOS), 1 (ProDOS), 2 (nibbles)", format);
    if (data_offset < IMG_HDR_SIZE)
        return refuse(IMG_BAD_IMAGE, "2IMG data offset %u lies inside the header", data_offset);
    // Writers are told to leave the block count 0 in DOS and nibble order.
    if (blocks == 0 && format != IMG_FORMAT_PRODOS) {
        blocks = data_length / (format == IMG_FORMAT_NIBBLE ? k_nibble_block_bytes : IMG_BLOCK_SIZE);
        put_le32(img->header + IMG_HDR_BLOCKS, blocks);
    }
    if (format == IMG_FORMAT_NIBBLE) {
        img->unit_size = IMG_TRACK_SIZE;
        img->units = IMG_NIBBLE_TRACKS;
    } else {
        img->unit_size = IMG_BLOCK_SIZE;
        img->units = blocks;
    }
    if (img->units == 0) return refuse(IMG_BAD_IMAGE, "2IMG block count 0 (data length %u)", data_length);
    uint64_t end = uint64_t(data_offset) + uint64_t(img->units) * img->unit_size;
    if (end > uint64_t(size))
        return refuse(IMG_BAD_IMAGE,
                      "2IMG data (offset %u + %u units of %u bytes) runs past the end of the %lld-byte file",
                      data_offset, img->units, img->unit_size, (long long)size);
    // A comment or creator chunk inside the data region would be written
    // over by the guest's block writes: such a header is refused.
    const struct {
        int offset_field;
        const char* name;
    } k_chunks[] = {{32, "comment"}, {40, "creator data"}};
    for (const auto& chunk : k_chunks) {
        uint32_t at = img_header_word(img, chunk.offset_field);
        uint32_t len = img_header_word(img, chunk.offset_field + 4);
        if (at == 0 || len == 0) continue;
        if (uint64_t(at) < end && uint64_t(at) + len > data_offset)
            return refuse(IMG_BAD_IMAGE, "2IMG %s (offset %u, %u bytes) lies inside the data", chunk.name, at, len);
    }
    img->kind = IMG_KIND_2IMG;
    if (img->read_only) lock(img);
    if (format == IMG_FORMAT_NIBBLE) {
        // A nibble image's tracks are never written back: locking it here
        // (the record only, never the file) keeps writes from being lost
        // without a word.
        img->read_only = 1;
        lock(img);
        img_set_reason("nibble image: write-protected");
    }
    return 0;
}

int open_sectors(disk_image* img, off_t size, uint32_t format) {
    if (size % IMG_BLOCK_SIZE != 0)
        return refuse(IMG_BAD_IMAGE, "sector image of %lld bytes is not a multiple of 512", (long long)size);
    if (uint64_t(size) / IMG_BLOCK_SIZE > UINT32_MAX || uint64_t(size) > UINT32_MAX)
        return refuse(IMG_BAD_IMAGE, "sector image of %lld bytes is too large", (long long)size);
    synthesise_header(img, format, uint32_t(size / IMG_BLOCK_SIZE), 0, uint32_t(size));
    img->kind = IMG_KIND_PLAIN;
    img->unit_size = IMG_BLOCK_SIZE;
    img->units = uint32_t(size / IMG_BLOCK_SIZE);
    return 0;
}

int open_nibbles(disk_image* img, off_t size) {
    if (size % IMG_TRACK_SIZE != 0)
        return refuse(IMG_BAD_IMAGE, "nibble image of %lld bytes is not a multiple of 6656", (long long)size);
    if (uint64_t(size) > UINT32_MAX)
        return refuse(IMG_BAD_IMAGE, "nibble image of %lld bytes is too large", (long long)size);
    img->read_only = 1;
    synthesise_header(img, IMG_FORMAT_NIBBLE, uint32_t(size / k_nibble_block_bytes), 0, uint32_t(size));
    img->kind = IMG_KIND_PLAIN;
    img->unit_size = IMG_TRACK_SIZE;
    img->units = IMG_NIBBLE_TRACKS;
    img_set_reason("nibble image: write-protected");
    return 0;
}

int open_diskcopy(disk_image* img, off_t size) {
    if (size < off_t(k_dc_header_size))
        return refuse(IMG_BAD_IMAGE, "DiskCopy header: file of %lld bytes is shorter than the 84-byte header",
                      (long long)size);
    uint8_t dc[k_dc_header_size];
    if (int status = read_head(img->file, dc, sizeof dc)) return status;
    uint32_t data_size = be32(dc + 64);
    uint32_t tag_size = be32(dc + 68);
    uint32_t private_word = uint32_t(dc[82]) << 8 | dc[83];
    if (private_word != k_dc_private_word)
        return refuse(IMG_BAD_IMAGE, "DiskCopy private word $%04X is not $0100", private_word);
    if (data_size < IMG_BLOCK_SIZE) return refuse(IMG_BAD_IMAGE, "DiskCopy data size %u is below 512", data_size);
    if (uint64_t(k_dc_header_size) + data_size + tag_size > uint64_t(size))
        return refuse(IMG_BAD_IMAGE,
                      "DiskCopy data and tags (84 + %u + %u bytes) run past the end of the %lld-byte file",
                      data_size, tag_size, (long long)size);
    synthesise_header(img, IMG_FORMAT_PRODOS, data_size / IMG_BLOCK_SIZE, k_dc_header_size, data_size);
    img->kind = IMG_KIND_DISKCOPY;
    img->unit_size = IMG_BLOCK_SIZE;
    img->units = data_size / IMG_BLOCK_SIZE;
    return 0;
}

// The kind from the text after the last '.' of the whole path.
int open_by_extension(disk_image* img, const char* path, off_t size) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return refuse(IMG_UNRECOGNISED, "no file-name extension to tell the image kind");
    const char* ext = dot + 1;
    char lower[4] = {};
    size_t len = std::strlen(ext);
    if (len <= 3)
        for (size_t i = 0; i < len; i++) lower[i] = char(ext[i] >= 'A' && ext[i] <= 'Z' ? ext[i] + 32 : ext[i]);
    if (len <= 3 && (!std::strcmp(lower, "dsk") || !std::strcmp(lower, "do")))
        return open_sectors(img, size, IMG_FORMAT_DOS);
    if (len <= 3 && (!std::strcmp(lower, "po") || !std::strcmp(lower, "raw")))
        return open_sectors(img, size, IMG_FORMAT_PRODOS);
    if (len <= 3 && !std::strcmp(lower, "nib")) return open_nibbles(img, size);
    if (len <= 3 && !std::strcmp(lower, "dc")) return open_diskcopy(img, size);
    return refuse(IMG_UNRECOGNISED, "extension \"%.16s\" names no image kind, and the file has no 2IMG header", ext);
}

// The DiskCopy data checksum: from 0, for every big-endian data word, add
// it and rotate the 32 bits right by one.
int update_diskcopy_checksum(disk_image* img) {
    uint32_t data_size = img_header_word(img, IMG_HDR_DATA_LENGTH);
    if (::fseeko(img->file, k_dc_header_size, SEEK_SET) != 0) return -1;
    uint32_t sum = 0;
    static uint8_t chunk[65536];
    for (uint32_t done = 0; done < data_size;) {
        size_t n = std::min<uint32_t>(sizeof chunk, data_size - done);
        if (std::fread(chunk, 1, n, img->file) != n) return -1;
        for (size_t i = 0; i + 1 < n; i += 2) {
            sum += uint32_t(chunk[i]) << 8 | chunk[i + 1];
            sum = sum >> 1 | sum << 31;
        }
        done += uint32_t(n);
    }
    uint8_t stored[4];
    put_be32(stored, sum);
    if (::fseeko(img->file, k_dc_checksum_offset, SEEK_SET) != 0) return -1;
    if (std::fwrite(stored, 1, 4, img->file) != 4 || std::fflush(img->file) != 0) return -1;
    return 0;
}

void log_write_failure(const disk_image* img, const char* what, int err) {
    std::printf("\n    - Writing image \"%s\": Failed (%s: %s)\n", img->path, what,
                err ? std::strerror(err) : "short write");
}

// Checks a run of units against the image and positions the stream at it.
int seek_run(disk_image* img, uint32_t first, uint32_t count) {
    if (uint64_t(first) + count > img->units) return IMG_OUT_OF_RANGE;
    uint64_t offset = uint64_t(img_header_word(img, IMG_HDR_DATA_OFFSET)) + uint64_t(first) * img->unit_size;
    if (::fseeko(img->file, off_t(offset), SEEK_SET) != 0) return IMG_SEEK_FAILED;
    return 0;
}

// What an open holds so far: the descriptor, then the record with its path
// and the stream over the descriptor.
struct pending_open {
    int fd = -1;
    disk_image* img = nullptr;
};

// Releases what a refused open holds; the stream owns the descriptor once
// there is one.
void release(const pending_open& held) {
    if (held.img && held.img->file)
        std::fclose(held.img->file);
    else if (held.fd >= 0)
        ::close(held.fd);
    if (held.img) {
        std::free(held.img->path);
        std::free(held.img);
    }
}

// Every step of an open, each refusal with its reason; what it took is in
// `held` either way.
int open_file(const char* path, pending_open* held) {
    // Non-blocking, so that a FIFO named as an image cannot hold the open;
    // the file's type is checked before anything is read.
    int read_only = 0;
    held->fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY);
    int write_err = 0;
    if (held->fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        write_err = errno;
        read_only = 1;
        held->fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    }
    if (held->fd < 0) return refuse_errno();
    struct stat st;
    if (::fstat(held->fd, &st) != 0) return refuse_errno();
    if (!S_ISREG(st.st_mode)) return refuse(IMG_BAD_IMAGE, "not a regular file");
    if (st.st_size == 0) return refuse(IMG_BAD_IMAGE, "empty file");
    for (const disk_image* other : open_images)
        if (other->dev == st.st_dev && other->ino == st.st_ino) return refuse(IMG_ALREADY_MOUNTED, "already mounted");
    ::fcntl(held->fd, F_SETFL, ::fcntl(held->fd, F_GETFL) & ~O_NONBLOCK);

    disk_image* img = held->img = static_cast<disk_image*>(std::calloc(1, sizeof(disk_image)));
    if (!img) return refuse(IMG_NO_MEMORY, "no memory for the image record");
    img->read_only = read_only;
    img->dev = st.st_dev;
    img->ino = st.st_ino;
    img->path = strdup(path);
    if (!img->path) return refuse(IMG_NO_MEMORY, "no memory for the image record");
    img->file = ::fdopen(held->fd, read_only ? "rb" : "r+b");
    if (!img->file) return refuse_errno();
    // Every write is flushed at once and every transfer is whole units, so a
    // stream buffer would only copy; without one a refused write leaves no
    // bytes behind to land later.
    std::setvbuf(img->file, nullptr, _IONBF, 0);

    uint8_t magic[4];
    if (st.st_size < 4)
        return refuse(IMG_BAD_IMAGE, "file of %lld bytes is too short for any image", (long long)st.st_size);
    if (int status = read_head(img->file, magic, 4)) return status;
    const bool has_header = std::memcmp(magic, "2IMG", 4) == 0;
    if (int status = has_header ? open_2img(img, st.st_size) : open_by_extension(img, path, st.st_size))
        return status;
    if (read_only && write_err && !reason_text[0])
        img_set_reason("file not writable (%s): write-protected", std::strerror(write_err));
    else if (!reason_text[0] && img_locked(img))
        img_set_reason("2IMG image locked: write-protected");
    return 0;
}

}  // namespace

const char* img_reason() { return reason_text; }

void img_clear_reason() { reason_text[0] = 0; }

void img_set_reason(const char* format, ...) {
    va_list args;
    va_start(args, format);
    set_reason(format, args);
    va_end(args);
}

int img_open(const char* path, disk_image** out) {
    *out = nullptr;
    img_clear_reason();
    pending_open held;
    if (const int status = open_file(path, &held)) {
        release(held);
        return status;
    }
    open_images.push_back(held.img);
    *out = held.img;
    return 0;
}

int img_read_blocks(disk_image* img, uint8_t* buffer, uint32_t first, uint32_t count) {
    if (int status = seek_run(img, first, count)) return status;
    if (std::fread(buffer, img->unit_size, count, img->file) != count) {
        std::clearerr(img->file);
        return IMG_SHORT_TRANSFER;
    }
    return 0;
}

int img_write_blocks(disk_image* img, const uint8_t* buffer, uint32_t first, uint32_t count) {
    if (img_locked(img)) return IMG_LOCKED;
    if (int status = seek_run(img, first, count)) return status;
    errno = 0;
    if (std::fwrite(buffer, img->unit_size, count, img->file) != count) {
        log_write_failure(img, "write", errno);
        std::clearerr(img->file);
        return IMG_SHORT_TRANSFER;
    }
    errno = 0;
    if (std::fflush(img->file) != 0) {
        log_write_failure(img, "flush", errno);
        std::clearerr(img->file);
        return IMG_SHORT_TRANSFER;
    }
    if (img->kind == IMG_KIND_DISKCOPY) {
        errno = 0;
        if (update_diskcopy_checksum(img) != 0) {
            log_write_failure(img, "checksum", errno);
            std::clearerr(img->file);
            return IMG_SHORT_TRANSFER;
        }
    }
    return 0;
}

int img_close(disk_image* img) {
    if (!img) return 0;
    open_images.erase(std::remove(open_images.begin(), open_images.end(), img), open_images.end());
    errno = 0;
    int status = std::fclose(img->file);
    if (status != 0)
        std::printf("\n    - Closing image \"%s\": Failed (%s)\n", img->path,
                    errno ? std::strerror(errno) : "unknown error");
    std::free(img->path);
    std::free(img);
    return status;
}
