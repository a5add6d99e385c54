// INI files: rows, lookups and the write-back through a temporary file.
#include "host/inifile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by the code that fail() is given, so an entry's place is its meaning: a text put in the
// middle would shift the messages of those after it. k_error_count follows the table by itself.
const char* const k_error_texts[] = {
    "Inifile: no memory",
    "Inifile: error opening input",
    "Inifile: error opening output",
    "Inifile: file not open",
    "Inifile: illegal parameter found",
    "Inifile: rename error",
    "Inifile: write error",
    "Inifile: line too long",
    "Inifile: not a text file",
};
constexpr int k_error_count = sizeof(k_error_texts) / sizeof(k_error_texts[0]);

// Indexed by a warning's kind. warningText bounds the kind by k_duplicate_section and not by the
// table's size, so a kind added at the end needs that bound moved too.
const char* const k_warning_texts[] = {
    "Inifile: '[' without ']', read as a comment",
    "Inifile: key given twice in one section, the first is used",
    "Inifile: section given twice",
};

// The C library's white space, without its locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool has_line_end(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

// For text that has to survive a reading: parameterRow::parseLine strips blanks around names and
// values, so a text with one at either end would come back shorter. An empty text has no ends and
// passes.
bool blank_at_either_end(const char* s) {
    size_t n = std::strlen(s);
    return n > 0 && (is_space(s[0]) || is_space(s[n - 1]));
}

// An unchecked cast. It holds because whatever this code puts into its lists and vectors is a row.
row* as_row(node* n) { return static_cast<row*>(n); }

// Writes all of s; false on a stream error.
bool put(FILE* out, const char* s, size_t n) { return n == 0 || std::fwrite(s, 1, n, out) == n; }
bool put(FILE* out, const char* s) { return put(out, s, std::strlen(s)); }

// The caller frees the result; null means no memory. The last copy takes nc + 1 bytes and so
// brings the terminator along.
char* join(const char* a, const char* b, const char* c) {
    size_t na = std::strlen(a), nb = std::strlen(b), nc = std::strlen(c);
    char* s = static_cast<char*>(std::malloc(na + nb + nc + 1));
    if (!s) return nullptr;
    std::memcpy(s, a, na);
    std::memcpy(s + na, b, nb);
    std::memcpy(s + na + nb, c, nc + 1);
    return s;
}

// The file a path names: its links followed, a dangling one too (it names
// the file to make, and must stay a link). False (errno set) for a loop or a
// path too long.
bool resolve_links(const char* path, char* out) {
    // realpath settles the common case, a target that exists. After it fails, `out` may hold a
    // partial result, so the walk below starts afresh from the path as given.
    if (realpath(path, out)) return true;
    std::snprintf(out, PATH_MAX, "%s", path);
    // The bound turns links that point at each other into ELOOP instead of an endless walk.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        // The end of the chain: a name that is no link, or one that does not exist yet and is the
        // file to make.
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX];
        ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0) return true;
        link[n] = 0;
        char next[PATH_MAX];
        const char* slash = std::strrchr(out, '/');
        // A relative link counts from the directory of the link, not from the working directory:
        // "/home/a.ini" pointing at "conf/b.ini" keeps the 5 characters "/home" and gives
        // "/home/conf/b.ini".
        int length = link[0] == '/' || !slash
                         ? std::snprintf(next, sizeof next, "%s", link)
                         : std::snprintf(next, sizeof next, "%.*s/%s", int(slash - out), out, link);
        if (length < 0 || length >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(out, next, size_t(length) + 1);
        if (realpath(out, next)) {
            std::memcpy(out, next, std::strlen(next) + 1);
            return true;
        }
    }
    errno = ELOOP;
    return false;
}

// INIfile::failNextCall's: the call to fail (-1 none) and its errno.
int g_failing_call = -1;
int g_failing_errno = 0;

// The failure a test asked for at this call, once: true with errno set.
bool call_fails(int call) {
    // The request is withdrawn before the failure is reported, so a later write-back meets the
    // real calls again.
    if (call != g_failing_call) return false;
    g_failing_call = -1;
    errno = g_failing_errno;
    return true;
}

// qsort is not stable, so two warnings on one line need the kind to give them a fixed order.
int compare_warnings(const void* a, const void* b) {
    auto* wa = static_cast<const INIfile::Warning*>(a);
    auto* wb = static_cast<const INIfile::Warning*>(b);
    if (wa->line != wb->line) return wa->line < wb->line ? -1 : 1;
    return wa->kind - wb->kind;
}

}  // namespace

