// SmartPort units and the slot-7 page: mounting, the boot, and the ProDOS
// and SmartPort calls made through the page's own entries by our callers
// (tests/firmware/smpt_calls.s) in the real run loop over the real memory map.
#include <gtest/gtest.h>

#include <cstring>

#include "core/core.h"
#include "core/core_main.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "devices/image.h"
#include "devices/smartport.h"
#include "tests/support/disk_images.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

using namespace qor_test;

namespace {

// Runs small 65816 callers against mounted image files and checks what the machine and the host
// files hold afterwards. The fixture starts memory, writes and mounts the images, then copies the
// callers to $1000. The table test puts a parameter list in memory, sets the registers by hand,
// runs until the STP behind the call, and compares registers, buffer and image file. The remaining
// tests boot through the slot page, read its bytes, and mount images directly or through the
// core's drive loader.
constexpr uint32_t k_prodos_call = 0x1000, k_standard_call = 0x1010, k_extended_call = 0x1020;
// Where each caller stops: the byte behind its inline parameters.
constexpr uint32_t k_prodos_resume = 0x1003, k_standard_resume = 0x1016, k_extended_resume = 0x1028;
// The command byte lies three bytes past each caller's entry and is patched for each case. The
// list pointer behind it is not patched, so the assembled callers must already name $0300.
constexpr uint32_t k_standard_command = 0x1013, k_extended_command = 0x1023;
constexpr uint32_t k_list = 0x0300, k_buffer = 0x2000, k_source = 0x3000;

// The 24-bit mask lets a check run over the top of memory: $FFFF80 + $80 becomes $000000.
uint8_t rd(uint32_t addr) { return cpu_read_byte(addr & 0xFFFFFF); }
void wr(uint32_t addr, uint8_t v) { cpu_write_byte(addr & 0xFFFFFF, v); }

// Depends on the index alone, so the same function fills the source buffer and later predicts the
// bytes written to the image.
uint8_t source_byte(uint32_t i) { return pattern_byte(0x99, i, 0x77); }

// What each unit element holds at the start of every test.
struct unit_file {
    int element;
    const char* name;
    // Where block 0 starts in the host file, past the 2IMG header (64 bytes) or the DiskCopy
    // header (84 bytes).
    off_t data_offset;
};
// Elements count from 0 while SmartPort unit numbers count from 1, with unit 0 addressing the host
// itself: element 3 is unit 4, and element 13 is unit 14, the last. Elements 4 to 12 stay empty,
// which is why the cases use unit 5 as the empty one.
const unit_file k_unit_files[] = {
    {0, "hd.po", 0},       // 280 blocks, block 0 a boot block
    {1, "big.po", 0},      // 70,000 blocks (sparse)
    {2, "locked.2mg", 64}, // 16 blocks, locked
    {3, "disk.dc", 84},    // 1600 blocks
    {13, "last.po", 0},    // 8 blocks
};

// Gives each test fresh image files, memory and mounts. The CPU state and the mounted units are
// globals, so TearDown has to undo what a test leaves in them.
class SmartPort : public ::testing::Test {
protected:
    scratch_dir dir;
    // The unmodified contents of hd.po, used to restore the file after each call case and to check
    // the boot block in memory.
    std::vector<uint8_t> hd;

    // The order matters: memory must be up before the callers are copied into it, and the files
    // must exist and smpt_init must have run before the units are mounted.
    void SetUp() override {
        int status = -1;
        capture_stdout([&] { status = start_memory(firmware("smpt_rom_rom01.bin")); });
        ASSERT_EQ(status, 0);
        mem_reset();
        hd = pattern_blocks(280);
        // The boot enters at $0801, the second byte of the block, so byte 0 is data and byte 1 is
        // the first instruction run.
        hd[0] = 0x01;
        hd[1] = 0xDB;  // STP: the boot block stops at once
        write_file(dir.file("hd.po"), hd);
        ASSERT_TRUE(make_sparse(dir.file("big.po"), off_t(70000) * 512));
        write_file(dir.file("locked.2mg"), make_2img({.flags = 0x80000000u, .blocks = 16}, pattern_blocks(16, 2)));
        write_file(dir.file("disk.dc"), make_diskcopy(pattern_blocks(1600, 3)));
        write_file(dir.file("last.po"), pattern_blocks(8, 13));
        // Written but not mounted here; cases that need a locked drive 2 mount it as element 1.
        write_file(dir.file("locked2.2mg"), make_2img({.flags = 0x80000000u, .blocks = 4}, pattern_blocks(4)));
        capture_stdout(smpt_init);
        for (const auto& u : k_unit_files) ASSERT_EQ(smpt_mount(u.element, dir.file(u.name).c_str()), 0) << u.name;
        auto calls = firmware("smpt_calls.bin");
        // The last caller resumes at $1028, offset 0x28, so the binary must be longer than that to
        // hold its final STP.
        ASSERT_GT(calls.size(), 0x28u);
        for (size_t i = 0; i < calls.size(); i++) wr(0x1000 + uint32_t(i), calls[i]);
    }
    void TearDown() override {
        capture_stdout([] {
            smpt_shutdown();
            mem_shutdown();
        });
        // A test normally ends with the CPU stopped by STP; left set, that would carry over into
        // the next test.
        cpu_reset_request = cpu_stopped = cpu_waiting = 0;
    }

