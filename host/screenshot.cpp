// Screenshots. A name is claimed by an exclusive create before anything is
// written, so no file is ever written over; the picture goes out through a
// stdio stream of ours, whose close is checked, since the library's own
// PCX writer ignores the result of its final close.
#include "host/screenshot.h"

#include <allegro.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "devices/video.h"
#include "host/display.h"
#include "host/host.h"
#include "host/input.h"

int host_screenshot_count = 1;

namespace {

// A PACKFILE over a FILE* of ours. Its close reports the first error of
// the stream's life, so a failed buffered write shows there too.
int pf_close(void* f) {
    std::FILE* file = static_cast<std::FILE*>(f);
    const bool failed = std::ferror(file) != 0;
    const int saved = errno;
    if (std::fclose(file) != 0) return errno ? errno : EIO;
    return failed ? (saved ? saved : EIO) : 0;
}
int pf_getc(void* f) { return std::fgetc(static_cast<std::FILE*>(f)); }
int pf_ungetc(int c, void* f) { return std::ungetc(c, static_cast<std::FILE*>(f)); }
long pf_fread(void* p, long n, void* f) { return long(std::fread(p, 1, size_t(n), static_cast<std::FILE*>(f))); }
int pf_putc(int c, void* f) { return std::fputc(c, static_cast<std::FILE*>(f)); }
long pf_fwrite(const void* p, long n, void* f) {
    return long(std::fwrite(p, 1, size_t(n), static_cast<std::FILE*>(f)));
}
int pf_fseek(void* f, int offset) { return std::fseek(static_cast<std::FILE*>(f), offset, SEEK_CUR); }
int pf_feof(void* f) { return std::feof(static_cast<std::FILE*>(f)); }
int pf_ferror(void* f) { return std::ferror(static_cast<std::FILE*>(f)); }

const PACKFILE_VTABLE k_stdio_vtable = {pf_close, pf_getc,  pf_ungetc, pf_fread, pf_putc,
                                        pf_fwrite, pf_fseek, pf_feof,   pf_ferror};

// Claims the next free name into `name`; the open descriptor, or -1 (with a
// log line) when no name can be had.
int claim_name(char* name, size_t size) {
    while (host_screenshot_count <= HOST_SCREENSHOT_LAST) {
        std::snprintf(name, size, "QOR_%04d.PCX", host_screenshot_count++);
        if (host_file_exists(name)) continue;
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        if (fd >= 0) return fd;
        if (errno == EEXIST) continue;
        std::printf("    - Screenshot: cannot create %s: %s\n", name, std::strerror(errno));
        return -1;
    }
    std::printf("    - Screenshot: no free name is left (QOR_0001.PCX to QOR_%04d.PCX are taken)\n",
                int(HOST_SCREENSHOT_LAST));
    return -1;
}

// Writes the picture into the claimed file; false with a log line (the
// file removed) when any write or the close failed.
bool write_pcx(int fd, const char* name, BITMAP* picture, const RGB* palette) {
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        std::printf("    - Screenshot: writing %s: %s\n", name, std::strerror(errno));
        ::close(fd);
        ::unlink(name);
        return false;
    }
    PACKFILE* pf = pack_fopen_vtable(&k_stdio_vtable, f);
    if (!pf) {
        std::printf("    - Screenshot: writing %s: %s\n", name, std::strerror(errno));
        std::fclose(f);
        ::unlink(name);
        return false;
    }
    errno = 0;
    const int saved = save_pcx_pf(pf, picture, palette);
    const int write_errno = errno;
    const int closed = pack_fclose(pf);
    if (saved == 0 && closed == 0) return true;
    const int why = closed ? closed : write_errno ? write_errno : EIO;
    std::printf("    - Screenshot: writing %s: %s; the file is removed\n", name, std::strerror(why));
    ::unlink(name);
    return false;
}

// The glyph file is read again (the user may have changed it); a copy that
// the checks refuse is not taken and the one in use stays.
void reload_glyphs() {
    char path[1024];
    std::snprintf(path, sizeof path, "%s", host_data_path(VID_GLYPH_FILE));
    if (vid_load_glyphs(path) != 0)
        std::printf("    - Screenshot: reloading %s failed: %s; the glyphs in use stay\n", path,
                    host_display_error());
}

}  // namespace

int host_file_exists(const char* name) {
    struct stat st;
    return ::lstat(name, &st) == 0 || errno != ENOENT;
}

void host_save_screenshot() {
    if (!screen) return;
    if (host_screenshot_count > HOST_SCREENSHOT_LAST) {
        std::printf("    - Screenshot: no free name is left (QOR_0001.PCX to QOR_%04d.PCX are taken)\n",
                    int(HOST_SCREENSHOT_LAST));
        return;
    }
    PALETTE palette;
    get_palette(palette);
    BITMAP* picture = create_sub_bitmap(screen, 0, 0, SCREEN_W, SCREEN_H);
    if (!picture) {
        std::printf("    - Screenshot: no memory for the picture\n");
        return;
    }
    char name[32];
    const int fd = claim_name(name, sizeof name);
    if (fd >= 0) write_pcx(fd, name, picture, palette);
    destroy_bitmap(picture);
    reload_glyphs();
}
