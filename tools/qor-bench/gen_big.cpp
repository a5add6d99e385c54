// qor-bench-gen: writes the `big` workload of qor-bench, a program of
// about 16 KB of mixed 65816 code in ca65 syntax, from a fixed seed, so
// that every build assembles the same bytes. The program runs for ever:
// blocks of straight-line code in every width and in emulation mode, each
// run a few times over, with block moves, jumps of every mode,
// every addressing mode, three direct pages (one with D.lo not 0), decimal
// arithmetic, long stores into banks $E0 and $E1, shadowed text and hi-res
// stores, PAGE2/80STORE and RAMRD/RAMWRT switching, short loops, skipped
// code, and calls of subroutines.
//
// What it stores stays inside data areas of its own (below), so the code,
// the stack and the pointers that it reads are never overwritten; X and Y
// are kept below $40 wherever they index.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The direct pages: each holds the pointer slots below at $C0-$CE; data
// offsets stay below $C0 even with an index added.
const unsigned k_direct_pages[] = {0x0000, 0x0800, 0x0A21};
constexpr unsigned k_slot_data = 0xC0;     // (d): $0C00, plain data
constexpr unsigned k_slot_text = 0xC2;     // (d): $0400, text page 1 (shadowed)
constexpr unsigned k_slot_hires = 0xC4;    // (d): $2000, hi-res page 1 (shadowed)
constexpr unsigned k_slot_bank2 = 0xC6;    // [d]: $02:1000
constexpr unsigned k_slot_e1 = 0xC9;       // [d]: $E1:2000
constexpr unsigned k_slot_e0 = 0xCC;       // [d]: $E0:4000
constexpr unsigned k_index_limit = 0x3F;   // X and Y when they index
constexpr unsigned k_block_count = 0x0BF0; // a byte no store reaches
constexpr size_t k_target_bytes = 16 * 1024;

// A fixed generator of our own: the standard library's distributions differ
// between implementations.
struct rng {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 11);
    }
    unsigned below(unsigned n) { return next() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
};

struct state {
    bool emu = false;
    bool m8 = true, x8 = true;
    int x = -1, y = -1;  // known values, or -1
};

class generator {
public:
    explicit generator(uint64_t seed) : r_{seed} {}
    std::string run();

private:
    rng r_;
    state st_;
    std::string out_;
    size_t bytes_ = 0;  // an estimate of the code size, for the target
    int label_ = 0;
    std::vector<std::string> native_subs_, emu_subs_;

    void line(const std::string& text, int size) {
        out_ += std::string("        ") + text + "\n";
        bytes_ += size_t(size);
    }
    void put_label(const std::string& name) { out_ += name + ":\n"; }
    std::string new_label() { return std::string("L") + std::to_string(label_++); }
    static std::string hex(unsigned v, int digits) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "$%0*X", digits, v);
        return buf;
    }
    int imm_size(bool index) const { return (index ? st_.x8 : st_.m8) ? 2 : 3; }
    std::string imm(bool index) {
        return std::string("#") + hex(r_.below((index ? st_.x8 : st_.m8) ? 0x100 : 0x10000),
                         (index ? st_.x8 : st_.m8) ? 2 : 4);
    }
    void widths() {
        out_ += st_.m8 ? "        .a8\n" : "        .a16\n";
        out_ += st_.x8 ? "        .i8\n" : "        .i16\n";
    }
    void set_mode(bool m8, bool x8) {
        unsigned rep = 0, sep = 0;
        if (m8 != st_.m8) (m8 ? sep : rep) |= 0x20;
        if (x8 != st_.x8) (x8 ? sep : rep) |= 0x10;
        if (rep) line(std::string("rep #") + hex(rep, 2), 2);
        if (sep) line(std::string("sep #") + hex(sep, 2), 2);
        st_.m8 = m8;
        st_.x8 = x8;
        widths();
    }
    void known_x(unsigned v) {
        line(std::string("ldx #") + hex(v, st_.x8 ? 2 : 4), imm_size(true));
        st_.x = int(v);
    }
    void known_y(unsigned v) {
        line(std::string("ldy #") + hex(v, st_.x8 ? 2 : 4), imm_size(true));
        st_.y = int(v);
    }
    void need_x() {
        if (st_.x < 0) known_x(r_.below(k_index_limit + 1));
    }
    void need_y() {
        if (st_.y < 0) known_y(r_.below(k_index_limit + 1));
    }

    std::string data_operand(bool store, bool fixed, int& size);
    void alu(bool fixed);
    void store(bool fixed);
    void rmw(bool fixed);
    void index_op();
    void transfer();
    void stack_op();
    void one(bool fixed);
    void decimal_section();
    void switch_section();
    void loop_section();
    void skip_section();
    void call();
    void jump_section();
    void block_move_section();
    void block();
    void subroutine(const std::string& name, bool emu, bool far);
};