    // Reads the host file directly rather than through the unit, so the expected bytes do not
    // depend on the code under test. An element missing from k_unit_files gives an empty vector,
    // which the caller's size check catches.
    std::vector<uint8_t> file_block(int element, uint32_t block) {
        for (const auto& u : k_unit_files)
            if (u.element == element) return pread_bytes(dir.file(u.name), u.data_offset + off_t(block) * 512, 512);
        return {};
    }

    // Runs the machine long enough for any one call, a stop ending it.
    void run() {
        cpu_pending = 1;
        // The budget only bounds a call that goes astray. Running out of cycles is no error here,
        // so callers must check cpu_stopped themselves.
        cpu_run_cycles(20000);
    }
};

enum class entry { prodos, standard, extended };
// Picks the starting stack pointer and CPU mode: $01FF, $0100 so that the pushed return address
// wraps within page 1, or native mode with S at $0200.
enum class stack { emulation, emulation_page_end, native };
enum class check { none, bytes, block_in_memory, block_in_file };

// One call and its complete expected outcome. Fields left at their defaults mean an emulation-mode
// call with big.po in drive 2 and no memory or file check beyond the whole-image comparison made
// for each case.
struct trap_case {
    const char* name;
    entry via;
    uint8_t command = 0;           // inline command byte (SmartPort calls)
    std::vector<uint8_t> params;   // the list at $0300, or $42-$47 for the ProDOS call
    // Expected low bytes after the call. The registers start as $99, $55 and $66, so X = $55 with
    // Y = $66 means that the call left both alone.
    uint8_t a, x, y;
    // The expected carry; the test starts the call with the opposite value.
    bool carry;
    check what = check::none;
    uint32_t addr = 0;             // memory checked
    std::vector<uint8_t> bytes = {};
    // Used by block_in_memory only; block_in_file always applies to hd.po, which is element 0.
    int element = 0;               // the image block checked
    uint32_t block = 0;
    uint32_t skip = 0;             // leading bytes of the block not checked (ROM)
    stack s = stack::emulation;
    const char* drive2 = "big.po"; // what element 1 holds ("" empty)
    bool lc_ram = false;           // $D000-$FFFF read and written as RAM
};

// Builds the expected status reply. With dib set, it appends a length byte, the name padded to 16
// characters and four more bytes: a 4-byte head gives 4 + 1 + 16 + 4 = 25, the X of the standard
// case, and a 5-byte head gives the extended case's 26.
std::vector<uint8_t> status_bytes(std::vector<uint8_t> head, bool dib) {
    if (dib) {
        head.push_back(16);
        for (char c : std::string("QOR SmartPort   ")) head.push_back(uint8_t(c));
        head.insert(head.end(), {0x02, 0xC0, 0x00, 0x00});
    }
    return head;
}

// Matches the 0xEE fill of the buffer, so a refused call is shown to have stored nothing at its
// start. Some status cases end in one 0xEE for the same reason, to catch a reply that is too long.
const std::vector<uint8_t> k_untouched = {0xEE, 0xEE, 0xEE, 0xEE};

TEST_F(SmartPort, CallsThroughTheSlotPageGiveRegistersCarryResumeAndBytes) {
    using enum entry;
    // Sizes come back low byte first: 280 blocks is $0118, so X = $18 and Y = $01, while 70,000 is
    // $11170, which needs three bytes and is capped at $FFFF in the ProDOS call. Block $0118 is
    // therefore the first one past the end of hd.po. Successful SmartPort block transfers return
    // the byte count 512 = $0200 as X = $00 and Y = $02. In the ProDOS unit byte, bit 7 selects
    // drive 2, which is element 1.
    const trap_case cases[] = {
        // ProDOS block-driver call: command, unit, buffer, block at $42-$47.
        {.name = "ProDOS STATUS", .via = prodos, .params = {0, 0x00, 0x00, 0x20, 0, 0}, .a = 0x00, .x = 0x18,
         .y = 0x01, .carry = false},
        {.name = "ProDOS STATUS of 70,000 blocks shows $FFFF", .via = prodos, .params = {0, 0x80, 0x00, 0x20, 0, 0},
         .a = 0x00, .x = 0xFF, .y = 0xFF, .carry = false},
        {.name = "ProDOS READ, the unit's low bits ignored", .via = prodos, .params = {1, 0x70, 0x00, 0x20, 5, 0},
         .a = 0x00, .x = 0x55, .y = 0x66, .carry = false, .what = check::block_in_memory, .addr = k_buffer,
         .block = 5},
        {.name = "ProDOS READ past the end", .via = prodos, .params = {1, 0x00, 0x00, 0x20, 0x18, 0x01}, .a = 0x27,
         .x = 0x55, .y = 0x66, .carry = true, .what = check::bytes, .addr = k_buffer, .bytes = k_untouched},
        {.name = "ProDOS READ into $FF00 continues into bank $01", .via = prodos,
         .params = {1, 0x00, 0x00, 0xFF, 9, 0}, .a = 0x00, .x = 0x55, .y = 0x66, .carry = false,
         .what = check::block_in_memory, .addr = 0x00FF00, .block = 9, .lc_ram = true},
        {.name = "ProDOS WRITE", .via = prodos, .params = {2, 0x00, 0x00, 0x30, 7, 0}, .a = 0x00, .x = 0x55,
         .y = 0x66, .carry = false, .what = check::block_in_file, .addr = k_source, .block = 7},
        {.name = "ProDOS WRITE to a locked drive 2", .via = prodos, .params = {2, 0x80, 0x00, 0x30, 1, 0}, .a = 0x2B,
         .x = 0x55, .y = 0x66, .carry = true, .drive2 = "locked2.2mg"},
        {.name = "ProDOS FORMAT of a locked drive", .via = prodos, .params = {3, 0x80, 0, 0, 0, 0}, .a = 0x2B,
         .x = 0x55, .y = 0x66, .carry = true, .drive2 = "locked2.2mg"},
        {.name = "ProDOS FORMAT", .via = prodos, .params = {3, 0x00, 0, 0, 0, 0}, .a = 0x00, .x = 0x55, .y = 0x66,
         .carry = false},
        {.name = "ProDOS command 4", .via = prodos, .params = {4, 0x00, 0, 0, 0, 0}, .a = 0x01, .x = 0x55, .y = 0x66,
         .carry = true},
        {.name = "ProDOS drive 2 empty", .via = prodos, .params = {1, 0x80, 0x00, 0x20, 0, 0}, .a = 0x28, .x = 0x55,
         .y = 0x66, .carry = true, .what = check::bytes, .addr = k_buffer, .bytes = k_untouched, .drive2 = ""},

        // Standard SmartPort commands: list at $0300, buffer in bank $00.
        {.name = "STATUS unit 0", .via = standard, .command = 0x00, .params = {3, 0, 0x00, 0x20, 0}, .a = 0x00,
         .x = 8, .y = 0, .carry = false, .what = check::bytes, .addr = k_buffer,
         .bytes = {14, 0, 0, 0, 0, 0, 0, 0, 0xEE}},
        {.name = "STATUS unit 1", .via = standard, .command = 0x00, .params = {3, 1, 0x00, 0x20, 0}, .a = 0x00,
         .x = 4, .y = 0, .carry = false, .what = check::bytes, .addr = k_buffer,
         .bytes = {0xF8, 0x18, 0x01, 0x00, 0xEE}},
        {.name = "STATUS of 70,000 blocks in three bytes", .via = standard, .command = 0x00,
         .params = {3, 2, 0x00, 0x20, 0}, .a = 0x00, .x = 4, .y = 0, .carry = false, .what = check::bytes,
         .addr = k_buffer, .bytes = {0xF8, 0x70, 0x11, 0x01, 0xEE}},
        {.name = "STATUS of a locked unit", .via = standard, .command = 0x00, .params = {3, 3, 0x00, 0x20, 0},
         .a = 0x00, .x = 4, .y = 0, .carry = false, .what = check::bytes, .addr = k_buffer,
         .bytes = {0xFC, 16, 0, 0}},
        {.name = "STATUS of an empty unit", .via = standard, .command = 0x00, .params = {3, 5, 0x00, 0x20, 0},
         .a = 0x00, .x = 4, .y = 0, .carry = false, .what = check::bytes, .addr = k_buffer, .bytes = {0xEC, 0, 0, 0}},
        {.name = "device information block of unit 0", .via = standard, .command = 0x00,
         .params = {3, 0, 0x00, 0x20, 3}, .a = 0x00, .x = 25, .y = 0, .carry = false, .what = check::bytes,
         .addr = k_buffer, .bytes = status_bytes({0xEC, 0, 0, 0}, true)},
        {.name = "STATUS unit 15", .via = standard, .command = 0x00, .params = {3, 15, 0x00, 0x20, 0}, .a = 0x28,
         .x = 0x55, .y = 0x66, .carry = true, .what = check::bytes, .addr = k_buffer, .bytes = k_untouched},
        {.name = "STATUS code 5", .via = standard, .command = 0x00, .params = {3, 1, 0x00, 0x20, 5}, .a = 0x21,
         .x = 0x55, .y = 0x66, .carry = true, .what = check::bytes, .addr = k_buffer, .bytes = k_untouched},
        {.name = "STATUS with four parameters", .via = standard, .command = 0x00, .params = {4, 1, 0x00, 0x20, 0},
         .a = 0x01, .x = 0x55, .y = 0x66, .carry = true, .what = check::bytes, .addr = k_buffer,
         .bytes = k_untouched},
        {.name = "READBLOCK unit 0", .via = standard, .command = 0x01, .params = {3, 0, 0x00, 0x20, 0, 0, 0},
         .a = 0x28, .x = 0x55, .y = 0x66, .carry = true},
        {.name = "READBLOCK of the last block", .via = standard, .command = 0x01,
         .params = {3, 1, 0x00, 0x20, 0x17, 0x01, 0}, .a = 0x00, .x = 0x00, .y = 0x02, .carry = false,
         .what = check::block_in_memory, .addr = k_buffer, .block = 279},
        {.name = "READBLOCK of block count", .via = standard, .command = 0x01,
         .params = {3, 1, 0x00, 0x20, 0x18, 0x01, 0}, .a = 0x2D, .x = 0x55, .y = 0x66, .carry = true,
         .what = check::bytes, .addr = k_buffer, .bytes = k_untouched},
        {.name = "READBLOCK of an empty unit", .via = standard, .command = 0x01,
         .params = {3, 5, 0x00, 0x20, 0, 0, 0}, .a = 0x2F, .x = 0x55, .y = 0x66, .carry = true},
        {.name = "READBLOCK unit 15", .via = standard, .command = 0x01, .params = {3, 15, 0x00, 0x20, 0, 0, 0},
         .a = 0x28, .x = 0x55, .y = 0x66, .carry = true},
        {.name = "READBLOCK of a DiskCopy unit", .via = standard, .command = 0x01,
         .params = {3, 4, 0x00, 0x20, 0x3F, 0x06, 0}, .a = 0x00, .x = 0x00, .y = 0x02, .carry = false,
         .what = check::block_in_memory, .addr = k_buffer, .element = 3, .block = 1599},
        {.name = "READBLOCK of unit 14", .via = standard, .command = 0x01, .params = {3, 14, 0x00, 0x20, 7, 0, 0},
         .a = 0x00, .x = 0x00, .y = 0x02, .carry = false, .what = check::block_in_memory, .addr = k_buffer,
         .element = 13, .block = 7},
        {.name = "WRITEBLOCK", .via = standard, .command = 0x02, .params = {3, 1, 0x00, 0x30, 3, 0, 0}, .a = 0x00,
         .x = 0x00, .y = 0x02, .carry = false, .what = check::block_in_file, .addr = k_source, .block = 3},
        {.name = "WRITEBLOCK to a locked unit", .via = standard, .command = 0x02,
         .params = {3, 3, 0x00, 0x30, 1, 0, 0}, .a = 0x2B, .x = 0x55, .y = 0x66, .carry = true},
        {.name = "WRITEBLOCK at block count", .via = standard, .command = 0x02,
         .params = {3, 1, 0x00, 0x30, 0x18, 0x01, 0}, .a = 0x2D, .x = 0x55, .y = 0x66, .carry = true},
        {.name = "WRITEBLOCK to an empty unit", .via = standard, .command = 0x02,
         .params = {3, 5, 0x00, 0x30, 0, 0, 0}, .a = 0x2F, .x = 0x55, .y = 0x66, .carry = true},
        {.name = "FORMAT", .via = standard, .command = 0x03, .params = {1, 1}, .a = 0x00, .x = 0x55, .y = 0x66,
         .carry = false},
        {.name = "CONTROL", .via = standard, .command = 0x04, .params = {3, 1, 0x00, 0x20, 0}, .a = 0x00, .x = 0x00,
         .y = 0x00, .carry = false},
        {.name = "INIT does nothing", .via = standard, .command = 0x05, .params = {1, 0}, .a = 0x01, .x = 0x55,
         .y = 0x66, .carry = true},
        {.name = "command $0A", .via = standard, .command = 0x0A, .params = {3, 1, 0x00, 0x20, 0}, .a = 0x01,
         .x = 0x55, .y = 0x66, .carry = true},
        {.name = "STATUS with the return address across the page-1 wrap", .via = standard, .command = 0x00,
         .params = {3, 1, 0x00, 0x20, 0}, .a = 0x00, .x = 4, .y = 0, .carry = false, .what = check::bytes,
         .addr = k_buffer, .bytes = {0xF8, 0x18, 0x01, 0x00}, .s = stack::emulation_page_end},
        {.name = "STATUS in native mode keeps the high bytes", .via = standard, .command = 0x00,
         .params = {3, 0, 0x00, 0x20, 0}, .a = 0x00, .x = 8, .y = 0, .carry = false, .what = check::bytes,
         .addr = k_buffer, .bytes = {14, 0}, .s = stack::native},

        // Extended commands: 4-byte buffer (24 bits used) and block number.
        {.name = "extended STATUS", .via = extended, .command = 0x40, .params = {3, 1, 0x00, 0x20, 0x00, 0x00, 0},
         .a = 0x00, .x = 5, .y = 0, .carry = false, .what = check::bytes, .addr = k_buffer,
         .bytes = {0xF8, 0x18, 0x01, 0x00, 0x00, 0xEE}},
        {.name = "extended device information block", .via = extended, .command = 0x40,
         .params = {3, 2, 0x00, 0x20, 0x00, 0x00, 3}, .a = 0x00, .x = 26, .y = 0, .carry = false,
         .what = check::bytes, .addr = k_buffer, .bytes = status_bytes({0xF8, 0x70, 0x11, 0x01, 0x00}, true)},
        {.name = "extended READBLOCK of a block past 2^24", .via = extended, .command = 0x41,
         .params = {3, 1, 0x00, 0x20, 0, 0, 5, 0, 0, 1}, .a = 0x2D, .x = 0x55, .y = 0x66, .carry = true,
         .what = check::bytes, .addr = k_buffer, .bytes = k_untouched},
        {.name = "extended READBLOCK into $FFFF80 wraps to bank $00", .via = extended, .command = 0x41,
         .params = {3, 1, 0x80, 0xFF, 0xFF, 0x7F, 6, 0, 0, 0}, .a = 0x00, .x = 0x00, .y = 0x02, .carry = false,
         .what = check::block_in_memory, .addr = 0xFFFF80, .block = 6, .skip = 0x80},
        {.name = "extended WRITEBLOCK of the last block", .via = extended, .command = 0x42,
         .params = {3, 1, 0x00, 0x30, 0x00, 0x00, 0x17, 0x01, 0, 0}, .a = 0x00, .x = 0x00, .y = 0x02, .carry = false,
         .what = check::block_in_file, .addr = k_source, .block = 279},
        {.name = "extended WRITEBLOCK of a block past 2^24 writes nothing", .via = extended, .command = 0x42,
         .params = {3, 1, 0x00, 0x30, 0x00, 0x00, 5, 0, 0, 1}, .a = 0x2D, .x = 0x55, .y = 0x66, .carry = true},
        {.name = "extended FORMAT", .via = extended, .command = 0x43, .params = {1, 1}, .a = 0x00, .x = 0x55,
         .y = 0x66, .carry = false},
        {.name = "extended CONTROL does nothing", .via = extended, .command = 0x44,
         .params = {3, 1, 0x00, 0x20, 0x00, 0x00, 0}, .a = 0x01, .x = 0x55, .y = 0x66, .carry = true},
        {.name = "extended STATUS across the page-1 wrap", .via = extended, .command = 0x40,
         .params = {3, 0, 0x00, 0x20, 0x00, 0x00, 0}, .a = 0x00, .x = 8, .y = 0, .carry = false, .what = check::bytes,
         .addr = k_buffer, .bytes = {14, 0}, .s = stack::emulation_page_end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mounted anew for each case, so that one case's locked or empty drive 2 does not reach
        // the next. An empty name becomes a null path, which unmounts the element.
        ASSERT_EQ(smpt_mount(1, c.drive2[0] ? dir.file(c.drive2).c_str() : nullptr), 0);
        mem_reset();
        // The language card enables writing only after two reads in a row of an odd switch
        // address, so a single read would leave $FF00 write-protected. This must follow mem_reset.
        if (c.lc_ram) {
            (void)rd(0xC08B);
            (void)rd(0xC08B);
        }
        for (uint32_t i = 0; i < 0x200; i++) wr(k_buffer + i, 0xEE);
        // No return address of an earlier case may linger on either side of page 1.
        for (uint32_t i = 0x0000; i < 0x0300; i++) wr(i, 0);
        for (uint32_t i = 0; i < 0x200; i++) wr(k_source + i, source_byte(i));
        // The ProDOS call takes its parameters in zero page at $42, the SmartPort calls from the
        // list. They are written after the clearing loop above, which covers both places.
        uint32_t params_at = c.via == entry::prodos ? 0x42 : k_list;
        for (size_t i = 0; i < c.params.size(); i++) wr(params_at + uint32_t(i), c.params[i]);
        if (c.via == entry::standard) wr(k_standard_command, c.command);
        if (c.via == entry::extended) wr(k_extended_command, c.command);
        // Taken just before the call, so that any stray write to the image shows up in the
        // comparison at the end, including one made by a call that reports an error.
        auto hd_before = read_file(dir.file("hd.po"));

        // The case before ended in STP, so cpu_stopped is still set and would keep this one from
        // running.
        cpu_reset_request = cpu_abort_request = cpu_nmi_request = cpu_waiting = cpu_stopped = 0;
        cpu_run_start();
        core_half_line = 0;
        cpu_pc = c.via == entry::prodos ? k_prodos_call : c.via == entry::standard ? k_standard_call : k_extended_call;
        cpu_dbr = 0;
        cpu_d = 0;
        uint16_t high_x = 0, high_y = 0;
        uint16_t s0 = 0x01FF;
        // With S at $0100 in emulation mode, the first pushed byte goes to $0100 and the second
        // wraps to $01FF. Code that finds the inline parameters through the return address has to
        // follow that wrap instead of reading $0200.
        if (c.s == stack::emulation_page_end) s0 = 0x0100;
        if (c.s == stack::native) {
            // Emulation mode is left first, since it forces 8-bit registers; only then does
            // clearing P make the accumulator and index registers 16 bits wide.
            cpu_e = 0;
            cpu_p = 0;  // 16-bit accumulator and index registers
            // Here the return address lies at $0200 and $01FF: the native stack crosses the page
            // boundary without wrapping.
            s0 = 0x0200;
            // Non-zero high bytes that the call must hand back unchanged; in emulation mode they
            // stay 0.
            high_x = 0x1200, high_y = 0x3400;
        }
        cpu_s = s0;
        // The high byte $AB must survive, while the low byte $99 is a value no case expects back,
        // so a result left unset is noticed.
        cpu_a = 0xAB99;
        cpu_x = uint16_t(high_x | 0x55);
        cpu_y = uint16_t(high_y | 0x66);
        // Starting from the wrong carry makes the call set or clear the flag itself. Only this bit
        // changes, so the register widths chosen above remain.
        cpu_p = c.carry ? uint8_t(cpu_p & ~CPU_C) : uint8_t(cpu_p | CPU_C);
        // Comes after the last change to cpu_e and cpu_p, so the selection is made from the final
        // mode.
        cpu_select_table();
        run();

        uint32_t resume = c.via == entry::prodos ? k_prodos_resume
                          : c.via == entry::standard ? k_standard_resume : k_extended_resume;
        EXPECT_TRUE(cpu_stopped);
        // STP is one byte, so the program counter ends one past it. A call that failed to skip its
        // inline command and pointer would end up elsewhere.
        EXPECT_EQ(cpu_pc, resume + 1) << "stopped elsewhere than behind the inline parameters";
        // An unchanged stack pointer shows that the return address was pulled and nothing was left
        // behind.
        EXPECT_EQ(cpu_s, s0);
        EXPECT_EQ(cpu_a, 0xAB00 | c.a);
        EXPECT_EQ(cpu_x, high_x | c.x);
        EXPECT_EQ(cpu_y, high_y | c.y);
        EXPECT_EQ((cpu_p & CPU_C) != 0, c.carry);

        // Starts as the image before the call; only block_in_file alters it, so all other cases
        // demand an unchanged file.
        std::vector<uint8_t> want_hd = hd_before;
        switch (c.what) {
            case check::none: break;
            case check::bytes:
                for (size_t i = 0; i < c.bytes.size(); i++) EXPECT_EQ(rd(c.addr + uint32_t(i)), c.bytes[i]) << i;
                break;
            case check::block_in_memory: {
                auto block = file_block(c.element, c.block);
                ASSERT_EQ(block.size(), 512u);
                // Skipping covers the read into $FFFF80: its first $80 bytes fall on ROM, and byte
                // $80 lands at $000000. The remaining 384 bytes end at $00017F, well below the
                // return address near $01FF.
                for (uint32_t i = c.skip; i < 512; i++) ASSERT_EQ(rd(c.addr + i), block[i]) << i;
                break;
            }
            case check::block_in_file:
                // The block offset has no header added, which is right only for hd.po, whose data
                // starts at byte 0.
                for (uint32_t i = 0; i < 512; i++) want_hd[c.block * 512 + i] = source_byte(i);
                break;
        }
        EXPECT_EQ(read_file(dir.file("hd.po")), want_hd) << "the image changed other than the call asked";
        // Put the first image back for the next case.
        write_file(dir.file("hd.po"), hd);
    }
}

// Starts from a CPU reset instead of a prepared program counter, so the ROM itself has to find
// slot 7 and load the block at $0800.
TEST_F(SmartPort, TheBootRunsBlockZeroFromUnitZero) {
    cpu_run_start();
    cpu_request_reset();
    run();
    EXPECT_TRUE(cpu_stopped);
    EXPECT_EQ(cpu_pc, 0x0802u) << "the boot block's STP at $0801";
    // X holds the slot number times 16, as boot blocks expect: 7 * 16 = $70.
    EXPECT_EQ(cpu_x & 0xFF, 0x70);
    EXPECT_EQ(cpu_a & 0xFF, 0x07);
    EXPECT_EQ(rd(0x07F8), 0xC7);
    for (uint32_t i = 0; i < 512; i++) ASSERT_EQ(rd(0x0800 + i), hd[i]) << i;
}

// With nothing to boot, control reaches $E000, where the test ROM stops at once. The carry is set
// and A holds $28, the same error the ProDOS call gives for an empty drive 2.
TEST_F(SmartPort, WithUnitZeroEmptyTheBootEntersTheRomAtE000) {
    ASSERT_EQ(smpt_mount(0, nullptr), 0);
    cpu_run_start();
    cpu_request_reset();
    run();
    EXPECT_TRUE(cpu_stopped);
    EXPECT_EQ(cpu_pc, 0xE001u);
    EXPECT_EQ(cpu_a & 0xFF, 0x28);
    EXPECT_TRUE(cpu_p & CPU_C);
}

// Reads through the memory map, so it checks that the page is visible at $C700 as well as its
// contents. The five tail bytes run from $C7FB to $C7FF, the end of the page.
TEST_F(SmartPort, TheFirmwarePageIsMappedAtC700) {
    const uint8_t head[] = {0xA9, 0x20, 0xA9, 0x00, 0xA9, 0x03, 0xA9, 0x00, 0xA9, 0x01, 0x85, 0x42};
    for (uint32_t i = 0; i < sizeof head; i++) EXPECT_EQ(rd(0xC700 + i), head[i]) << i;
    const uint8_t tail[] = {0x80, 0x00, 0x00, 0x93, 0x80};
    for (uint32_t i = 0; i < sizeof tail; i++) EXPECT_EQ(rd(0xC7FB + i), tail[i]) << i;
    EXPECT_EQ(rd(0xC783), 0x42);
    EXPECT_EQ(rd(0xC784), 0xC8);
}

struct mount_case {
    const char* name;
    // Left empty when the file already exists; the last case names hd.po, which the fixture has
    // mounted as element 0.
    std::vector<uint8_t> file;
    const char* file_name;
    int status;
    // A part of the expected message, or "" to leave the message unchecked.
    const char* reason;
};

// Counts this process's open descriptors through Linux's /proc. Listing the directory opens one of
// its own, which is counted in each call, so only the difference between two results means
// anything.
int open_descriptors() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += !e.path().empty();
    return n;
}

// Mounts each image on element 5, which the fixture leaves empty, and checks the status, the unit
// pointer, the descriptor count and the message together.
TEST_F(SmartPort, MountTakesProDosOrderOnly) {
    const mount_case cases[] = {
        {"po", pattern_blocks(4), "a.po", 0, ""},
        {"2IMG in ProDOS order", make_2img({.blocks = 4}, pattern_blocks(4)), "a.2mg", 0, ""},
        {"DiskCopy", make_diskcopy(pattern_blocks(4)), "a.dc", 0, ""},
        {"dsk", pattern_blocks(280), "a.dsk", -2, "DOS-order image: a SmartPort unit takes ProDOS order"},
        {"2IMG in DOS order", make_2img({.format = 0, .blocks = 4}, pattern_blocks(4)), "b.2mg", -2, "DOS-order"},
        {"nib", std::vector<uint8_t>(232960), "a.nib", -2, "nibble image: a SmartPort unit takes ProDOS order"},
        {"bad 2IMG", make_2img({.blocks = 1, .data_offset = 32}, pattern_blocks(1)), "c.2mg", IMG_BAD_IMAGE,
         "2IMG data offset 32 lies inside the header"},
        {"the file of another unit", {}, "hd.po", IMG_ALREADY_MOUNTED, "already mounted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file.empty()) write_file(dir.file(c.file_name), c.file);
        // Counted after the file is written, so that only descriptors opened by the mount can make
        // a difference.
        int before = open_descriptors();
        EXPECT_EQ(smpt_mount(5, dir.file(c.file_name).c_str()), c.status);
        EXPECT_EQ(smpt_units[5] != nullptr, c.status == 0);
        EXPECT_EQ(open_descriptors() - before, c.status == 0 ? 1 : 0) << "a refused image stays open";
        if (c.reason[0]) {
            // Read before the unmount below, which is another call into the same image code.
            EXPECT_NE(std::string(img_reason()).find(c.reason), std::string::npos) << img_reason();
        }
        // Empties the element for the next case. It must also return 0 after a refused mount, when
        // there is nothing to close.
        ASSERT_EQ(smpt_mount(5, nullptr), 0);
        EXPECT_EQ(smpt_units[5], nullptr);
    }
    // a.po is valid and no longer mounted by now, so the refusal can come only from the element
    // number; 0 to 13 are accepted.
    EXPECT_EQ(smpt_mount(14, dir.file("a.po").c_str()), -1);
    EXPECT_EQ(smpt_mount(-1, dir.file("a.po").c_str()), -1);
}

// A unit mounted again gives up its old image first: the same file goes
// back in, and no descriptor is left behind.
TEST_F(SmartPort, MountingAFullUnitClosesItsImageFirst) {
    int before = open_descriptors();
    // hd.po is already in this element. Opened before the old image was closed, it would be
    // refused as already mounted.
    for (int i = 0; i < 3; i++) ASSERT_EQ(smpt_mount(0, dir.file("hd.po").c_str()), 0);
    write_file(dir.file("other.po"), pattern_blocks(2));
    ASSERT_EQ(smpt_mount(0, dir.file("other.po").c_str()), 0);
    // Two blocks instead of 280 shows that the new image has replaced the old one.
    EXPECT_EQ(img_blocks(smpt_units[0]), 2u);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(SmartPort, TheCoreLogsTheReasonUnderTheStatus) {
    write_file(dir.file("bad.2mg"), make_2img({.blocks = 1, .data_offset = 32}, pattern_blocks(1)));
    write_file(dir.file("d.nib"), std::vector<uint8_t>(232960));
    write_file(dir.file("good.po"), pattern_blocks(2));
    // Clears the global paths first, because the log is compared as a whole and any other
    // configured drive would add lines to it.
    for (auto& p : core_smpt_paths) p = nullptr;
    core_s5d1_path = core_s5d2_path = core_s6d1_path = core_s6d2_path = nullptr;
    // The path table stores bare pointers into these strings, so they must outlive
    // core_load_drives; passing a temporary's c_str() would leave it dangling.
    std::string bad = dir.file("bad.2mg"), nib = dir.file("d.nib"), good = dir.file("good.po");
    core_smpt_paths[6] = bad.c_str();
    core_smpt_paths[7] = nib.c_str();
    core_smpt_paths[8] = good.c_str();
    std::string log = capture_stdout(core_load_drives);
    // A failed mount prints its reason on a deeper indented line. The good image is loaded last to
    // show that the reason of an earlier failure is not repeated under "Done".
    EXPECT_EQ(log, "\nLoading startup drives\n"
                   "    - Loading SmartPort device 6 from \"" + bad + "\": Failed (err #-666)\n"
                   "        2IMG data offset 32 lies inside the header\n"
                   "    - Loading SmartPort device 7 from \"" + nib + "\": Failed (err #-2)\n"
                   "        nibble image: a SmartPort unit takes ProDOS order\n"
                   "    - Loading SmartPort device 8 from \"" + good + "\": Done\n");
    // The strings die with this test, so the pointers to them are cleared.
    for (auto& p : core_smpt_paths) p = nullptr;
}

}  // namespace
