// Disk-image files made by the tests: a scratch directory, 2IMG and DiskCopy
// 4.2 files built byte by byte from the published layouts, a block pattern
// that tells every block apart, the nibbles a 5.25-inch disk routine writes,
// and reads that bypass the image layer.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qor_test {

// A directory of the test's own, removed with everything in it at the end.
class scratch_dir {
public:
    scratch_dir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qor_disk_XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~scratch_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Byte i of block b: differs between blocks and within one.
inline uint8_t pattern_byte(uint32_t block, uint32_t i, uint8_t seed = 0) {
    return uint8_t((block * 7u + i * 13u + (block >> 8) + seed) ^ (i >> 8));
}
inline std::vector<uint8_t> pattern_blocks(uint32_t blocks, uint8_t seed = 0) {
    std::vector<uint8_t> data(size_t(blocks) * 512);
    for (uint32_t b = 0; b < blocks; b++)
        for (uint32_t i = 0; i < 512; i++) data[size_t(b) * 512 + i] = pattern_byte(b, i, seed);
    return data;
}

inline void put_le(std::vector<uint8_t>& v, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) v[at + size_t(i)] = uint8_t(value >> (8 * i));
}
inline void put_be(std::vector<uint8_t>& v, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) v[at + size_t(i)] = uint8_t(value >> (8 * (bytes - 1 - i)));
}
inline uint32_t get_be32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) << 24 | uint32_t(v[at + 1]) << 16 | uint32_t(v[at + 2]) << 8 | v[at + 3];
}

struct twoimg_fields {
    uint32_t format = 1;
    uint32_t flags = 0;
    uint32_t blocks = 0;
    uint32_t data_offset = 64;
    uint32_t data_length = 0;
    uint16_t version = 1;
};

// A 2IMG file: the 64-byte header, padding up to data_offset, then data.
inline std::vector<uint8_t> make_2img(const twoimg_fields& f, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> file(64);
    file[0] = '2', file[1] = 'I', file[2] = 'M', file[3] = 'G';
    file[4] = 'T', file[5] = 'E', file[6] = 'S', file[7] = 'T';
    put_le(file, 8, 64, 2);
    put_le(file, 10, f.version, 2);
    put_le(file, 12, f.format, 4);
    put_le(file, 16, f.flags, 4);
    put_le(file, 20, f.blocks, 4);
    put_le(file, 24, f.data_offset, 4);
    put_le(file, 28, f.data_length, 4);
    if (f.data_offset > 64) file.resize(f.data_offset);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// The DiskCopy 4.2 data checksum, as the format's own tools compute it.
inline uint32_t diskcopy_checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += uint32_t(data[i]) << 8 | data[i + 1];
        sum = (sum >> 1) | (sum << 31);
    }
    return sum;
}

// A DiskCopy 4.2 file: the 84-byte big-endian header, the data, tag bytes.
inline std::vector<uint8_t> make_diskcopy(const std::vector<uint8_t>& data, uint32_t tag_size = 0,
                                          uint16_t private_word = 0x0100, int64_t data_size = -1) {
    std::vector<uint8_t> file(84);
    const char name[] = "QOR test";
    file[0] = uint8_t(sizeof name - 1);
    for (size_t i = 0; i + 1 < sizeof name; i++) file[1 + i] = uint8_t(name[i]);
    put_be(file, 64, data_size < 0 ? uint32_t(data.size()) : uint32_t(data_size), 4);
    put_be(file, 68, tag_size, 4);
    put_be(file, 72, diskcopy_checksum(data.data(), data.size()), 4);
    file[80] = 1;
    file[81] = 0x22;
    put_be(file, 82, private_word, 2);
    file.resize(84 + data.size() + tag_size);
    std::copy(data.begin(), data.end(), file.begin() + 84);
    return file;
}

// The 6-and-2 nibbles of a data field, checksum included, as a disk routine
// writes them; bad_at replaces one of them with a nibble no disk holds.
inline std::vector<uint8_t> data_field_525(const uint8_t* bytes, int bad_at = -1) {
    static const uint8_t table[64] = {
        0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
        0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
        0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
        0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    uint8_t values[342] = {};
    auto low = [](int b) { return ((b & 1) << 1) | ((b >> 1) & 1); };
    for (int i = 0; i < 256; i++) {
        values[i % 86] |= uint8_t(low(bytes[i]) << (2 * (i / 86)));
        values[86 + i] = uint8_t(bytes[i] >> 2);
    }
    std::vector<uint8_t> out;
    int prev = 0;
    for (uint8_t v : values) {
        out.push_back(table[v ^ prev]);
        prev = v;
    }
    out.push_back(table[prev]);
    if (bad_at >= 0) out[size_t(bad_at)] = 0xAA;
    return out;
}

// Reads through a descriptor of its own: what the kernel holds, whatever
// any stream of the image layer may still keep.
inline std::vector<uint8_t> pread_bytes(const std::string& path, off_t offset, size_t size) {
    std::vector<uint8_t> out(size);
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    ssize_t got = ::pread(fd, out.data(), size, offset);
    ::close(fd);
    out.resize(got < 0 ? 0 : size_t(got));
    return out;
}

// A file of the given size holding zeros (sparse, so large ones cost nothing).
inline bool make_sparse(const std::string& path, off_t size) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
}

}  // namespace qor_test