// An operand for a read or a store in one of the data areas. `fixed`: X
// and Y may not be loaded here (inside skipped code and loops).
std::string generator::data_operand(bool store, bool fixed, int& size) {
    const bool xi = st_.x >= 0 || !fixed, yi = st_.y >= 0 || !fixed;
    for (;;) {
        switch (r_.below(16)) {
        case 0: size = 3; return hex(0x0C00 + r_.below(0x380), 4);                  // a
        case 1: if (!xi) break; need_x(); size = 3; return hex(0x0C00 + r_.below(0x380), 4) + ",x";
        case 2: if (!yi) break; need_y(); size = 3; return hex(0x0C00 + r_.below(0x380), 4) + ",y";
        case 3: size = 4; return std::string("f:") + hex(0x020000 + r_.below(0x8000), 6);          // al
        case 4: if (!xi) break; need_x(); size = 4;
            return std::string("f:") + hex((r_.chance(50) ? 0x030000 : 0x020000) + r_.below(0x8000), 6) + ",x";
        case 5: size = 2; return hex(r_.below(0xBF), 2);                              // d
        case 6: if (!xi) break; need_x(); size = 2; return hex(r_.below(0x80), 2) + ",x";
        case 7: {                                                                     // (d)
            const unsigned slots[] = {k_slot_data, k_slot_text, k_slot_hires};
            size = 2;
            return std::string("(") + hex(slots[r_.below(3)], 2) + ")";
        }
        case 8: {                                                                     // (d,x)
            if (fixed && st_.x < 0) break;
            need_x();
            const unsigned slots[] = {k_slot_data, k_slot_text, k_slot_hires};
            size = 2;
            return std::string("(") + hex(slots[r_.below(3)] - unsigned(st_.x), 2) + ",x)";
        }
        case 9: {                                                                     // (d),y
            if (!yi) break;
            need_y();
            const unsigned slots[] = {k_slot_data, k_slot_text, k_slot_hires};
            size = 2;
            return std::string("(") + hex(slots[r_.below(3)], 2) + "),y";
        }
        case 10: case 11: {                                                           // [d], [d],y
            const unsigned slots[] = {k_slot_bank2, k_slot_e1, k_slot_e0};
            size = 2;
            const std::string p = std::string("[") + hex(slots[r_.below(3)], 2) + "]";
            if (r_.chance(50) || !yi) return p;
            need_y();
            return p + ",y";
        }
        case 12:                                                                      // text page
            if (!store) break;
            if (xi && r_.chance(50)) {
                need_x();
                size = 3;
                return hex(0x0400 + r_.below(0x380), 4) + ",x";
            }
            size = 3;
            return hex(0x0400 + r_.below(0x380), 4);
        case 13:                                                                      // hi-res page 1
            if (!store) break;
            size = 3;
            return hex(0x2000 + r_.below(0x1FC0), 4);
        case 14:                                                                      // long into $E0/$E1
            if (!store || !xi) break;
            need_x();
            size = 4;
            return r_.chance(50) ? std::string("f:") + hex(0xE00400 + r_.below(0x380), 6) + ",x"
                                 : std::string("f:") + hex(0xE12000 + r_.below(0x7000), 6) + ",x";
        default:
            size = 2;
            return hex(r_.below(0xBE), 2);
        }
    }
}

