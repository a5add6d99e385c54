// The host report of the start-up log: the host's processor and operating
// system, as the graphics library and /proc/cpuinfo tell them.
#include "host/report.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Logs the host's processor and operating system. host_report_system asks the library first; if
// the vendor or family is blank, read_cpuinfo loads /proc/cpuinfo and host_parse_cpuinfo picks out
// the values through cpuinfo_value. The parser writes only what it finds, so its caller must set
// defaults beforehand. The two functions that turn numbers into text return either a literal or
// their own static buffer, which the next unknown number given to the same function overwrites.
const char* host_cpu_family_text(int family, int mmx) {
    static char text[64];
    switch (family) {
    case 3: return "80386. Warning : QOR-DOS may be very slow on your computer !";
    case 4: return "80486. Warning : QOR-DOS may be slow on your computer !";
    case 5: return mmx ? "Pentium MMX" : "Pentium ";
    case 6: return "PentiumPro or Pentium-II";
    default:
        std::snprintf(text, sizeof text, "Unknown (%d)", family);
        return text;
    }
}

// The parameter hides the library's global of the same name, so the answer depends on the argument
// alone.
const char* host_os_text(int os_type) {
    static char text[64];
    switch (os_type) {
    case OSTYPE_WIN3: return "Windows 3.x";
    case OSTYPE_WIN95:
    case OSTYPE_WIN98:
    case OSTYPE_WINME: return "Windows 9X";
    case OSTYPE_WINNT:
    case OSTYPE_WIN2000:
    case OSTYPE_WINXP:
    case OSTYPE_WIN2003:
    case OSTYPE_WINVISTA:
    case OSTYPE_WIN7: return "Windows NT. Warning : QOR-DOS may crash your computer !";
    case OSTYPE_OS2: return "IBM OS/2 2.x";
    case OSTYPE_WARP: return "IBM Warp ";
    case OSTYPE_DOSEMU: return "Linux DOSEMU";
    case OSTYPE_OPENDOS: return "Caldera OpenDOS";
    case OSTYPE_LINUX: return "Linux";
    case OSTYPE_SUNOS: return "SunOS";
    case OSTYPE_FREEBSD: return "FreeBSD";
    case OSTYPE_NETBSD: return "NetBSD";
    case OSTYPE_OPENBSD: return "OpenBSD";
    case OSTYPE_IRIX: return "IRIX";
    case OSTYPE_DARWIN: return "Darwin";
    case OSTYPE_QNX: return "QNX";
    case OSTYPE_UNIX: return "Unix";
    case OSTYPE_MACOSX: return "Mac OS X";
    default:
        std::snprintf(text, sizeof text, "Unknown (%d)", os_type);
        return text;
    }
}

// The value of "key<blanks>: value" lines, first occurrence only: the first
// processor stands for the machine.
static const char* cpuinfo_value(const char* text, const char* key, int* len) {
    size_t key_len = std::strlen(key);
    for (const char* line = text; line && *line;) {
        const char* end = std::strchr(line, '\n');
        // The last line may end at the terminator instead of a newline.
        if (!end) end = line + std::strlen(line);
        if (std::strncmp(line, key, key_len) == 0) {
            const char* p = line + key_len;
            while (p < end && (*p == ' ' || *p == '\t')) p++;
            // Only blanks may stand between the key and the colon, so a search for "cpu" would
            // pass over "cpu family".
            if (p < end && *p == ':') {
                p++;
                while (p < end && *p == ' ') p++;
                *len = int(end - p);
                return p;
            }
        }
        line = *end ? end + 1 : end;
    }
    return nullptr;
}

// An output whose line is absent or unusable keeps the value the caller gave it; text must end in
// a zero byte.
void host_parse_cpuinfo(const char* text, char* vendor, int vendor_size, int* family, int* mmx) {
    int len = 0;
    if (const char* v = cpuinfo_value(text, "vendor_id", &len))
        std::snprintf(vendor, size_t(vendor_size), "%.*s", len, v);
    if (const char* v = cpuinfo_value(text, "cpu family", &len)) {
        char digits[16];
        // strtol skips newlines as blanks, so on the raw text an empty value would let it read on
        // into the next line; the copy ends where the value does.
        std::snprintf(digits, sizeof digits, "%.*s", len, v);
        char* stop = nullptr;
        long n = std::strtol(digits, &stop, 10);
        if (stop != digits && n >= 0 && n <= 0xFFFF) *family = int(n);
    }
    if (const char* v = cpuinfo_value(text, "flags", &len)) {
        for (const char* p = v; p + 3 <= v + len; p++) {
            // Both ends must meet a space or the edge of the value: "mmx" counts, "mmxext" does
            // not.
            bool start = p == v || p[-1] == ' ';
            bool stop = p + 3 == v + len || p[3] == ' ';
            if (start && stop && std::strncmp(p, "mmx", 3) == 0) *mmx = 1;
        }
    }
}

static void read_cpuinfo(char* vendor, int vendor_size, int* family, int* mmx) {
    FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (!f) return;
    // The first processor's block comes first and is far shorter than this.
    static char text[16384];
    // One byte is held back for the zero that the string searches need. A read that yields nothing
    // gives an empty text, in which no key is found.
    size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[got] = 0;
    host_parse_cpuinfo(text, vendor, vendor_size, family, mmx);
}

void host_report_system() {
    std::printf("Informations of this computer :\n");
    // This must come before the cpu_ variables are read, since it sets them.
    check_cpu();
    // The library knows the processor only on some hosts; /proc/cpuinfo
    // fills in what it leaves blank.
    char vendor[64];
    std::snprintf(vendor, sizeof vendor, "%s", cpu_vendor);
    int family = cpu_family;
    int mmx = (cpu_capabilities & CPU_MMX) != 0;
    if (!vendor[0] || family == 0) {
        char info_vendor[64] = "";
        int info_family = 0, info_mmx = 0;
        read_cpuinfo(info_vendor, sizeof info_vendor, &info_family, &info_mmx);
        if (!vendor[0]) std::snprintf(vendor, sizeof vendor, "%s", info_vendor);
        // Vendor and family are filled in separately, and the file's MMX flag counts only when the
        // family is taken from there too. If neither source knows the family, the log shows
        // "Unknown (0)".
        if (family == 0) {
            family = info_family;
            mmx = mmx || info_mmx;
        }
    }
    std::printf("    - CPU Vendor : %s\n", vendor);
    std::printf("    - CPU Family : %s\n", host_cpu_family_text(family, mmx));
    std::printf("    - Operating System : %s\n\n", host_os_text(os_type));
}