// --- rows -----------------------------------------------------------------

row::~row() { std::free(text); }

// Keeps a copy of the line, in the old buffer when it fits; text_size counts the terminator, hence
// the refusal of a length of INT_MAX. When no memory is left the row has no text at all, since the
// old buffer is already freed.
bool row::parseLine(const char* line) {
    size_t n = std::strlen(line);
    if (n >= static_cast<size_t>(INT_MAX)) return false;
    if (static_cast<int>(n) + 1 > text_size) {
        std::free(text);
        text = static_cast<char*>(std::malloc(n + 1));
        if (!text) {
            text_size = 0;
            return false;
        }
        text_size = static_cast<int>(n) + 1;
    }
    std::memcpy(text, line, n + 1);
    return true;
}

const char* row::getName() { return text; }

bool row::write(FILE* out, const char* line_end) { return put(out, text) && put(out, line_end); }

// Cuts the text at the first ']' so that the name can be used in place: "[Video] x" gives the name
// "Video", with `bracket` at index 6 and " x" still behind it. A line without the brackets is
// refused before anything is copied.
bool sectionRow::parseLine(const char* line) {
    if (line[0] != '[' || !std::strchr(line, ']')) return false;
    if (!row::parseLine(line)) return false;
    name = text + 1;
    bracket = std::strchr(text, ']');
    *bracket = 0;
    return true;
}

// Puts back the ']' that parseLine overwrote, then whatever followed it, so an untouched header is
// written as it was read.
bool sectionRow::write(FILE* out, const char* line_end) {
    return put(out, text, static_cast<size_t>(bracket - text)) && put(out, "]", 1) &&
           put(out, bracket + 1) && put(out, line_end);
}

// Gathers the parameter rows (type 1) from this header to the next one (type 0), passing over
// comments. first_key and last_key keep the file order, which the sort then removes from `keys`;
// find() works on `keys` only after that sort. On failure the index is left empty rather than
// partial.
bool sectionRow::indexKeys() {
    keys.clear();
    first_key = last_key = nullptr;
    for (node* n = next; n && as_row(n)->getType() != 0; n = n->next) {
        if (as_row(n)->getType() != 1) continue;
        if (!keys.insert(n, keys.count)) {
            keys.clear();
            first_key = last_key = nullptr;
            return false;
        }
        if (!first_key) first_key = as_row(n);
        last_key = as_row(n);
    }
    keys.sort();
    return true;
}

// Returns 0 when the value is set, 1 when the key is missing and may not be made, and -1 when
// memory ran out, with the section unchanged.
int sectionRow::setParameter(const char* key, const char* value, bool create, nodeList* rows) {
    int index = 0, count = 0;
    size_t length = std::strlen(value);
    if (keys.find(key, &index, &count)) {
        auto* p = static_cast<parameterRow*>(keys.elements[index]);
        // A value that fits the room it had in its line is written there, otherwise it gets a
        // buffer of its own, and `replaced` tells which of the two counts. With "size = 100" the
        // room is 3: "64" goes into the line, "1024" into new_value. The room does not shrink, so
        // "100" fits again later.
        if (length <= static_cast<size_t>(p->value_room)) {
            std::memcpy(p->value, value, length + 1);
            p->replaced = 0;
            return 0;
        }
        // The old buffer goes only once the new one exists: a failure changes
        // nothing.
        char* buffer = static_cast<char*>(std::malloc(length + 1));
        if (!buffer) return -1;
        std::memcpy(buffer, value, length + 1);
        std::free(p->new_value);
        p->new_value = buffer;
        p->new_value_size = static_cast<int>(length) + 1;
        p->replaced = 1;
        return 0;
    }
    if (!create) return 1;

    // A new key goes through parseLine like a line read from a file, so its pointers and its room
    // are set up in one place.
    char* line_text = join(key, "=", value);
    if (!line_text) return -1;
    auto* p = new (std::nothrow) parameterRow;
    bool parsed = p && p->parseLine(line_text);
    std::free(line_text);
    // The steps that can fail come before the row enters the list, so deleting it is all the
    // undoing needed. `index` is where find() says the name belongs, which keeps the vector
    // sorted.
    if (!parsed || !keys.insert(p, index)) {
        delete p;
        return -1;
    }
    // Below the section's last key, or directly under its header when it has none, so comments
    // that close the section stay after the new line.
    rows->insertAfter(last_key ? static_cast<node*>(last_key) : this, p);
    if (!first_key) first_key = p;
    last_key = p;
    return 0;
}