void generator::alu(bool fixed) {
    const char* ops[] = {"ora", "and", "eor", "adc", "sbc", "cmp", "lda", "bit"};
    const std::string op = ops[r_.below(8)];
    if (r_.chance(20)) {
        line(op + std::string(" ") + imm(false), imm_size(false));
        return;
    }
    // Stack-relative, with a word of its own pushed and pulled again.
    if (!fixed && op != "bit" && r_.chance(8)) {
        line("pha", 1);
        if (!st_.m8 && st_.y >= 0 && r_.chance(50)) {
            line("pla", 1);
            line("pea $0C40", 3);
            line(op + " ($01,s),y", 2);
        } else {
            line(op + " $01,s", 2);
        }
        line("pla", 1);
        return;
    }
    int size;
    const std::string operand = data_operand(false, fixed, size);
    // BIT has no long, (d,x)-less or stack modes of every kind: plain ones.
    if (op == "bit" && (operand[0] == '(' || operand[0] == '[' || operand[0] == 'f' ||
                        operand.find(",y") != std::string::npos)) {
        line(std::string("bit ") + hex(r_.below(0xBF), 2), 2);
        return;
    }
    line(op + std::string(" ") + operand, size);
}

void generator::store(bool fixed) {
    int size;
    switch (r_.below(6)) {
    case 0:
        line(r_.chance(50) ? std::string("stz ") + hex(r_.below(0xBE), 2) : std::string("stz ") + hex(0x0C00 + r_.below(0x380), 4),
             3);
        return;
    case 1:
        line(r_.chance(50) ? std::string("stx ") + hex(r_.below(0xBE), 2) : std::string("sty ") + hex(0x0C00 + r_.below(0x380), 4),
             3);
        return;
    case 2:  // d,y
        if (st_.y < 0) break;
        line(std::string("stx ") + hex(r_.below(0x80), 2) + ",y", 2);
        return;
    default:
        break;
    }
    const std::string operand = data_operand(true, fixed, size);
    line(std::string("sta ") + operand, size);
}

void generator::rmw(bool fixed) {
    const char* ops[] = {"asl", "lsr", "rol", "ror", "inc", "dec", "tsb", "trb"};
    const unsigned k = r_.below(8);
    const std::string op = ops[k];
    switch (r_.below(5)) {
    case 0:
        if (k < 6) {
            line(op + " a", 1);
            return;
        }
        [[fallthrough]];
    case 1: line(op + std::string(" ") + hex(r_.below(0xBE), 2), 2); return;
    case 2: line(op + std::string(" ") + hex(0x0C00 + r_.below(0x380), 4), 3); return;
    default:
        if (k >= 6 || (fixed && st_.x < 0)) {
            line(op + std::string(" ") + hex(0x0C00 + r_.below(0x380), 4), 3);
            return;
        }
        need_x();
        if (r_.chance(50)) line(op + std::string(" ") + hex(r_.below(0x80), 2) + ",x", 2);
        else line(op + std::string(" ") + hex(0x0C00 + r_.below(0x380), 4) + ",x", 3);
    }
}

void generator::index_op() {
    switch (r_.below(6)) {
    case 0:
        if (st_.x >= 0 && unsigned(st_.x) < k_index_limit) {
            line("inx", 1);
            st_.x++;
        } else {
            known_x(r_.below(k_index_limit));
        }
        return;
    case 1:
        if (st_.y > 0) {
            line("dey", 1);
            st_.y--;
        } else {
            known_y(r_.below(k_index_limit) + 1);
        }
        return;
    case 2: line(std::string("cpx ") + imm(true), imm_size(true)); return;
    case 3: line(std::string("cpy ") + hex(r_.below(0xBF), 2), 2); return;
    case 4:
        if (st_.y >= 0 && r_.chance(30)) {
            line(std::string("ldx ") + hex(r_.below(0x80), 2) + ",y", 2);
            st_.x = -1;
        } else if (r_.chance(50)) {
            line(std::string("ldx ") + hex(r_.below(0xBF), 2), 2);
            st_.x = -1;
        } else {
            line(std::string("ldy ") + hex(0x0C00 + r_.below(0x380), 4), 3);
            st_.y = -1;
        }
        return;
    default:
        line("txy", 1);
        st_.y = st_.x;
        return;
    }
}

void generator::transfer() {
    switch (r_.below(6)) {
    case 0: line("txa", 1); return;
    case 1: line("tya", 1); return;
    case 2: line("xba", 1); return;
    case 3: line("tdc", 1); return;
    case 4: line("tsc", 1); return;
    default: line("tay", 1); st_.y = -1; return;
    }
}

