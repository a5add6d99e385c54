// The glyph data file's loader: the built file passes and hands over the
// glyphs as the master glyphs draw them; every damaged file is refused with
// its reason.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/host.h"
#include "tests/support/video_model.h"

namespace {

// The loader needs the library but no screen.
class GlyphLoader : public ::testing::Test {
protected:
    // gtest runs this once for each suite built on the fixture, so BrokenGlyphFiles goes through
    // it as well. SYSTEM_NONE installs Allegro without a system to draw on.
    static void SetUpTestSuite() {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
        set_color_depth(8);
    }
};

// One slot more than there are glyphs, because object numbers start at 1 and index the vectors
// directly; slot 0 stays empty.
struct taken {
    int count = 0;
    std::vector<std::vector<uint8_t>> images = std::vector<std::vector<uint8_t>>(HOST_GLYPHS + 1);
    std::vector<int> widths = std::vector<int>(HOST_GLYPHS + 1);
};
// Global because take has no argument to carry a context. A test that checks it must reset it
// before loading.
taken got;

void take(int object, const host_image& image) {
    // Counted before the range check, so an object number out of range still upsets the tests'
    // totals but writes nothing outside the vectors.
    got.count++;
    if (object < 1 || object > HOST_GLYPHS) return;
    got.widths[size_t(object)] = image.width;
    auto& out = got.images[size_t(object)];
    out.clear();
    // Copies width bytes from each row and skips the rest of the pitch, so that pixel (x, y) ends
    // up at y * width + x.
    for (int y = 0; y < image.height; y++)
        out.insert(out.end(), image.pixels + y * image.pitch, image.pixels + y * image.pitch + image.width);
}

std::string built() { return std::string(QOR_BUILD_DIR) + "/data/VAZODE/VAZODE.DAT"; }

TEST_F(GlyphLoader, TheBuiltFileHandsOverEveryGlyphAsTheMasterDrawsIt) {
    got = taken{};
    ASSERT_EQ(host_load_glyphs(built().c_str(), take), 0) << host_display_error();
    EXPECT_EQ(got.count, HOST_GLYPHS);
    // (first object, first master, count, wide, inverse) of the six blocks.
    struct block { int first, master, count; bool wide, inverse; } blocks[] = {
        {1, 0, 96, true, true},    {97, 0, 96, false, true},  {193, 96, 32, true, false},
        {225, 96, 32, false, false}, {257, 0, 96, true, false}, {353, 0, 96, false, false},
    };
    for (const block& b : blocks)
        for (int i = 0; i < b.count; i++) {
            // Object 200, for example, lies in the block that starts at 193: i is 7, so it must
            // match master 96 + 7 = 103, 14 pixels wide and not inverse.
            const int object = b.first + i;
            SCOPED_TRACE("object " + std::to_string(object));
            const int w = b.wide ? 14 : 7;
            // Width and size are asserted first because the pixel loop indexes the image without a
            // check of its own.
            ASSERT_EQ(got.widths[size_t(object)], w);
            ASSERT_EQ(got.images[size_t(object)].size(), size_t(w * 16));
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < w; x++)
                    ASSERT_EQ(got.images[size_t(object)][size_t(y * w + x)],
                              qor_test::glyph_pixel({b.master + i, b.inverse}, b.wide, x, y))
                        << "(" << x << ", " << y << ")";
        }
}

struct broken_case {
    const char* file;
    const char* reason;
};

// GlyphLoader is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BrokenGlyphFiles : public GlyphLoader, public ::testing::WithParamInterface<broken_case> {};

TEST_P(BrokenGlyphFiles, AreRefusedWithTheirReason) {
    const std::string path = std::string(QOR_BUILD_DIR) + "/glyph-tests/" + GetParam().file;
    got = taken{};
    EXPECT_NE(host_load_glyphs(path.c_str(), take), 0);
    EXPECT_EQ(std::string(host_display_error()), GetParam().reason);
    // Damage late in the file counts too: truncated.dat breaks off at object 218, yet none of the
    // objects before it may have reached take.
    EXPECT_EQ(got.count, 0) << "nothing handed over from a refused file";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenGlyphFiles,
    ::testing::Values(broken_case{"missing.dat", "No such file or directory"},
                      broken_case{"notdat.dat", "not an Allegro data file, or damaged"},
                      broken_case{"truncated.dat", "data file cut short in object 218"},
                      broken_case{"count448.dat", "448 objects, expected 449"},
                      broken_case{"count450.dat", "450 objects, expected 449"},
                      broken_case{"type.dat", "object 5 is not an RLE sprite"},
                      broken_case{"size.dat", "object 5 is 7x16, not 14x16"},
                      broken_case{"depth.dat", "object 5 has depth 16, not 8"},
                      broken_case{"transparent.dat", "object 5: transparent run in row 3"},
                      broken_case{"runs.dat", "object 1: row 0 runs past its 14 pixels"}),
    [](const ::testing::TestParamInfo<broken_case>& info) {
        // gtest allows only letters, digits and underscores in a parameter's name, so the
        // extension goes: count448.dat becomes count448.
        std::string n = info.param.file;
        return n.substr(0, n.find('.'));
    });

// Once the display is lost, closing the seam leaves the library installed:
// its shut-down would talk to the X server that is gone.
TEST_F(GlyphLoader, AfterTheDisplaysLossTheCloseLeavesTheLibraryInstalled) {
    ASSERT_EQ(host_load_glyphs(built().c_str(), take), 0) << host_display_error();
    auto run = [] {
        host_set_display_lost();
        host_display_close();
        // Allegro clears system_driver when it shuts down, so a pointer still set means the
        // library stayed installed. _Exit skips the atexit handlers, among them the shut-down that
        // install_allegro registered.
        std::_Exit(system_driver ? 0 : 1);
    };
    // EXPECT_EXIT runs the lambda in a child process, so the lost display and the exit don't reach
    // the other tests.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
