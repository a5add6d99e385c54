// The host pointer moved over the real window reaches the emulated
// machine's mouse reports at $C024.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

TEST(MouseEndToEnd, MotionBetweenARightAndALeftClickIsReported) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("mouse_rom_rom01.bin"));
    ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
    int x = 320, y = 200;
    ASSERT_TRUE(q.move_pointer(x, y)) << q.error();
    // Each button is held over several frames: the poll samples them once a
    // frame. A host too busy to run a frame while one was held makes the
    // firmware miss it; it starts over at the next right click.
    for (int attempt = 0; attempt < 3 && q.running(); attempt++) {
        ASSERT_TRUE(q.click(x, y, 3, 100)) << q.error();
        ASSERT_TRUE(q.move_pointer_by(30, -20)) << q.error();
        x += 30;
        y -= 20;
        if (!q.click(x, y, 1, 100)) break;  // the window went with the quit
        for (int ms = 0; ms < 3000 && q.running(); ms += 20) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