void generator::stack_op() {
    switch (r_.below(6)) {
    case 0:
        line("php", 1);
        alu(true);
        line("plp", 1);
        return;
    case 1:
        line("phx", 1);
        line(std::string("ldx ") + hex(r_.below(0xBF), 2), 2);
        line("plx", 1);
        return;
    case 2:
        line("phd", 1);
        line(std::string("pea ") + hex(k_direct_pages[r_.below(3)], 4), 3);
        line("pld", 1);
        alu(true);
        line("pld", 1);
        return;
    case 3:
        line(std::string("pei (") + hex(k_slot_data, 2) + ")", 2);
        line("pla", 1);
        if (st_.m8) line("pla", 1);
        return;
    case 4: {
        const std::string l = new_label();
        line(std::string("per ") + l, 3);
        put_label(l);
        line("pla", 1);
        if (st_.m8) line("pla", 1);
        return;
    }
    default:
        line("phb", 1);
        line("phk", 1);
        line("plb", 1);
        line("plb", 1);
        return;
    }
}

// One instruction or a short fixed group. `fixed`: leaves X, Y, the widths,
// D and S as they are (skipped code and loop bodies).
void generator::one(bool fixed) {
    const unsigned k = r_.below(100);
    if (k < 34) alu(fixed);
    else if (k < 58) store(fixed);
    else if (k < 74) rmw(fixed);
    else if (k < 80) line(r_.chance(50) ? "clc" : "sec", 1);
    else if (!fixed && k < 88) index_op();
    else if (!fixed && k < 93) transfer();
    else if (!fixed) stack_op();
    else line("nop", 1);
}

void generator::decimal_section() {
    line("sed", 1);
    for (unsigned n = 2 + r_.below(3); n > 0; n--) {
        line(r_.chance(50) ? "clc" : "sec", 1);
        const bool sub = r_.chance(50);
        if (r_.chance(50)) line(std::string(sub ? "sbc " : "adc ") + imm(false), imm_size(false));
        else line(std::string(sub ? "sbc " : "adc ") + hex(r_.below(0xBF), 2), 2);
        line(std::string("sta ") + hex(r_.below(0xBE), 2), 2);
    }
    line("cld", 1);
}

// A soft switch on, a few accesses that it redirects, and off again; only
// with an 8-bit accumulator, since a 16-bit store would reach the next
// switch as well.
void generator::switch_section() {
    if (!st_.m8) return;
    switch (r_.below(3)) {
    case 0:  // 80STORE and PAGE2: the text page in aux memory
        line("sta $C001", 3);
        line("sta $C055", 3);
        for (unsigned n = 1 + r_.below(3); n > 0; n--)
            line(std::string("sta ") + hex(0x0400 + r_.below(0x380), 4), 3);
        line("sta $C054", 3);
        line("sta $C000", 3);
        return;
    case 1:  // RAMRD: reads (and this code) from aux memory
        line("sta $C003", 3);
        for (unsigned n = 1 + r_.below(3); n > 0; n--)
            line(std::string("lda ") + hex(0x0C00 + r_.below(0x380), 4), 3);
        line("sta $C002", 3);
        return;
    default:  // RAMWRT: writes into aux memory
        line("sta $C005", 3);
        for (unsigned n = 1 + r_.below(3); n > 0; n--) {
            if (r_.chance(50)) line(std::string("sta ") + hex(0x0C00 + r_.below(0x380), 4), 3);
            else line(std::string("sta ") + hex(0x2000 + r_.below(0x1FC0), 4), 3);
        }
        line("sta $C004", 3);
        return;
    }
}

void generator::loop_section() {
    const std::string l = new_label();
    known_y(2 + r_.below(5));
    st_.y = int(k_index_limit);  // an upper bound inside the loop: Y counts down
    put_label(l);
    const int saved_y = st_.y;
    for (unsigned n = 2 + r_.below(4); n > 0; n--) one(true);
    st_.y = saved_y;
    line("dey", 1);
    line(std::string("bne ") + l, 2);
    st_.y = 0;
}

void generator::skip_section() {
    const char* branches[] = {"bne", "beq", "bcc", "bcs", "bpl", "bmi", "bvc", "bvs", "bra"};
    const std::string l = new_label();
    const bool long_branch = r_.chance(10);
    if (long_branch) line(std::string("brl ") + l, 3);
    else line(std::string(branches[r_.below(9)]) + std::string(" ") + l, 2);
    for (unsigned n = 1 + r_.below(3); n > 0; n--) one(true);
    put_label(l);
}

