// The build's firmware of our own: the ROM images come in both sizes.
#include <gtest/gtest.h>

#include <filesystem>

TEST(Firmware, QuitRomImagesHaveBothSizes) {
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::file_size(QOR_FIRMWARE_DIR "/quit_rom_rom01.bin"), 131072u);
    EXPECT_EQ(fs::file_size(QOR_FIRMWARE_DIR "/quit_rom_rom03.bin"), 262144u);
}
