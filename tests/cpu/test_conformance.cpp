// Single-instruction vectors of the 65816 in all five register modes, run
// through the dispatch tables over a flat 16 MB of plain RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/mem.h"
#include "tests/support/support.h"

namespace {

// One bit per register mode, so that a mask can name several dispatch tables at once.
enum : unsigned {
    TB_EMU = 1u << 0,
    TB_M8X8 = 1u << 1,
    TB_M8X16 = 1u << 2,
    TB_M16X8 = 1u << 3,
    TB_M16X16 = 1u << 4,
    // The modes with 8-bit index registers, emulation mode among them: 0x01 | 0x02 | 0x08 = 0x0B.
    TB_X8 = TB_EMU | TB_M8X8 | TB_M16X8,
    TB_ALL = 0x1F,
};

// The rows whose cycle count is ours and not the vectors' (the vectors still
// decide registers, flags and memory there). Keep every such row here.
struct CycleException {
    uint8_t opcode;
    unsigned tables;
    const char* reason;
};
// The list is checked in both directions. run_file excuses a cycle difference only for a row found
// here, and it also fails when a row selected for its table shows no difference in any vector.
// Each mask must therefore name exactly the tables that differ.
const CycleException kCycleExceptions[] = {
    {0x80, TB_ALL, "BRA is timed as 2 cycles, +1 on a page crossing in emulation mode"},
    {0x82, TB_ALL, "BRL is timed as 3 cycles"},
    {0xFC, TB_ALL, "JSR (a,x) is timed as 6 cycles"},
    {0x00, TB_EMU, "BRK costs 8 cycles in emulation mode as in native mode"},
    {0x02, TB_EMU, "COP costs 8 cycles in emulation mode as in native mode"},
    // With 8-bit index registers an indexed store or read-modify-write pays
    // the page-crossing cycle like a read, on top of its own base count.
    {0x91, TB_X8, "STA (d),y: +1 on a page crossing"},
    {0x99, TB_X8, "STA a,y: +1 on a page crossing"},
    {0x9D, TB_X8, "STA a,x: +1 on a page crossing"},
    {0x9E, TB_X8, "STZ a,x: +1 on a page crossing"},
    {0x1E, TB_X8, "ASL a,x: +1 on a page crossing"},
    {0x3E, TB_X8, "ROL a,x: +1 on a page crossing"},
    {0x5E, TB_X8, "LSR a,x: +1 on a page crossing"},
    {0x7E, TB_X8, "ROR a,x: +1 on a page crossing"},
    {0xDE, TB_X8, "DEC a,x: +1 on a page crossing"},
    {0xFE, TB_X8, "INC a,x: +1 on a page crossing"},
};

bool cycles_exempt(uint8_t opcode, unsigned table_bit) {
    for (const CycleException& e : kCycleExceptions)
        if (e.opcode == opcode && (e.tables & table_bit)) return true;
    return false;
}

// Register state as a vector line gives it. pc and pbr are separate here, while cpu_pc holds both
// in one 24-bit value, so run_file joins them before the step and splits them afterwards.
struct Regs {
    uint16_t pc, s;
    uint8_t p;
    uint16_t a, x, y;
    uint8_t dbr;
    uint16_t d;
    uint8_t pbr;
    int e;
};

struct MemByte {
    uint32_t addr;
    uint8_t value;
};

struct Vector {
    uint8_t opcode;
    Regs before, after;
    std::vector<MemByte> mem_before, mem_after;
    uint32_t cycles;
    // The source text, kept so that a failure report can quote the whole vector.
    std::string line;
};

// Reads one lowercase hexadecimal number and leaves s on the first character that is not a digit
// of it. "1f|" gives 1 * 16 + 15 = 31 and stops at the bar. With no digit at all the result is 0
// and s moves past the spaces only.
unsigned hex(const char*& s) {
    while (*s == ' ') s++;
    unsigned v = 0;
    for (;;) {
        char c = *s;
        if (c >= '0' && c <= '9') v = v * 16 + unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') v = v * 16 + unsigned(c - 'a' + 10);
        else break;
        s++;
    }
    return v;
}

void skip_bar(const char*& s) {
    while (*s == ' ') s++;
    // A missing bar is tolerated: s then stays where it is.
    if (*s == '|') s++;
}

// The statements follow the column order of the file. Each hex call moves s on, so reordering them
// would put values into the wrong registers.
Regs parse_regs(const char*& s) {
    Regs r;
    r.pc = uint16_t(hex(s));
    r.s = uint16_t(hex(s));
    r.p = uint8_t(hex(s));
    r.a = uint16_t(hex(s));
    r.x = uint16_t(hex(s));
    r.y = uint16_t(hex(s));
    r.dbr = uint8_t(hex(s));
    r.d = uint16_t(hex(s));
    r.pbr = uint8_t(hex(s));
    r.e = int(hex(s));
    return r;
}

// Reads pairs such as "001234=7f 001235=80" up to the next bar or the end of the line. The bar
// itself is left for the caller's skip_bar.
std::vector<MemByte> parse_mem(const char*& s) {
    std::vector<MemByte> m;
    for (;;) {
        while (*s == ' ') s++;
        if (*s == '|' || *s == 0) break;
        MemByte b;
        b.addr = hex(s);
        if (*s == '=') s++;
        b.value = uint8_t(hex(s));
        m.push_back(b);
    }
    return m;
}

// Line layout: opcode and mode name, registers before, memory before, registers after, memory
// after, cycles, with bars between the groups.
bool parse_line(const std::string& line, Vector& v) {
    const char* s = line.c_str();
    v.opcode = uint8_t(hex(s));
    while (*s == ' ') s++;
    while (*s && *s != ' ') s++;  // mode name
    skip_bar(s);
    v.before = parse_regs(s);
    skip_bar(s);
    v.mem_before = parse_mem(s);
    skip_bar(s);
    v.after = parse_regs(s);
    skip_bar(s);
    v.mem_after = parse_mem(s);
    skip_bar(s);
    v.cycles = hex(s);
    v.line = line;
    // Only the lengths of the two memory lists are compared, not their addresses. An empty list is
    // rejected too.
    return v.mem_before.size() == v.mem_after.size() && !v.mem_before.empty();
}

const char* kDir = QOR_CONFORMANCE_DIR "/65816-vectors";

// Every page of the 24-bit space as plain RAM of one flat buffer.
class Conformance : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(kDir))
            GTEST_SKIP() << "conformance vectors not found at " << kDir;
        // Built only once the vector directory is known to exist, so a skipped test leaves ram_
        // empty.
        ram_.emplace();
    }
    void TearDown() override { ram_.reset(); }

    void run_file(const char* file, const op_handler* table, unsigned table_bit);

    std::optional<qor_test::flat_ram> ram_;
};

