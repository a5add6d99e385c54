// A memory map over a pattern ROM image of our own, after a memory reset,
// with every switch that a reset keeps put back to a known state so that
// tests do not see each other's leftovers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cpu.h"
#include "core/mem.h"
#include "devices/smartport.h"
#include "devices/video.h"
#include "tests/support/support.h"

namespace qor_test {

class MemTest : public ::testing::Test {
protected:
    std::vector<uint8_t> rom;
    uint8_t saved_firmware_page[256];
    bool page_saved = false;

    void start(size_t rom_size) {
        rom = pattern_rom(rom_size);
        ASSERT_EQ(start_memory(rom), 0);
        vid_page2 = vid_hires = 0;
        mem_intcxrom = mem_rombank = mem_slotc3rom = 0;
        mem_slot_rom[5] = mem_slot_rom[6] = 0;
        mem_intflag = 0;
        cpu_clear_irq();
        // A pattern of the test's own shows which page a read reaches; the
        // real page comes back at TearDown for the tests that run after.
        if (!page_saved) std::memcpy(saved_firmware_page, smpt_firmware_page, sizeof saved_firmware_page);
        page_saved = true;
        for (int i = 0; i < 256; i++) smpt_firmware_page[i] = uint8_t(i ^ 0xA5);
        std::memset(mem_video_dirty, 0, sizeof mem_video_dirty);
        mem_reset();
    }
    void SetUp() override { start(131072); }
    void TearDown() override {
        mem_shutdown();
        if (page_saved) std::memcpy(smpt_firmware_page, saved_firmware_page, sizeof saved_firmware_page);
    }

    // The machine's bank $FF is the image's last 64 KB.
    uint8_t* rom_ff() const { return mem_rom + mem_rom_size - 0x10000; }
    uint8_t* main_ram() const { return mem_fast_ram; }
    uint8_t* aux_ram() const { return mem_fast_ram + 0x10000; }

    static uint8_t rd(uint32_t addr) { return cpu_read_byte(addr); }
    static void wr(uint32_t addr, uint8_t value) { cpu_write_byte(addr, value); }
    // Soft switches through the always-mapped I/O page of bank $E0.
    static uint8_t io_rd(int lo) { return cpu_read_byte(0xE0C000u | uint32_t(lo)); }
    static void io_wr(int lo, uint8_t value) { cpu_write_byte(0xE0C000u | uint32_t(lo), value); }
};

}  // namespace qor_test
