// qor-glyphs: expands the 128 master glyphs of glyphs.txt into the 448 glyph
// images of the data file VAZODE.DAT (CMake packs them with Allegro's dat
// utility), and makes the damaged variants that the loader's tests refuse.
//
//   qor-glyphs images <glyphs.txt> <dir>   g001.pcx ... g448.pcx, object0.txt,
//                                          and for the damaged files extra.pcx,
//                                          narrow.pcx, transparent.pcx, notdat.dat
//   qor-glyphs patch-run <in.dat> <out.dat>  the first glyph's first run one
//                                            pixel too long
//   qor-glyphs truncate <in.dat> <out.dat>   the first half of the file
//
// Image numbering: 1-96 inverse $20-$7F wide, 97-192 inverse narrow,
// 193-224 MouseText wide, 225-256 MouseText narrow, 257-352 normal wide,
// 353-448 normal narrow. Wide images are 14x16 (a master pixel becomes 2x2),
// narrow ones 7x16 (1x2). Lit pixels of a normal glyph are colour 254 on 253,
// an inverse glyph swaps them; no pixel is colour 0, which RLE sprites skip.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int k_glyph_w = 7, k_glyph_h = 8;
constexpr int k_masters = 128;  // $20-$7F, then MouseText 0-31
constexpr int k_background = 253, k_foreground = 254;

using master = std::vector<std::string>;  // 8 rows of 7 '#'/'.'

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "qor-glyphs: %s\n", what.c_str());
    std::exit(1);
}

std::vector<master> read_masters(const char* path) {
    std::ifstream in(path);
    if (!in) fail(std::string("cannot open ") + path);
    std::vector<master> glyphs(k_masters);
    std::vector<bool> seen(k_masters);
    std::string line;
    int line_no = 0;
    auto where = [&] { return std::string(path) + ":" + std::to_string(line_no) + ": "; };
    while (std::getline(in, line)) {
        line_no++;
        if (line.empty() || line[0] == ';') continue;
        unsigned code = 0;
        int slot;
        if (std::sscanf(line.c_str(), "char $%x", &code) == 1 && code >= 0x20 && code <= 0x7F)
            slot = int(code) - 0x20;
        else if (std::sscanf(line.c_str(), "mousetext $%x", &code) == 1 && code < 32)
            slot = 96 + int(code);
        else
            fail(where() + "expected \"char $20\"-\"char $7F\" or \"mousetext $00\"-\"mousetext $1F\"");
        if (seen[size_t(slot)]) fail(where() + "glyph given twice");
        seen[size_t(slot)] = true;
        for (int y = 0; y < k_glyph_h; y++) {
            line_no++;
            if (!std::getline(in, line) || line.size() != k_glyph_w ||
                line.find_first_not_of("#.") != std::string::npos)
                fail(where() + "expected a row of 7 '#' or '.'");
            glyphs[size_t(slot)].push_back(line);
        }
    }
    for (int s = 0; s < k_masters; s++)
        if (!seen[size_t(s)]) fail(std::string(path) + ": glyph " + std::to_string(s) + " missing");
    return glyphs;
}

BITMAP* expand(const master& g, int wide, int inverse) {
    const int sx = wide ? 2 : 1;
    BITMAP* bmp = create_bitmap_ex(8, k_glyph_w * sx, k_glyph_h * 2);
    if (!bmp) fail("out of memory");
    for (int y = 0; y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++) {
            const bool lit = g[size_t(y / 2)][size_t(x / sx)] == '#';
            putpixel(bmp, x, y, lit != bool(inverse) ? k_foreground : k_background);
        }
    return bmp;
}

void save(BITMAP* bmp, const std::string& path) {
    PALETTE pal;
    for (int i = 0; i < 256; i++) pal[i].r = pal[i].g = pal[i].b = uint8_t(i / 4);
    if (save_pcx(path.c_str(), bmp, pal) != 0) fail("cannot write " + path);
}

void write_text(const std::string& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fputs(text, f) < 0 || std::fclose(f) != 0) fail("cannot write " + path);
}

void images(const char* master_path, const std::string& dir) {
    const std::vector<master> m = read_masters(master_path);
    // (first image, first master, count, wide, inverse) per block.
    struct block { int first, master, count, wide, inverse; };
    const block blocks[] = {{1, 0, 96, 1, 1},     {97, 0, 96, 0, 1},  {193, 96, 32, 1, 0},
                            {225, 96, 32, 0, 0},  {257, 0, 96, 1, 0}, {353, 0, 96, 0, 0}};
    for (const block& b : blocks)
        for (int i = 0; i < b.count; i++) {
            BITMAP* bmp = expand(m[size_t(b.master + i)], b.wide, b.inverse);
            char name[16];
            std::snprintf(name, sizeof name, "/g%03d.pcx", b.first + i);
            save(bmp, dir + name);
            // Copies under other names (dat replaces an object of the
            // same name) for the damaged files.
            if (b.first + i == 97) save(bmp, dir + "/narrow.pcx");
            if (b.first + i == 5) {
                save(bmp, dir + "/extra.pcx");
                // A glyph with one pixel of colour 0: a hole in its sprite.
                putpixel(bmp, 3, 3, 0);
                save(bmp, dir + "/transparent.pcx");
            }
            destroy_bitmap(bmp);
        }
    write_text(dir + "/object0.txt", "QOR text glyphs\n");
    write_text(dir + "/notdat.dat", "This is a text file, not a data file.\n");
}

std::vector<char> read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(std::string("cannot open ") + path);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const char* path, const char* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        fail(std::string("cannot write ") + path);
}

// In an uncompressed data file an RLE sprite's data follows its type, its two
// sizes and its header: depth 8, width and height (16-bit big-endian), and
// the run stream's size (32-bit). The first run of glyph 1 covers its row.
void patch_run(const char* in, const char* out) {
    std::vector<char> d = read_all(in);
    const char header[] = {0, 8, 0, 14, 0, 16};
    for (size_t i = 0; i + 22 < d.size(); i++) {
        if (std::memcmp(&d[i], "RLE ", 4) != 0 || std::memcmp(&d[i + 12], header, 6) != 0) continue;
        char& run = d[i + 22];
        if (run != 14) fail("unexpected first run in the first glyph");
        run = 15;
        write_all(out, d.data(), d.size());
        return;
    }
    fail(std::string("no 14x16 RLE sprite in ") + in);
}

void truncate_half(const char* in, const char* out) {
    std::vector<char> d = read_all(in);
    write_all(out, d.data(), d.size() / 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: qor-glyphs images <glyphs.txt> <dir> | patch-run <in> <out> | truncate <in> <out>");
    const std::string mode = argv[1];
    if (mode == "patch-run") {
        patch_run(argv[2], argv[3]);
        return 0;
    }
    if (mode == "truncate") {
        truncate_half(argv[2], argv[3]);
        return 0;
    }
    if (mode != "images") fail("unknown mode " + mode);
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) fail("cannot start Allegro");
    set_color_depth(8);
    images(argv[2], argv[3]);
    return 0;
}
END_OF_MAIN()
