#include <gtest/gtest.h>

#include <filesystem>

TEST(Firmware, QuitRomImagesHaveBothSizes) {
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::file_size(QOR_FIRMWARE_DIR "/quit_rom_rom01.bin"), 131072u);
    EXPECT_EQ(fs::file_size(QOR_FIRMWARE_DIR "/quit_rom_rom03.bin"), 262144u);
}

#include "tests/support/support.h"

TEST(Memory, RomImageMapsTopBanks) {
    auto rom = qor_test::pattern_rom(262144);
    ASSERT_EQ(qor_test::start_memory(rom, 1), 0);
    EXPECT_EQ(mem_rom03, 1);
    EXPECT_EQ(mem_page_table[0xFC00].read, mem_rom);
    EXPECT_EQ(mem_page_table[0xFFFF].read[0xFF], rom[0x3FFFF]);
    EXPECT_EQ(mem_page_table[0x1000].write_flags, MEM_WF_IGNORE);
    mem_shutdown();
}