parameterRow::~parameterRow() { std::free(new_value); }

// Splits the line in place and keeps its layout. In "  size = 100  " the name starts at index 2
// and ends at 6, the value starts at 9 and is cut at 12, and value_room is 14 - 9 = 5, as `length`
// was taken before the cut and the stripped blanks count as room.
bool parameterRow::parseLine(const char* line) {
    replaced = 0;
    const char* eq_in_line = std::strchr(line, '=');
    if (!eq_in_line || !row::parseLine(line)) return false;
    char* eq = text + (eq_in_line - line);
    size_t length = std::strlen(text);

    // Stops at the '=' at the latest, so an empty value does not let the cut run into the name.
    char* end = text + length;
    while (end > eq && is_space(end[-1])) --end;
    *end = 0;

    value = eq + 1;
    while (*value && is_space(*value)) ++value;
    value_room = static_cast<int>(length - static_cast<size_t>(value - text));

    name = text;
    while (is_space(*name)) ++name;
    name_end = eq;
    while (name_end > name && is_space(name_end[-1])) --name_end;
    // The terminator of the name overwrites one character, which write() has to put back: a blank
    // in "size = 100", the '=' itself in "size=100".
    saved_char = *name_end;
    *name_end = 0;
    return true;
}

// Writes the line up to the value as it was read, with saved_char back in its place, and then the
// current value: "size = 100" set to 1024 becomes "size = 1024". Blanks that followed the old
// value are not written.
bool parameterRow::write(FILE* out, const char* line_end) {
    const char* current = currentValue();
    // An empty value leaves no blanks after the '=': they would be trailing
    // blanks, gone at the next reading.
    const char* stop = value;
    if (!*current)
        while (stop > name_end + 1 && is_space(stop[-1])) --stop;
    return put(out, text, static_cast<size_t>(name_end - text)) && put(out, &saved_char, 1) &&
           put(out, name_end + 1, static_cast<size_t>(stop - (name_end + 1))) && put(out, current) &&
           put(out, line_end);
}

// Length of the line with a value of the given length: all that stands before the value stays, so
// "size = " counts 7 and a value of 4 makes 11.
size_t parameterRow::lineLength(size_t value_length) const {
    return static_cast<size_t>(value - text) + value_length;
}

// --- nodeVector, nodeList -------------------------------------------------

bool nodeVector::insert(node* n, int index) {
    // An index equal to count appends. The caller picks the place, and with it answers for the
    // order that find() needs.
    if (index < 0 || index > count) return false;
    if (count < capacity) {
        std::memmove(elements + index + 1, elements + index, sizeof(node*) * static_cast<size_t>(count - index));
        elements[index] = n;
        ++count;
        return true;
    }
    // Keeps the doubling below from overflowing an int.
    if (capacity > INT_MAX / 2) return false;
    int grown = capacity ? capacity * 2 : 1;
    auto** bigger = static_cast<node**>(std::malloc(sizeof(node*) * static_cast<size_t>(grown)));
    if (!bigger) return false;
    if (index > 0) std::memcpy(bigger, elements, sizeof(node*) * static_cast<size_t>(index));
    bigger[index] = n;
    if (count > index)
        std::memcpy(bigger + index + 1, elements + index, sizeof(node*) * static_cast<size_t>(count - index));
    // The old array goes once the new one is filled, so a failed allocation leaves the vector as
    // it was.
    std::free(elements);
    elements = bigger;
    capacity = grown;
    ++count;
    return true;
}

// Takes out the pointer and leaves the node alone; deleting it is the caller's business.
void nodeVector::remove(int index) {
    if (index < 0 || index >= count) return;
    std::memmove(elements + index, elements + index + 1, sizeof(node*) * static_cast<size_t>(count - index - 1));
    --count;
}

