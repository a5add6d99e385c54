// INI files (the configuration file and the parameter files): read into one
// row per line, typed gets and sets, and a write-back that keeps every line
// it did not change and never leaves a half-written file behind.
//
// No host library and no exception: allocation failure is error 0, and every
// failure leaves its text, errno and line number for the caller's message.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdio>

// --- rows -----------------------------------------------------------------

struct node {
    node* next = nullptr;
    node* prev = nullptr;
    virtual ~node() = default;
};

class row : public node {
public:
    char* text = nullptr;  // the row's own copy of the line
    int text_size = 0;     // bytes held by text
    int line = 0;          // line number in the file; 0 for rows the program made

    ~row() override;
    virtual bool parseLine(const char* line);
    virtual int getType() = 0;  // 0 section, 1 parameter, 2 comment
    virtual const char* getName();
    // Writes the row and the given line end; false on a stream error.
    virtual bool write(FILE* out, const char* line_end);
};

struct nodeVector {
    node** elements = nullptr;
    int capacity = 0;
    int count = 0;

    ~nodeVector() { clear(); }
    bool insert(node* n, int index);
    // Binary search by name: found gives the first equal element and how many
    // there are; not found gives the insertion point and count 0.
    bool find(const char* name, int* index, int* count) const;
    void remove(int index);
    void sort();  // by ini_compare_rows
    void clear();
};

struct nodeList {
    node* first = nullptr;
    node* last = nullptr;

    ~nodeList() { clear(); }
    void append(node* n);
    void insertAfter(node* after, node* n);
    void unlink(node* n);  // takes n out of the list without deleting it
    void clear();
};

// qsort order of both vectors (elements are node*): name, then line number.
int ini_compare_rows(const void* a, const void* b);

class parameterRow : public row {
public:
    char* name = nullptr;       // into text
    char* value = nullptr;      // into text
    char* name_end = nullptr;   // where the key is cut
    char saved_char = 0;        // the character the cut replaced
    int value_room = 0;         // characters text holds for a value
    char* new_value = nullptr;  // a value too long for text
    int new_value_size = -1;
    unsigned char replaced = 0;  // new_value holds the value

    ~parameterRow() override;
    bool parseLine(const char* line) override;
    int getType() override { return 1; }
    const char* getName() override { return name; }
    bool write(FILE* out, const char* line_end) override;
    const char* currentValue() const { return replaced ? new_value : value; }
    // Characters of the line as written with the value v.
    size_t lineLength(size_t value_length) const;
};

class sectionRow : public row {
public:
    row* first_key = nullptr;
    row* last_key = nullptr;
    char* name = nullptr;     // into text
    char* bracket = nullptr;  // the ']' in text
    nodeVector keys;          // the section's parameter rows by key, then line

    bool parseLine(const char* line) override;
    int getType() override { return 0; }
    const char* getName() override { return name; }
    bool write(FILE* out, const char* line_end) override;
    bool indexKeys();
    // 0 done, 1 key not found and create false, -1 out of memory.
    int setParameter(const char* key, const char* value, bool create, nodeList* rows);
};

class commentRow : public row {
public:
    int getType() override { return 2; }
};

// --- the file ---------------------------------------------------------------

class INIfile {
public:
    enum {
        k_no_memory = 0,
        k_error_input = 1,
        k_error_output = 2,
        k_not_open = 3,
        k_illegal_parameter = 4,
        k_rename_error = 5,
        k_write_error = 6,
        k_line_too_long = 7,
        k_not_text = 8,
    };
    // Lines hold at most this many characters, the line end not counted.
    static constexpr int k_max_line = 499;

    enum WarningKind {
        k_unclosed_section = 0,   // "[name" without ']': read as a comment
        k_duplicate_key = 1,      // the first line of the key is used
        k_duplicate_section = 2,  // the first section holding a key is used
    };
    struct Warning {
        int kind;
        int line;          // the line met second (or the unclosed header)
        int first_line;    // the line it repeats (0 for an unclosed header)
        const char* name;  // key, section or the whole line; valid while open
    };

    INIfile() = default;
    INIfile(const INIfile&) = delete;
    INIfile& operator=(const INIfile&) = delete;
    virtual ~INIfile();

    bool open(const char* path, bool create);
    bool create(const char* path);
    void close();
    bool flush();

    const char* getString(const char* section, const char* key, const char* def);
    int getInt(const char* section, const char* key, int def);
    bool getBool(const char* section, const char* key, bool def);
    double getDouble(const char* section, const char* key, double def);

    bool setString(const char* section, const char* key, const char* value);
    bool setInt(const char* section, const char* key, int value);
    bool setBool(const char* section, const char* key, bool value);
    bool setDouble(const char* section, const char* key, double value);

    const char* getSectionName(int index);
    const char* getKeyName(int section_index, int key_index);

    // out holds PATH_MAX characters; false when the result does not fit (a
    // shortened path would name another file) or the current directory is
    // unknown.
    static bool makeAbsolutePath(const char* path, char* out);

    // The system calls of a write-back. For tests: the next write-back to
    // reach `call` fails there with `err`, as a full disk or a failing device
    // would make it fail; the write-backs after it run as usual.
    enum WriteBackCall { k_call_open, k_call_write, k_call_fsync, k_call_close, k_call_rename };
    static void failNextCall(int call, int err);

    // For the caller's messages. The error text is empty after an operation
    // that found no error; the errno is that of the failing system call (0
    // when none failed); the line is that of a refused line (7, 8).
    const char* getLastError() const { return lastError ? lastError : ""; }
    int getErrorIndex() const { return error_index; }
    int getErrno() const { return error_errno; }
    int getErrorLine() const { return error_line; }
    static const char* errorText(int index);
    static const char* warningText(int kind);
    int warningCount() const { return warning_count; }
    const Warning* getWarning(int index) const;

    bool isOpen() const { return opened; }
    bool isModified() const { return modified; }
    const char* getPath() const { return path; }
    bool usesCRLF() const { return crlf; }

private:
    char* path = nullptr;
    unsigned char modified = 0;
    unsigned char opened = 0;  // "open" names the operation
    // The last write-back failed and the caller was told: close leaves the
    // file as it is, and only another flush writes it.
    unsigned char write_failed = 0;
    nodeList rows;
    nodeVector sections;
    const char* lastError = "";

    int error_index = -1;
    int error_errno = 0;
    int error_line = 0;
    bool crlf = false;  // the first line ended in CR LF: so is every line written
    Warning* warnings = nullptr;
    int warning_count = 0;
    int warning_capacity = 0;

    bool fail(int index, int err = 0, int line = 0);
    void clearError();
    void release();
    bool start(const char* path);
    bool readRows();
    bool parseText(char* data, size_t size);
    bool addWarning(int kind, int line, int first_line, const char* name);
    bool indexSections();
    bool writeBack();
    sectionRow* findKey(const char* section, const char* key, parameterRow** found);
};
