// Disk-image files: the one module that reads and writes image files. Every
// open image, whatever its kind, is described by a 64-byte header in the 2IMG
// layout (synthesised when the file has none) and moves fixed-size units:
// 512-byte blocks for sector images, 6656-byte tracks for nibble images.
// Users: the IWM drives and the SmartPort units.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>

// Status codes of img_open and the transfers. A positive value is the C
// library's error number of a file that cannot be opened.
enum : int {
    IMG_OK = 0,
    IMG_NO_MEMORY = -1,       // open: the record cannot be allocated
    IMG_LOCKED = -1,          // write: the image is locked (flags bit 31)
    IMG_UNRECOGNISED = -2,    // open: no or unknown extension, 2IMG version above 256
    IMG_OUT_OF_RANGE = -2,    // transfer: the run lies outside the image
    IMG_ALREADY_MOUNTED = -3, // open: the same file (device and inode) is open already
    IMG_SEEK_FAILED = -4,     // transfer: the stream cannot be positioned
    IMG_SHORT_TRANSFER = -5,  // transfer: fewer bytes moved than asked, or flush failed
    IMG_BAD_IMAGE = -666,     // open: bad size, bad header field, not a regular file
};

// Values of disk_image::kind.
enum : int32_t { IMG_KIND_2IMG = 0, IMG_KIND_PLAIN = 1, IMG_KIND_DISKCOPY = 2 };

// Values of the header's format word.
enum : uint32_t { IMG_FORMAT_DOS = 0, IMG_FORMAT_PRODOS = 1, IMG_FORMAT_NIBBLE = 2 };

// Header offsets (little-endian words, as in a 2IMG file).
enum : int {
    IMG_HDR_MAGIC = 0, IMG_HDR_CREATOR = 4, IMG_HDR_HEADER_SIZE = 8, IMG_HDR_VERSION = 10,
    IMG_HDR_FORMAT = 12, IMG_HDR_FLAGS = 16, IMG_HDR_BLOCKS = 20, IMG_HDR_DATA_OFFSET = 24,
    IMG_HDR_DATA_LENGTH = 28, IMG_HDR_SIZE = 64,
};
constexpr uint32_t IMG_FLAG_LOCKED = 0x80000000u;
constexpr uint32_t IMG_BLOCK_SIZE = 512;
constexpr uint32_t IMG_TRACK_SIZE = 6656;
constexpr uint32_t IMG_NIBBLE_TRACKS = 35;

struct disk_image {
    uint8_t header[IMG_HDR_SIZE]; // 2IMG layout; synthesised headers carry creator "QOR!"
    int32_t kind;                 // IMG_KIND_*; only the layer reads it
    int32_t read_only;            // the file opened for reading only (always for nibble files)
    char* path;                   // heap copy of the path opened
    FILE* file;                   // binary stream, positioned anew before every transfer
    // Filled at open, read by the layer only.
    uint32_t unit_size;           // IMG_BLOCK_SIZE or IMG_TRACK_SIZE
    uint32_t units;               // range limit of the transfers
    dev_t dev;                    // the file's identity, so that no file is open twice
    ino_t ino;
};

// Opens the image at path (used unchanged). On success stores the record
// through out and returns 0; on failure *out is null, nothing is left open,
// and img_reason() says why.
int img_open(const char* path, disk_image** out);
// Reads count units from unit first into buffer (count x unit size bytes).
int img_read_blocks(disk_image* img, uint8_t* buffer, uint32_t first, uint32_t count);
// Writes count units from buffer from unit first on. The bytes are handed to
// the kernel (flushed) before it returns 0, so a killed process loses nothing.
int img_write_blocks(disk_image* img, const uint8_t* buffer, uint32_t first, uint32_t count);
// Closes the stream and releases the record (null is ignored); returns
// fclose's result, 0 when every buffered byte reached the file.
int img_close(disk_image* img);

// The reason of the last open or mount: why it failed, or what a caller
// should know of a success ("nibble image: write-protected"). Empty when
// there is none. Cleared by img_open and img_clear_reason; the loaders set
// their own with img_set_reason.
const char* img_reason();
void img_clear_reason();
void img_set_reason(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Header fields.
inline uint32_t img_header_word(const disk_image* img, int offset) {
    const uint8_t* p = img->header + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t img_format(const disk_image* img) { return img_header_word(img, IMG_HDR_FORMAT); }
inline uint32_t img_blocks(const disk_image* img) { return img_header_word(img, IMG_HDR_BLOCKS); }
inline bool img_locked(const disk_image* img) {
    return (img_header_word(img, IMG_HDR_FLAGS) & IMG_FLAG_LOCKED) != 0;
}