bool nodeVector::find(const char* name, int* index, int* found) const {
    // A binary search for the first name not below the wanted one; the vector must be sorted.
    // Among a, c, c, d the name "c" gives index 1 and 2 found, while "b" gives index 1 and none
    // found, which is the place to insert it.
    int low = 0, high = count;
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (std::strcmp(as_row(elements[middle])->getName(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    int equal = 0;
    while (low + equal < count && std::strcmp(as_row(elements[low + equal])->getName(), name) == 0) ++equal;
    *index = low;
    *found = equal;
    return equal > 0;
}

void nodeVector::sort() {
    if (count > 1) std::qsort(elements, static_cast<size_t>(count), sizeof(node*), ini_compare_rows);
}

// Frees the array of pointers, not the rows, which belong to the node list and are deleted by its
// clear().
void nodeVector::clear() {
    std::free(elements);
    elements = nullptr;
    capacity = count = 0;
}

void nodeList::append(node* n) {
    n->next = nullptr;
    n->prev = last;
    if (last)
        last->next = n;
    else
        first = n;
    last = n;
}

// `after` must be in this list. The last node goes through append(), because the code below reads
// after->next.
void nodeList::insertAfter(node* after, node* n) {
    if (after == last) {
        append(n);
        return;
    }
    n->prev = after;
    n->next = after->next;
    after->next->prev = n;
    after->next = n;
}

// Each side falls back to the list's own end pointer when there is no neighbour. The node is not
// deleted.
void nodeList::unlink(node* n) {
    (n->prev ? n->prev->next : first) = n->next;
    (n->next ? n->next->prev : last) = n->prev;
    n->next = n->prev = nullptr;
}

void nodeList::clear() {
    node* n = first;
    while (n) {
        node* following = n->next;
        delete n;
        n = following;
    }
    first = last = nullptr;
}

// qsort hands over pointers to the elements, which are pointers themselves. Equal names are
// ordered by line, and from this follows that the first of several equal keys or sections in the
// file is the one found first.
int ini_compare_rows(const void* a, const void* b) {
    row* ra = as_row(*static_cast<node* const*>(a));
    row* rb = as_row(*static_cast<node* const*>(b));
    int order = std::strcmp(ra->getName(), rb->getName());
    if (order != 0) return order;
    return ra->line < rb->line ? -1 : ra->line > rb->line ? 1 : 0;
}

// --- INIfile: life cycle --------------------------------------------------

INIfile::~INIfile() { close(); }

// An index outside the table gives an empty text, and so does the -1 that clearError sets.
const char* INIfile::errorText(int index) {
    return index >= 0 && index < k_error_count ? k_error_texts[index] : "";
}

const char* INIfile::warningText(int kind) {
    return kind >= 0 && kind <= k_duplicate_section ? k_warning_texts[kind] : "";
}

const INIfile::Warning* INIfile::getWarning(int index) const {
    return index >= 0 && index < warning_count ? &warnings[index] : nullptr;
}

// Returns false so that a caller can record the error and leave in one statement.
bool INIfile::fail(int index, int err, int line) {
    lastError = errorText(index);
    error_index = index;
    error_errno = err;
    error_line = line;
    return false;
}

void INIfile::clearError() {
    lastError = "";
    error_index = -1;
    error_errno = 0;
    error_line = 0;
}

void INIfile::release() {
    sections.clear();
    rows.clear();
    std::free(path);
    path = nullptr;
    std::free(warnings);
    warnings = nullptr;
    warning_count = warning_capacity = 0;
    modified = opened = write_failed = 0;
    crlf = false;
}

// The list begins with a made-up "[]" header that takes the keys standing before the file's first
// section; writeBack skips it. After a failure the root may already be in the list, so the callers
// run release().
bool INIfile::start(const char* absolute) {
    auto* root = new (std::nothrow) sectionRow;
    if (!root || !root->parseLine("[]")) {
        delete root;
        return fail(k_no_memory);
    }
    rows.append(root);
    path = strdup(absolute);
    if (!path) return fail(k_no_memory);
    return true;
}

bool INIfile::open(const char* file, bool create_missing) {
    // The name first: it may be this object's own path, which close frees.
    char absolute[PATH_MAX];
    bool named = file && makeAbsolutePath(file, absolute);
    // errno is saved here because close() may write the previous file and change it.
    int err = named || !file ? 0 : errno;
    close();
    clearError();
    if (!named) return fail(k_not_open, err);
    struct stat st;
    // Only a file that does not exist is made. One that cannot be reached for another reason goes
    // on to readRows, which reports the error.
    if (create_missing && stat(absolute, &st) != 0 && errno == ENOENT) return create(absolute);
    // `opened` is set after all three steps have worked, so the gets and sets do not see a
    // half-built file. release() leaves the error that the failed step recorded.
    if (!start(absolute) || !readRows() || !indexSections()) {
        release();
        return false;
    }
    opened = 1;
    return true;
}

// Touches no file yet: it sets up an empty one and marks it modified, so the next flush() or
// close() writes it even without a set. A file already at that path is not read and is replaced
// then.
bool INIfile::create(const char* file) {
    char absolute[PATH_MAX];
    bool named = file && makeAbsolutePath(file, absolute);
    int err = named || !file ? 0 : errno;
    close();
    clearError();
    if (!named) return fail(k_not_open, err);
    if (!start(absolute) || !indexSections()) {
        release();
        return false;
    }
    opened = 1;
    modified = 1;
    return true;
}

void INIfile::close() {
    // A failed write-back was reported as a file left unwritten: writing it
    // now, because whatever failed has since cleared, would belie that.
    if (!write_failed) flush();
    // The error of the write above is wiped here; a caller who needs to know whether the file was
    // saved calls flush() first.
    release();
    clearError();
}

// `out` must hold PATH_MAX bytes. Fixing the path here means a later change of the working
// directory does not move the file. Links and ".." stay as they are.
bool INIfile::makeAbsolutePath(const char* file, char* out) {
    if (!file || !out) return false;
    size_t length = std::strlen(file);
    if (file[0] == '/') {
        if (length >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(out, file, length + 1);
        return true;
    }
    if (!getcwd(out, PATH_MAX)) return false;
    size_t base = std::strlen(out);
    // The root directory already ends in a slash: "/" and "a.ini" give "/a.ini", while "/home"
    // needs one added for "/home/a.ini".
    size_t slash = base > 0 && out[base - 1] == '/' ? 0 : 1;
    if (base + slash + length >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (slash) out[base] = '/';
    std::memcpy(out + base + slash, file, length + 1);
    return true;
}

// --- reading --------------------------------------------------------------

bool INIfile::readRows() {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, and
    // O_NOCTTY keeps a terminal from becoming the controlling one. What was opened is then checked
    // through the descriptor, so the check and the reading concern the same file.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(k_error_input, errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return fail(k_error_input, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // No system call failed here, so an errno that fits is supplied.
        return fail(k_error_input, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }

    // One byte beyond the data for the terminator of a last line without a
    // line end.
    size_t capacity = static_cast<size_t>(st.st_size) + 1 + 4096;
    char* data = static_cast<char*>(std::malloc(capacity));
    if (!data) {
        ::close(fd);
        return fail(k_no_memory);
    }
    size_t size = 0;
    for (;;) {
        // Two bytes must be free, one to read into and one for the terminator. The size from fstat
        // is just a first guess: the reading goes on to the end of the file, even if it has grown
        // meanwhile.
        if (capacity - size < 2) {
            size_t grown = capacity * 2;
            char* bigger = static_cast<char*>(std::realloc(data, grown));
            if (!bigger) {
                std::free(data);
                ::close(fd);
                return fail(k_no_memory);
            }
            data = bigger;
            capacity = grown;
        }
        ssize_t got = ::read(fd, data + size, capacity - size - 1);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            std::free(data);
            ::close(fd);
            return fail(k_error_input, err);
        }
        size += static_cast<size_t>(got);
    }
    ::close(fd);
    // The rows copy their lines, so the buffer can go straight afterwards.
    bool ok = parseText(data, size);
    std::free(data);
    return ok;
}

bool INIfile::parseText(char* data, size_t size) {
    // The first line's end is the file's: a DOS file reads like a Unix one
    // and is written back with CR LF.
    const char* first_end = static_cast<const char*>(std::memchr(data, '\n', size));
    if (!first_end) first_end = data + size;
    crlf = first_end > data && first_end[-1] == '\r';

    int number = as_row(rows.last)->line;
    size_t position = 0;
    while (position < size) {
        char* start = data + position;
        char* newline = static_cast<char*>(std::memchr(start, '\n', size - position));
        char* end = newline ? newline : data + size;
        // A line end closes a line and does not open another: "a=1" with a newline is 4 bytes, the
        // position becomes 4 and the loop ends with one row.
        position = newline ? static_cast<size_t>(newline - data) + 1 : size;
        ++number;

        // A CR that ends a line is part of the line end: not counted, and in
        // a CR LF file not kept, as every line is written back with CR LF. In
        // an LF file it stays in the line, so the line is written back as it
        // came.
        size_t counted = static_cast<size_t>(end - start);
        if (end > start && end[-1] == '\r') {
            --counted;
            if (crlf) --end;
        }
        // Has to come before the string functions below: a zero byte would end the line early for
        // them, and the rest would be lost at the next write-back.
        if (std::memchr(start, 0, static_cast<size_t>(end - start))) return fail(k_not_text, 0, number);
        if (counted > static_cast<size_t>(k_max_line)) return fail(k_line_too_long, 0, number);
        *end = 0;

        row* r;
        bool unclosed = false;
        // The order of the tests decides: "#a=b" is a comment, and "[a=b]" is a parameter because
        // the '=' is looked for before the bracket. That is why setString refuses a '=' in a
        // section name.
        if (start[0] == '#') {
            r = new (std::nothrow) commentRow;
        } else if (std::strchr(start, '=')) {
            r = new (std::nothrow) parameterRow;
        } else if (start[0] == '[' && std::strchr(start, ']')) {
            r = new (std::nothrow) sectionRow;
        } else {
            unclosed = start[0] == '[';
            r = new (std::nothrow) commentRow;
        }
        // The tests above have already matched the line to its kind and its length is bounded, so
        // a failure here means no memory.
        if (!r || !r->parseLine(start)) {
            delete r;
            return fail(k_no_memory);
        }
        r->line = number;
        rows.append(r);
        if (unclosed && !addWarning(k_unclosed_section, number, 0, r->getName())) return false;
    }
    return true;
}

bool INIfile::addWarning(int kind, int line, int first_line, const char* name) {
    if (warning_count == warning_capacity) {
        if (warning_capacity > INT_MAX / 2) return fail(k_no_memory);
        int grown = warning_capacity ? warning_capacity * 2 : 8;
        auto* bigger = static_cast<Warning*>(std::realloc(warnings, sizeof(Warning) * static_cast<size_t>(grown)));
        if (!bigger) return fail(k_no_memory);
        warnings = bigger;
        warning_capacity = grown;
    }
    warnings[warning_count++] = Warning{kind, line, first_line, name};
    return true;
}

bool INIfile::indexSections() {
    for (node* n = rows.first; n; n = n->next) {
        if (as_row(n)->getType() != 0) continue;
        auto* s = static_cast<sectionRow*>(n);
        if (!s->indexKeys() || !sections.insert(s, sections.count)) return fail(k_no_memory);
        for (int i = 1, first = 0; i < s->keys.count; ++i) {
            row* a = as_row(s->keys.elements[first]);
            row* b = as_row(s->keys.elements[i]);
            if (std::strcmp(a->getName(), b->getName()) != 0) {
                first = i;
            } else if (!addWarning(k_duplicate_key, b->line, a->line, b->getName())) {
                return false;
            }
        }
    }
    sections.sort();
    for (int i = 1, first = 0; i < sections.count; ++i) {
        row* a = as_row(sections.elements[first]);
        row* b = as_row(sections.elements[i]);
        if (std::strcmp(a->getName(), b->getName()) != 0) {
            first = i;
        } else if (a->line > 0 && !addWarning(k_duplicate_section, b->line, a->line, b->getName())) {
            // The root section has no header of its own: a "[]" in the file
            // is its first header, not a repeated one.
            return false;
        }
    }
    // The warnings were gathered by name and by section; they are put into the order of the file.
    if (warning_count > 1)
        std::qsort(warnings, static_cast<size_t>(warning_count), sizeof(Warning), compare_warnings);
    return true;
}

// --- gets and sets --------------------------------------------------------

sectionRow* INIfile::findKey(const char* section, const char* key, parameterRow** found) {
    *found = nullptr;
    // A section may appear more than once, so its headers are tried in file order until one holds
    // the key. The section is returned as well, because setParameter works on the one that owns
    // the row.
    int index = 0, count = 0;
    if (!opened || !section || !key || !sections.find(section, &index, &count)) return nullptr;
    for (int i = index; i < index + count; ++i) {
        auto* s = static_cast<sectionRow*>(sections.elements[i]);
        int key_index = 0, key_count = 0;
        if (s->keys.find(key, &key_index, &key_count)) {
            *found = static_cast<parameterRow*>(s->keys.elements[key_index]);
            return s;
        }
    }
    return nullptr;
}

// A missing key, or no open file, gives `def` and records no error.
const char* INIfile::getString(const char* section, const char* key, const char* def) {
    clearError();
    parameterRow* p;
    findKey(section, key, &p);
    return p ? p->currentValue() : def;
}

int INIfile::getInt(const char* section, const char* key, int def) {
    const char* text = getString(section, key, nullptr);
    if (!text) return def;
    // Base 0 takes the C prefixes: "0x1F" is 31 and "010" is 8. Text that does not start with a
    // number gives 0, not `def`, which stands for a missing key alone.
    long value = std::strtol(text, nullptr, 0);
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

double INIfile::getDouble(const char* section, const char* key, double def) {
    const char* text = getString(section, key, nullptr);
    return text ? std::strtod(text, nullptr) : def;
}

bool INIfile::getBool(const char* section, const char* key, bool def) {
    const char* text = getString(section, key, nullptr);
    if (!text) return def;
    if (strcasecmp(text, "TRUE") == 0) return true;
    // A text that is neither word, such as "yes" or "1", gives false and not `def`; the recorded
    // error tells it from a real FALSE.
    if (strcasecmp(text, "FALSE") != 0) fail(k_illegal_parameter);
    return false;
}

bool INIfile::setString(const char* section, const char* key, const char* value) {
    clearError();
    if (!opened) return fail(k_not_open);
    // Only text that reads back as itself: anything else would change other
    // lines of the file or come back different.
    if (!section || !key || !value || has_line_end(value) || blank_at_either_end(value) ||
        std::strchr(key, '=') || has_line_end(key) || key[0] == '#' || blank_at_either_end(key) ||
        std::strpbrk(section, "]=\r\n"))
        return fail(k_illegal_parameter);
    size_t value_length = std::strlen(value);
    const size_t max_line = static_cast<size_t>(k_max_line);

    parameterRow* p;
    // A key that exists is changed where it stands, even when that is in a later repeat of the
    // section. The length is checked with the row's own blanks included, since they are written
    // too.
    if (sectionRow* holder = findKey(section, key, &p)) {
        if (p->lineLength(value_length) > max_line) return fail(k_illegal_parameter);
        if (holder->setParameter(key, value, false, &rows) != 0) return fail(k_no_memory);
        modified = 1;
        return true;
    }
    // A new line is the key, one '=' and the value. The limit is the one parseText applies, so
    // what is set here can be read again.
    if (std::strlen(key) + 1 + value_length > max_line) return fail(k_illegal_parameter);

    int index = 0, count = 0;
    sectionRow* target;
    bool made = !sections.find(section, &index, &count);
    if (!made) {
        target = static_cast<sectionRow*>(sections.elements[index]);
    } else {
        if (std::strlen(section) + 2 > max_line) return fail(k_illegal_parameter);
        char* header = join("[", section, "]");
        target = header ? new (std::nothrow) sectionRow : nullptr;
        bool parsed = target && target->parseLine(header);
        std::free(header);
        // The vector comes first because its insert can fail; appending to the list cannot, and it
        // puts the new section at the end of the file.
        if (!parsed || !sections.insert(target, index)) {
            delete target;
            return fail(k_no_memory);
        }
        rows.append(target);
    }
    if (target->setParameter(key, value, true, &rows) != 0) {
        // Undoes a section made for this call, which would otherwise be written as an empty
        // header. A section that was there before stays.
        if (made) {
            sections.remove(index);
            rows.unlink(target);
            delete target;
        }
        return fail(k_no_memory);
    }
    modified = 1;
    return true;
}

bool INIfile::setInt(const char* section, const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return setString(section, key, text);
}

bool INIfile::setBool(const char* section, const char* key, bool value) {
    return setString(section, key, value ? "True" : "False");
}

bool INIfile::setDouble(const char* section, const char* key, double value) {
    char text[512];
    // Six decimals are kept, so 0.1 is stored as "0.100000" and a value below 0.0000005 as zero.
    // The largest double has 309 digits before the point, which fits the buffer.
    int n = std::snprintf(text, sizeof text, "%f", value);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
        clearError();
        return fail(k_illegal_parameter);
    }
    return setString(section, key, text);
}

// The index follows the sorted order, not the file's. It counts the root section and every repeat,
// and a section added by setString can shift it.
const char* INIfile::getSectionName(int index) {
    if (!opened || index < 0 || index >= sections.count) return nullptr;
    return as_row(sections.elements[index])->getName();
}

const char* INIfile::getKeyName(int section_index, int key_index) {
    if (!opened || section_index < 0 || section_index >= sections.count) return nullptr;
    auto* s = static_cast<sectionRow*>(sections.elements[section_index]);
    if (key_index < 0 || key_index >= s->keys.count) return nullptr;
    return as_row(s->keys.elements[key_index])->getName();
}

// --- writing back ---------------------------------------------------------

bool INIfile::flush() {
    clearError();
    // Nothing to write counts as success. After a failed write `modified` stays set, so flush()
    // can be called again, while close() leaves the file alone until a flush succeeds.
    if (!opened || !modified) return true;
    write_failed = !writeBack();
    return !write_failed;
}

void INIfile::failNextCall(int call, int err) {
    g_failing_call = call;
    g_failing_errno = err;
}

// Writes a temporary file in the target's directory, brings it to the disk and renames it over the
// target. The rename replaces the name in one step, and needs both files on one file system, hence
// the shared directory. Until then a failure removes the temporary file and leaves the old one
// whole.
bool INIfile::writeBack() {
    // A link is replaced by the file it names, not by a file of its own.
    char target[PATH_MAX];
    if (!resolve_links(path, target)) return fail(k_error_output, errno);
    size_t length = std::strlen(target);

    struct stat st;
    bool replaces_file = stat(target, &st) == 0 && S_ISREG(st.st_mode);
    mode_t mode;
    if (replaces_file) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022
        // the new file gets 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0664 & ~mask;
    }

    static const char k_suffix[] = ".XXXXXX";
    if (length + sizeof k_suffix > PATH_MAX) return fail(k_error_output, ENAMETOOLONG);
    char temporary[PATH_MAX];
    std::memcpy(temporary, target, length);
    std::memcpy(temporary + length, k_suffix, sizeof k_suffix);
    int fd = call_fails(k_call_open) ? -1 : mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) return fail(k_error_output, errno);
    // mkostemp makes the file readable by its owner alone, so without this a saved file would lose
    // the old one's permissions.
    if (fchmod(fd, mode) != 0) {
        int err = errno;
        ::close(fd);
        unlink(temporary);
        return fail(k_error_output, err);
    }
    FILE* out = fdopen(fd, "w");
    if (!out) {
        int err = errno;
        ::close(fd);
        unlink(temporary);
        return fail(k_error_output, err);
    }

    const char* line_end = crlf ? "\r\n" : "\n";
    errno = 0;
    bool written = true;
    // Starts after the root row, whose "[]" is not part of the file.
    for (node* n = rows.first->next; n && written; n = n->next) written = as_row(n)->write(out, line_end);
    // fflush moves the data from the stream to the kernel and fsync from there to the disk. Both
    // come before the rename; otherwise a crash could leave the target's name on a file whose data
    // had not arrived.
    if (!written || call_fails(k_call_write) || std::fflush(out) != 0 || call_fails(k_call_fsync) ||
        fsync(fileno(out)) != 0) {
        int err = errno;
        std::fclose(out);
        unlink(temporary);
        return fail(k_write_error, err);
    }
    // The real close comes first, so the stream is released even when a test asks for a failure
    // here.
    if (std::fclose(out) != 0 || call_fails(k_call_close)) {
        int err = errno;
        unlink(temporary);
        return fail(k_write_error, err);
    }

    // The backup: a second name of the old file for the moment of the
    // rename, never over a file of the user's.
    char backup[PATH_MAX];
    std::memcpy(backup, target, length + 1);
    // The last character gives way to a '~': "config.ini" is backed up as "config.in~". link()
    // fails when that name is taken, and the write then goes on without a backup. A target that
    // ends in '~' would be its own backup and gets none.
    backup[length - 1] = '~';
    bool backed_up = replaces_file && target[length - 1] != '~' && link(target, backup) == 0;

    if (call_fails(k_call_rename) || rename(temporary, target) != 0) {
        int err = errno;
        unlink(temporary);
        if (backed_up) unlink(backup);
        return fail(k_rename_error, err);
    }
    // The rename must itself outlive a crash; a directory that cannot be
    // synced still holds the new file.
    char* slash = std::strrchr(target, '/');
    // Cuts the target down to its directory, which is possible as the name is not needed any more.
    // For "/a.ini" the slash itself is kept, as the directory is "/".
    if (slash) {
        if (slash == target)
            slash[1] = 0;
        else
            *slash = 0;
        int dir = ::open(target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            ::close(dir);
        }
    }
    if (backed_up) unlink(backup);
    modified = 0;
    return true;
}
