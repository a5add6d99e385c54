// The keyboard-map loader and look-up. A map line is seven TAB-separated
// fields: key index, plain, shift, caps lock, control and two spare bytes;
// ';' starts a comment line; a blank line is refused.
#include "host/keymap.h"

#include <cstdio>
#include <string>

#include "devices/adb.h"
#include "host/host.h"

keymap_entry keymap_table[KEYMAP_SIZE];

namespace {

constexpr size_t k_max_line = 255;
constexpr int k_fields = 7;
constexpr uint8_t k_bad_quote = 0xFE;

enum class line_read { ok, end, too_long, io_error };

// One line without its end ("\n", or "\r\n"); a last line may lack it.
line_read read_line(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(char(c));
        // A line end may still come, so a '\r' counts only once past it.
        if (line.size() > k_max_line + 1) break;
    }
    if (c == EOF && std::ferror(f)) return line_read::io_error;
    if (!any) return line_read::end;
    if (!line.empty() && line.back() == '\r' && (c == '\n' || c == EOF)) line.pop_back();
    if (line.size() > k_max_line) return line_read::too_long;
    return line_read::ok;
}

// A decimal number as the C library reads one (blanks, a sign, digits),
// kept to its low 8 bits so that no length of digits can overflow.
uint8_t low_byte_of(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    unsigned v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) v = (v * 10 + unsigned(s[i] - '0')) & 0xFF;
    return uint8_t(negative ? (0u - v) & 0xFF : v);
}

// The key index: leading blanks, then digits. Returns -1 past 100, however
// many digits follow.
int key_index_of(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') i++;
    int v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
        v = v * 10 + (s[i] - '0');
        if (v >= KEYMAP_SIZE) return -1;
    }
    return v;
}

// Plain, shift and caps lock: 'c gives c.
uint8_t char_field(const std::string& s) {
    if (!s.empty() && s[0] == '\'') return s.size() > 1 ? uint8_t(s[1]) : 0;
    return low_byte_of(s);
}

// Control and the spares: only 'c' gives c.
uint8_t quoted_field(const std::string& s) {
    if (!s.empty() && s[0] == '\'') {
        if (s.size() > 2 && s[1] != '\'' && s[2] == '\'') return uint8_t(s[1]);
        return k_bad_quote;
    }
    return low_byte_of(s);
}

}  // namespace

int keymap_read(std::FILE* f) {
    keymap_entry table[KEYMAP_SIZE];
    for (int i = 0; i < KEYMAP_SIZE; i++) table[i] = keymap_table[i];

    std::string line;
    for (int number = 1;; number++) {
        const line_read r = read_line(f, line);
        if (r == line_read::end) break;
        if (r == line_read::io_error) {
            std::printf("FAILED\n");
            return 1;
        }
        if (r == line_read::too_long) {
            std::printf("FAILED : Line too long at line %d\n", number);
            return 1;
        }
        if (line.empty()) {
            std::printf("FAILED : Empty line not allowed at line %d\n", number);
            return 1;
        }
        if (line[0] == ';') continue;

        std::string field[k_fields];
        int n = 0;
        for (char c : line) {
            if (c == '\t' && n < k_fields - 1)
                n++;
            else
                field[n].push_back(c);
        }
        if (n < k_fields - 1) {
            std::printf("FAILED : Syntax error at line %d", number);
            return 1;
        }
        const int index = key_index_of(field[0]);
        if (index < 0) {
            std::printf("FAILED : Key index out of range at line %d\n", number);
            return 1;
        }
        table[index] = {char_field(field[1]),   char_field(field[2]),   char_field(field[3]),
                        quoted_field(field[4]), quoted_field(field[5]), quoted_field(field[6])};
    }
    for (int i = 0; i < KEYMAP_SIZE; i++) keymap_table[i] = table[i];
    std::printf("Done\n");
    return 0;
}

int keymap_load() {
    std::printf("    - Reading keyboard map : ");
    char name[64];
    std::snprintf(name, sizeof name, "VAZODE/KEYBOARD/%s.KEY", host_keymap_name);
    std::FILE* f = std::fopen(host_data_path(name), "r");
    if (!f) {
        std::printf("FAILED\n");
        return 1;
    }
    const int status = keymap_read(f);
    std::fclose(f);
    return status;
}

int host_keymap_lookup(int index) {
    if (index < 0 || index >= KEYMAP_SIZE) return 0xFF;
    const keymap_entry& e = keymap_table[index];
    if (adb_modifiers & ADB_MOD_CONTROL) return e.control;
    if (adb_modifiers & ADB_MOD_SHIFT) return e.shift;
    if (adb_modifiers & ADB_MOD_CAPS_LOCK) return e.caps_lock;
    return e.plain;
}
