// The launcher of the real program: its window dump reader over dumps made
// here, and the window it finds on its private server.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

// The most significant byte goes out first: 0x01020304 is stored as 01 02 03 04. The shift counter
// must be signed, because the loop ends when it falls below zero.
void put_be32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
void put_be16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

// One pixel layout. A byte_order of 0 stores a pixel's low byte first, 1 its high byte first. The
// masks place each channel in the pixel and are zero in the cases that go through a colour map.
struct xwd_case {
    const char* name;
    uint32_t bits_per_pixel, visual, byte_order, red_mask, green_mask, blue_mask;
};

// A 3x2 dump whose pixel values are the given ones, rows padded to 4 bytes,
// a window name in the header and, for a colour map, entry i = value i.
std::vector<uint8_t> make_xwd(const xwd_case& c, const std::vector<uint32_t>& pixels,
                              const std::vector<uint32_t>& map_rgb) {
    const uint32_t width = 3, height = 2, bpp = c.bits_per_pixel / 8;
    // Rounds the row up to a multiple of 4: three 24-bit pixels take 9 bytes and make a 12-byte
    // line, three 16-bit ones 6 and 8, while 32-bit rows need no padding.
    const uint32_t line = (width * bpp + 3) & ~3u;
    const std::string name = "qor";
    std::vector<uint8_t> v;
    // Twenty-five words give 100 fixed bytes. The first word is the whole header size, which
    // counts the name and its terminating zero: 104 for "qor". The pixel offset depends on it.
    const uint32_t header[25] = {uint32_t(100 + name.size() + 1), 7, 2, c.bits_per_pixel, width, height, 0,
                                 c.byte_order, 32, c.byte_order, 32, c.bits_per_pixel, line, c.visual,
                                 c.red_mask, c.green_mask, c.blue_mask, 8, uint32_t(map_rgb.size()),
                                 uint32_t(map_rgb.size()), width, height, 0, 0, 0};
    for (uint32_t h : header) put_be32(v, h);
    v.insert(v.end(), name.begin(), name.end());
    v.push_back(0);
    for (size_t i = 0; i < map_rgb.size(); i++) {
        put_be32(v, uint32_t(i));
        // Colour map channels are 16 bits wide; multiplying by 0x101 repeats the byte, so 0x12
        // becomes 0x1212 and 0xFF becomes the full 0xFFFF.
        for (int s : {16, 8, 0}) put_be16(v, uint16_t(((map_rgb[i] >> s) & 0xFF) * 0x101));
        // The flags byte and a pad byte complete the 12-byte entry.
        v.push_back(7);
        v.push_back(0);
    }
    for (uint32_t y = 0; y < height; y++) {
        size_t row = v.size();
        for (uint32_t x = 0; x < width; x++) {
            uint32_t p = pixels[y * width + x];
            for (uint32_t b = 0; b < bpp; b++)
                v.push_back(uint8_t(c.byte_order ? p >> (8 * (bpp - 1 - b)) : p >> (8 * b)));
        }
        // Padding is filled with 0xEE, not zero, so a reader that ignores the line length picks up
        // wrong pixels in the second row.
        v.resize(row + line, 0xEE);
    }
    return v;
}

// Six colours in row order for the 3x2 image. The last has three different channel values, so
// swapped channels show up.
const std::vector<uint32_t> k_want = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x804020};

}  // namespace

