// INI files: any input opens cleanly or fails with its error; whatever opens
// can be walked, read, changed and saved, and the saved file reads back with
// every change and every other value, and saves again to the same bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "host/inifile.h"

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_ini: %s\n", what);
        std::abort();
    }
}

const std::string& file_path() {
    static std::string path = [] {
        // In memory where there is such a file system: every save syncs.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/qor_fuzz_ini_XXXXXX" : "/tmp/qor_fuzz_ini_XXXXXX";
        check(mkdtemp(pattern.data()) != nullptr, "no temporary directory");
        return pattern + "/CONFIG.INI";
    }();
    static const bool cleaned_at_exit = [] {
        // The directory goes when the run ends; a run that aborts leaves it
        // with its files for a look.
        std::atexit([] {
            std::string directory = path.substr(0, path.rfind('/'));
            unlink(path.c_str());
            rmdir(directory.c_str());
        });
        return true;
    }();
    (void)cleaned_at_exit;
    return path;
}

std::string read_all(const std::string& path) {
    std::string bytes;
    FILE* in = std::fopen(path.c_str(), "rb");
    check(in != nullptr, "saved file missing");
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    std::fclose(in);
    return bytes;
}

void write_all(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    check(out != nullptr, "cannot write the input");
    check(std::fwrite(data, 1, size, out) == size && std::fclose(out) == 0, "cannot write the input");
}

// Every section and key, every typed get when asked; the values by section
// and key.
Values walk(INIfile& ini, bool typed) {
    Values values;
    for (int s = 0; const char* section = ini.getSectionName(s); ++s) {
        for (int k = 0; const char* key = ini.getKeyName(s, k); ++k) {
            const char* value = ini.getString(section, key, nullptr);
            check(value != nullptr, "walked key without value");
            values[{section, key}] = value;
            if (!typed) continue;
            ini.getInt(section, key, 0);
            ini.getDouble(section, key, 0);
            ini.getBool(section, key, false);
        }
    }
    check(ini.getKeyName(0, -1) == nullptr, "key index -1");
    return values;
}

// Picks names and values from the input itself, so the fuzzer steers them.
struct Picker {
    const uint8_t* data;
    size_t size;
    uint32_t state;

    uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    std::string piece() {
        if (size == 0) return "";
        size_t at = next() % size;
        size_t length = next() % 9;
        if (length > size - at) length = size - at;
        return std::string(reinterpret_cast<const char*>(data) + at, length);
    }
};

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_size == b.st_size;
}

// Saves an open file with one value set to itself, which changes no byte.
bool rewrite_unchanged(INIfile& ini, const Values& values) {
    for (const auto& [where, value] : values)
        if (ini.setString(where.first.c_str(), where.second.c_str(), value.c_str())) {
            check(ini.flush(), "save of an unchanged file failed");
            return true;
        }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = file_path();
    write_all(path, data, size);

    INIfile ini;
    if (!ini.open(path.c_str(), false)) {
        int e = ini.getErrorIndex();
        check(e == INIfile::k_line_too_long || e == INIfile::k_not_text || e == INIfile::k_no_memory,
              "unexpected open error");
        check(!ini.isOpen() && ini.getSectionName(0) == nullptr, "failed open left the file open");
        check(read_all(path) == std::string(reinterpret_cast<const char*>(data), size), "failed open changed the file");
        return 0;
    }
    for (int i = 0; i < ini.warningCount(); ++i) check(ini.getWarning(i)->line > 0, "warning without line");

    // A flush with nothing set writes nothing.
    struct stat before, after;
    check(stat(path.c_str(), &before) == 0, "stat");
    check(ini.flush(), "flush of an unmodified file failed");
    check(stat(path.c_str(), &after) == 0 && same_file(before, after), "unmodified flush touched the file");

    Values values = walk(ini, true);

    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
    Picker pick{data, size, seed};
    int sets = static_cast<int>(pick.next() % 5);
    for (int i = 0; i < sets; ++i) {
        std::string section, key;
        uint32_t how = pick.next() % 4;
        if (how == 0 && !values.empty()) {
            auto it = values.begin();
            std::advance(it, static_cast<long>(pick.next() % values.size()));
            section = it->first.first;
            key = it->first.second;
        } else {
            int count = 0;
            while (ini.getSectionName(count)) ++count;
            section = how == 1 && count > 0 ? ini.getSectionName(static_cast<int>(pick.next() % count)) : pick.piece();
            key = pick.piece();
        }
        std::string value = pick.next() % 2 ? std::to_string(static_cast<int>(pick.next()) - (1 << 23)) : pick.piece();
        if (pick.next() % 3 == 0) value += std::string(pick.next() % 200, 'w');
        if (ini.setString(section.c_str(), key.c_str(), value.c_str())) {
            values[{section, key}] = value;
            const char* now = ini.getString(section.c_str(), key.c_str(), nullptr);
            check(now != nullptr && value == now, "set value does not read back");
        } else {
            check(ini.getErrorIndex() == INIfile::k_illegal_parameter, "set failed for another reason");
        }
    }
    bool changed = ini.isModified();
    check(ini.flush(), "save failed");
    ini.close();
    std::string saved = read_all(path);
    if (!changed) check(saved == std::string(reinterpret_cast<const char*>(data), size), "file changed without a set");

    // Read back: every value as set or as it was.
    INIfile again;
    check(again.open(path.c_str(), false), "saved file does not open");
    check(walk(again, false) == values, "a value was lost or made in the save");

    // Saved twice without a change: the same bytes.
    if (changed) {
        if (rewrite_unchanged(again, values)) check(read_all(path) == saved, "second save changed the file");
    } else if (rewrite_unchanged(again, values)) {
        std::string first = read_all(path);
        again.close();
        INIfile third;
        check(third.open(path.c_str(), false), "saved file does not open");
        check(rewrite_unchanged(third, values), "value cannot be set to itself again");
        check(read_all(path) == first, "second save changed the file");
    }
    return 0;
}
