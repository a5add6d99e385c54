// The host pointer moved over the real window reaches the emulated
// machine's mouse reports at $C024.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

TEST(MouseEndToEnd, MotionBetweenARightAndALeftClickIsReported) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("mouse_rom_rom01.bin"));
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.wait_for_log("*** EMULATOR IS RUNNING ***")) << q.error() << q.log();
    ASSERT_TRUE(q.find_window()) << q.error();
    ASSERT_TRUE(q.move_pointer(320, 200)) << q.error();
    // Each button is held over several frames: the poll samples them once a frame.
    ASSERT_TRUE(q.click(320, 200, 3, 100)) << q.error();
    ASSERT_TRUE(q.move_pointer_by(30, -20)) << q.error();
    ASSERT_TRUE(q.click(350, 180, 1, 100)) << q.error();
    qor_test::qor_exit end = q.wait_exit(15000);
    ASSERT_TRUE(end.exited && end.status == 0) << "the firmware saw no left click\n" << end.log;
    const std::vector<uint8_t> bram = qor_test::read_file(q.data_dir() + "/QOR01.RAM");
    ASSERT_EQ(bram.size(), 256u) << end.log;
    const int dx = int16_t(bram[0] | bram[1] << 8);
    const int dy = int16_t(bram[2] | bram[3] << 8);
    EXPECT_EQ(dx, 30);
    EXPECT_EQ(dy, -20);
    EXPECT_EQ(bram[4] & 0x80, 0) << "the first report counted showed the right button held";
    EXPECT_EQ(bram[7] & 0x80, 0) << "the last showed the left button held";
}

}  // namespace