// A jump to the code right after it in each of the jump modes; the pointers
// lie between the jump and its target, where nothing runs.
void generator::jump_section() {
    const std::string target = new_label(), ptr = new_label();
    switch (r_.below(5)) {
    case 0: line("jmp " + target, 3); break;
    case 1: line("jml f:" + target, 4); break;
    case 2:
        line("jmp (" + ptr + ")", 3);
        put_label(ptr);
        line(".addr " + target, 2);
        break;
    case 3: {
        const unsigned k = r_.below(3);
        known_x(2 * k);
        line("jmp (" + ptr + ",x)", 3);
        put_label(ptr);
        line(".addr " + target + ", " + target + ", " + target, 6);
        break;
    }
    default:
        line("jml [" + ptr + "]", 3);
        put_label(ptr);
        line(".faraddr " + target, 3);
        break;
    }
    put_label(target);
}

// MVN or MVP inside the plain data area (16-bit registers).
void generator::block_move_section() {
    set_mode(false, false);
    const unsigned n = 8 + r_.below(25), src = 0x0C00 + r_.below(0x160), dst = 0x0E00 + r_.below(0x160);
    line(std::string("lda #") + hex(n - 1, 4), 3);
    if (r_.chance(50)) {
        line(std::string("ldx #") + hex(src, 4), 3);
        line(std::string("ldy #") + hex(dst, 4), 3);
        line("mvn #$00,#$00", 3);
    } else {
        line(std::string("ldx #") + hex(src + n - 1, 4), 3);
        line(std::string("ldy #") + hex(dst + n - 1, 4), 3);
        line("mvp #$00,#$00", 3);
    }
    st_.x = st_.y = -1;
}

void generator::call() {
    if (st_.emu) {
        line(std::string("jsr ") + emu_subs_[r_.below(unsigned(emu_subs_.size()))], 3);
        return;
    }
    const unsigned k = r_.below(3);
    const std::string& sub = native_subs_[r_.below(unsigned(native_subs_.size()))];
    if (k == 0) {
        line(std::string("jsr ") + sub, 3);
    } else if (k == 1) {
        line(std::string("jsl ") + sub + "_far", 4);
    } else {
        known_x(2 * r_.below(unsigned(native_subs_.size())));
        line("jsr (subs,x)", 3);
    }
}

// A block: straight-line code run a few times over, as real code runs its
// loops, with its count at k_block_count. Every pass starts from the same
// widths and assumes nothing about X and Y.
void generator::block() {
    if (!st_.m8) {
        line("sep #$20", 2);
        st_.m8 = true;
        widths();
    }
    line(std::string("lda #") + hex(2 + r_.below(11), 2), 2);
    line(std::string("sta ") + hex(k_block_count, 4), 3);
    const std::string top = new_label(), done = new_label();
    put_label(top);
    const bool emu = r_.chance(20);
    st_.x = st_.y = -1;
    if (emu) {
        line("sec", 1);
        line("xce", 1);
        st_.emu = true;
        st_.m8 = st_.x8 = true;
    } else {
        const bool m8 = r_.chance(50), x8 = r_.chance(50);
        line("rep #$30", 2);
        if (m8 || x8) line(std::string("sep #") + hex((m8 ? 0x20 : 0) | (x8 ? 0x10 : 0), 2), 2);
        st_.m8 = m8;
        st_.x8 = x8;
    }
    widths();
    line(std::string("pea ") + hex(k_direct_pages[r_.below(3)], 4), 3);
    line("pld", 1);
    for (unsigned n = 6 + r_.below(10); n > 0; n--) {
        const unsigned k = r_.below(100);
        // Soft switches about once in a hundred instructions.
        if (k < 6) decimal_section();
        else if (k < 8) switch_section();
        else if (k < 14) loop_section();
        else if (k < 24) skip_section();
        else if (k < 30) call();
        else if (k < 33) jump_section();
        else if (!st_.emu && k < 35) block_move_section();
        else if (!st_.emu && k < 38) set_mode(r_.chance(50), r_.chance(50));
        else one(false);
    }
    if (emu) {
        line("clc", 1);
        line("xce", 1);
        st_.emu = false;
    }
    if (!st_.m8) {
        line("sep #$20", 2);
        st_.m8 = true;
        widths();
    }
    line(std::string("dec ") + hex(k_block_count, 4), 3);
    line("beq " + done, 2);
    line("brl " + top, 3);
    put_label(done);
    st_.x = st_.y = -1;
}