// Lists only the registers that differ. An empty result means a full match, and run_file relies on
// that to tell a pass from a failure.
std::string regs_diff(const Regs& got, const Regs& want) {
    std::ostringstream o;
    char buf[64];
    auto field = [&](const char* name, unsigned g, unsigned w, int digits) {
        if (g == w) return;
        std::snprintf(buf, sizeof buf, " %s=%0*x(want %0*x)", name, digits, g, digits, w);
        o << buf;
    };
    field("pc", got.pc, want.pc, 4);
    field("pbr", got.pbr, want.pbr, 2);
    field("s", got.s, want.s, 4);
    field("p", got.p, want.p, 2);
    field("a", got.a, want.a, 4);
    field("x", got.x, want.x, 4);
    field("y", got.y, want.y, 4);
    field("dbr", got.dbr, want.dbr, 2);
    field("d", got.d, want.d, 4);
    field("e", unsigned(got.e), unsigned(want.e), 1);
    return o.str();
}

void Conformance::run_file(const char* file, const op_handler* table, unsigned table_bit) {
    const std::string path = std::string(kDir) + "/" + file;
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    uint8_t* ram = ram_->data();

    struct OpReport {
        int vectors = 0, failures = 0, exempt_differences = 0;
        std::vector<std::string> first;
    };
    // One slot per opcode value, so any uint8_t is a valid index.
    std::vector<OpReport> report(256);
    int total = 0, failed = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Vector v;
        ASSERT_TRUE(parse_line(line, v)) << "bad line: " << line;
        total++;
        const Regs& b = v.before;
        // For example, pbr 12 and pc 3456 give 0x123456.
        cpu_pc = uint32_t(b.pbr) << 16 | b.pc;
        cpu_s = b.s;
        cpu_p = b.p;
        cpu_a = b.a;
        cpu_x = b.x;
        cpu_y = b.y;
        cpu_dbr = b.dbr;
        cpu_d = b.d;
        cpu_e = b.e;
        for (const MemByte& m : v.mem_before) ram[m.addr] = m.value;
        // The counter starts 8 below its 32-bit wrap, so an instruction of 8 cycles ends at 0. The
        // unsigned subtraction further down still yields 0 - 0xFFFFFFF8 = 8.
        const uint32_t cycles_before = cpu_cycles = 0xFFFFFFF8u;
        // One instruction: a handler that goes on by itself stops here.
        cpu_run_bound = cpu_cycles;

        // The run loop's own fetch: the opcode at PBR:PC, PC + 1 within the bank.
        const uint8_t opcode = cpu_fetch_opcode();
        table[opcode]();

        Regs got;
        got.pc = uint16_t(cpu_pc);
        got.pbr = uint8_t(cpu_pc >> 16);
        got.s = cpu_s;
        got.p = cpu_p;
        got.a = cpu_a;
        got.x = cpu_x;
        got.y = cpu_y;
        got.dbr = cpu_dbr;
        got.d = cpu_d;
        got.e = cpu_e;
        std::string diff = regs_diff(got, v.after);
        // The cast to got.pbr drops bits 24 to 31, so the register comparison alone would miss
        // them.
        if ((cpu_pc >> 24) != 0) diff += " pc has bits above the bank";
        for (const MemByte& m : v.mem_after) {
            // Must run before the cleanup below, which zeroes the listed addresses.
            if (ram[m.addr] != m.value) {
                char buf[64];
                std::snprintf(buf, sizeof buf, " [%06x]=%02x(want %02x)", m.addr, ram[m.addr], m.value);
                diff += buf;
            }
        }
        const uint32_t cycles = cpu_cycles - cycles_before;
        if (cycles != v.cycles) {
            if (cycles_exempt(opcode, table_bit))
                report[opcode].exempt_differences++;
            else
                diff += " cycles=" + std::to_string(cycles) + "(want " + std::to_string(v.cycles) + ")";
        }

        // Stray writes: the only non-zero bytes left must be ours to clear.
        for (const MemByte& m : v.mem_before) ram[m.addr] = 0;
        // A second loop is needed: several listed bytes may share a page, and all of them must be
        // zero before that page is scanned. For address 001234 the scan covers 001200 to 0012ff.
        for (const MemByte& m : v.mem_before) {
            const uint32_t page = m.addr & 0xFFFF00;
            for (uint32_t a = page; a < page + 256; a++)
                if (ram[a]) {
                    char buf[48];
                    std::snprintf(buf, sizeof buf, " stray write at %06x", a);
                    diff += buf;
                    // Cleared so that the same byte is not reported again for a later vector.
                    ram[a] = 0;
                }
        }

        OpReport& r = report[v.opcode];
        r.vectors++;
        if (!diff.empty()) {
            failed++;
            r.failures++;
            // Only the first three failures of an opcode are quoted; the counters still include
            // the rest.
            if (r.first.size() < 3) r.first.push_back(diff + "\n      " + v.line);
        }
    }

    // Writes anywhere else in the 16 MB.
    for (uint32_t a = 0; a < (1u << 24); a += 8) {
        // Eight bytes are tested at a time, and memcpy keeps the load free of alignment and
        // aliasing trouble. The reported address is the start of the group of eight.
        uint64_t w;
        std::memcpy(&w, ram + a, 8);
        if (w) {
            ADD_FAILURE() << file << ": a byte near " << std::hex << a << " was written outside the vectors' lists";
            break;
        }
    }

    // 10120 vectors are expected, so a truncated file fails even if everything in it passes.
    EXPECT_EQ(total, 253 * 40) << file;
    for (int op = 0; op < 256; op++) {
        const OpReport& r = report[op];
        if (!r.failures) continue;
        std::ostringstream o;
        char buf[32];
        std::snprintf(buf, sizeof buf, "$%02X", op);
        o << file << " opcode " << buf << ": " << r.failures << " of " << r.vectors << " vectors fail";
        for (const std::string& s : r.first) o << "\n    " << s;
        ADD_FAILURE() << o.str();
    }
    // An exception that no vector of the file needs does not belong in the list.
    for (const CycleException& e : kCycleExceptions)
        if ((e.tables & table_bit) && report[e.opcode].exempt_differences == 0)
            ADD_FAILURE() << file << ": cycle exception for opcode " << std::hex << int(e.opcode)
                          << " is not needed (" << e.reason << ")";
    EXPECT_EQ(failed, 0) << file << ": " << failed << " of " << total << " vectors fail";
}

// File, table and bit must name the same mode in each of these tests, because the bit decides
// which cycle exceptions apply.
TEST_F(Conformance, Emulation) { run_file("e.txt", tbl_emu, TB_EMU); }
TEST_F(Conformance, M8x8) { run_file("m8x8.txt", tbl_m8x8, TB_M8X8); }
TEST_F(Conformance, M8x16) { run_file("m8x16.txt", tbl_m8x16, TB_M8X16); }
TEST_F(Conformance, M16x8) { run_file("m16x8.txt", tbl_m16x8, TB_M16X8); }
TEST_F(Conformance, M16x16) { run_file("m16x16.txt", tbl_m16x16, TB_M16X16); }

}  // namespace