TEST(Launcher, ReadsWindowDumpsOfEachPixelLayout) {
    const xwd_case cases[] = {
        {"32 bits, LSB first", 32, 4, 0, 0xFF0000, 0x00FF00, 0x0000FF},
        {"32 bits, MSB first", 32, 4, 1, 0xFF0000, 0x00FF00, 0x0000FF},
        {"24 bits, blue high", 24, 4, 0, 0x0000FF, 0x00FF00, 0xFF0000},
        {"16 bits, 5-6-5", 16, 4, 0, 0xF800, 0x07E0, 0x001F},
    };
    for (const xwd_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pixels;
        for (uint32_t rgb : k_want) {
            uint32_t p = 0;
            for (auto [mask, value] : {std::pair{c.red_mask, rgb >> 16 & 0xFF}, std::pair{c.green_mask, rgb >> 8 & 0xFF},
                                       std::pair{c.blue_mask, rgb & 0xFF}}) {
                // The mask shifted down to bit 0 is the channel's largest value: 0xF800 gives 31
                // at shift 11, so red 0x80 becomes 128 * 31 / 255 = 15 and is stored as 0x7800. A
                // mask must not be zero here, as __builtin_ctz(0) is undefined.
                uint32_t top = mask >> __builtin_ctz(mask);
                p |= (value * top / 255) << __builtin_ctz(mask);
            }
            pixels.push_back(p);
        }
        qor_test::rgb_image img;
        std::string error;
        ASSERT_TRUE(qor_test::read_xwd(make_xwd(c, pixels, {}), &img, &error)) << error;
        ASSERT_EQ(img.width, 3);
        ASSERT_EQ(img.height, 2);
        for (int i = 0; i < 6; i++) {
            uint32_t want = k_want[size_t(i)];
            // The lost low bits make an exact match impossible, so the expected colour takes the
            // same round trip with truncating divisions: 0x804020 comes back as 0x7B3C18.
            if (c.bits_per_pixel == 16) {
                // Five or six bits per channel come back scaled to eight.
                auto keep = [](uint32_t v, uint32_t top) { return v * top / 255 * 255 / top; };
                want = keep(want >> 16 & 0xFF, 31) << 16 | keep(want >> 8 & 0xFF, 63) << 8 | keep(want & 0xFF, 31);
            }
            EXPECT_EQ(img.at(i % 3, i / 3), want) << i;
        }
    }
}

TEST(Launcher, ReadsAnEightBitDumpThroughItsColourMap) {
    // Entry 0 is a decoy and black sits at entry 6, so pixel 6 must be looked up to give the first
    // expected colour.
    std::vector<uint32_t> map = {0x123456, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x804020, 0x000000};
    qor_test::rgb_image img;
    std::string error;
    ASSERT_TRUE(qor_test::read_xwd(make_xwd({"8 bits", 8, 3, 0, 0, 0, 0}, {6, 1, 2, 3, 4, 5}, map), &img, &error))
        << error;
    for (int i = 0; i < 6; i++) EXPECT_EQ(img.at(i % 3, i / 3), k_want[size_t(i)]) << i;
}

TEST(Launcher, RefusesBrokenWindowDumps) {
    const xwd_case rgb32 = {"32 bits", 32, 4, 0, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<uint8_t> good = make_xwd(rgb32, {0, 1, 2, 3, 4, 5}, {});
    // At 32 bits there is no row padding, so the missing byte belongs to the last pixel.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    // One byte short of the 100-byte fixed header.
    std::vector<uint8_t> short_header(good.begin(), good.begin() + 99);
    std::vector<uint8_t> version = good;
    // Byte 7 is the low byte of the second big-endian header word, the version, which make_xwd
    // sets to 7.
    version[7] = 6;
    // The map has entries 0 to 5, and only the last pixel, 9, falls outside it.
    std::vector<uint8_t> unmapped = make_xwd({"8 bits", 8, 3, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 9}, {0, 0, 0, 0, 0, 0});
    struct {
        const char* name;
        // A reference, so the vectors above must outlive the table.
        const std::vector<uint8_t>& dump;
    } cases[] = {{"last byte missing", truncated},
                 {"header cut", short_header},
                 {"version 6", version},
                 {"pixel outside the colour map", unmapped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qor_test::rgb_image img;
        std::string error;
        EXPECT_FALSE(qor_test::read_xwd(c.dump, &img, &error));
        EXPECT_NE(error, "");
    }
}

// The window is found on the test's own server, takes keys and clicks, and
// its dump has the program's size.
TEST(Launcher, FindsDrivesAndDumpsTheProgramsWindow) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("spin_rom_rom01.bin"));
    ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
    EXPECT_NE(q.display(), "");
    // The display must differ from the one the test inherited, or keys and clicks would land in
    // the user's own session. The conditional avoids building a string from a null pointer when
    // DISPLAY is unset.
    EXPECT_NE(q.display(), std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""));
    EXPECT_TRUE(q.type("a1\n")) << q.error();
    EXPECT_TRUE(q.key("ctrl+a")) << q.error();
    EXPECT_TRUE(q.click(320, 240)) << q.error();
    qor_test::rgb_image shot;
    ASSERT_TRUE(q.screenshot(&shot)) << q.error();
    // The video start-up's screen: 640x400 for the first start's choices.
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 400);
    EXPECT_EQ(shot.rgb.size(), size_t(640 * 400 * 3));
    // The signal comes last because the input and the dump need a live window; exit status 0 then
    // shows the program ended by itself and was not killed by the signal.
    q.send_signal(SIGTERM);
    qor_test::qor_exit end = q.wait_exit();
    EXPECT_TRUE(end.exited && end.status == 0) << end.log;
}