// A subroutine keeps the caller's P, X and Y; inside it the widths are its
// own. Native ones are called by JSR and (with the _far entry) by JSL.
void generator::subroutine(const std::string& name, bool emu, bool far) {
    const state caller = st_;
    put_label(name + (far ? "_far" : ""));
    if (emu) {
        st_ = state{true, true, true, -1, -1};
        widths();
        line("phx", 1);
        line("phy", 1);
    } else {
        // Whatever the caller's widths: 16-bit pushes of X and Y.
        line("php", 1);
        line("rep #$30", 2);
        st_ = state{false, false, false, -1, -1};
        widths();
        line("phx", 1);
        line("phy", 1);
        set_mode(r_.chance(50), r_.chance(50));
    }
    for (unsigned n = 4 + r_.below(8); n > 0; n--) {
        if (r_.chance(10)) decimal_section();
        else if (r_.chance(10)) loop_section();
        else one(false);
    }
    if (!emu) set_mode(false, false);
    line("ply", 1);
    line("plx", 1);
    if (!emu) line("plp", 1);
    line(far ? "rtl" : "rts", 1);
    st_ = caller;
    widths();
}

std::string generator::run() {
    out_ +=
        "; Generated by qor-bench-gen: the big workload of qor-bench.\n"
        "        .p816\n"
        "        .segment \"CODE\"\n";
    for (int i = 0; i < 6; i++) native_subs_.push_back(std::string("nsub") + std::to_string(i));
    for (int i = 0; i < 4; i++) emu_subs_.push_back(std::string("esub") + std::to_string(i));

    // The start: native mode, the program copied into aux memory (which
    // RAMRD makes the code run from), the pointer slots in every direct
    // page, in main and in aux memory.
    put_label("start");
    line("sei", 1);
    line("clc", 1);
    line("xce", 1);
    st_ = state{false, true, true, -1, -1};
    set_mode(false, false);
    line("lda #prog_end - start - 1", 3);
    line("ldx #start", 3);
    line("ldy #start", 3);
    line("mvn #$00,#$01", 3);
    line("phk", 1);
    line("plb", 1);
    set_mode(true, false);
    line("sta $C004", 3);
    line("jsr slots", 3);
    line("sta $C005", 3);
    line("jsr slots", 3);
    line("sta $C004", 3);
    put_label("main");
    line("sep #$30", 2);
    st_ = state{false, true, true, -1, -1};
    widths();
    while (bytes_ < k_target_bytes - 1500) block();
    line("jmp main", 3);

    for (const std::string& s : native_subs_) {
        subroutine(s, false, false);
        subroutine(s, false, true);
    }
    for (const std::string& s : emu_subs_) subroutine(s, true, false);

    out_ += "subs:\n";
    for (const std::string& s : native_subs_) out_ += std::string("        .addr ") + s + "\n";

    // The pointer slots (8-bit A, 16-bit index).
    put_label("slots");
    st_ = state{false, true, false, -1, -1};
    widths();
    for (unsigned d : k_direct_pages) {
        auto word = [&](unsigned at, unsigned v) {
            line(std::string("ldx #") + hex(v, 4), 3);
            line(std::string("stx ") + hex(d + at, 4), 3);
        };
        auto byte = [&](unsigned at, unsigned v) {
            line(std::string("lda #") + hex(v, 2), 2);
            line(std::string("sta ") + hex(d + at, 4), 3);
        };
        word(k_slot_data, 0x0C00);
        word(k_slot_text, 0x0400);
        word(k_slot_hires, 0x2000);
        word(k_slot_bank2, 0x1000);
        byte(k_slot_bank2 + 2, 0x02);
        word(k_slot_e1, 0x2000);
        byte(k_slot_e1 + 2, 0xE1);
        word(k_slot_e0, 0x4000);
        byte(k_slot_e0 + 2, 0xE0);
    }
    line("rts", 1);
    out_ += "prog_end:\n";
    return out_;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.s\n", argv[0]);
        return 2;
    }
    const std::string text = generator(0x51C0FFEE2026ull).run();
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::fprintf(stderr, "qor-bench-gen: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "qor-bench-gen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
