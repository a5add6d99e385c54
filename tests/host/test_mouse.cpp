// The host mouse as ADB mouse reports, over a fake source of mickeys and
// buttons: one report per motion, motion summed while a report is pending,
// button changes, the interrupt line.
#include <gtest/gtest.h>

#include <deque>

#include "core/cpu.h"
#include "devices/adb.h"
#include "host/input_host.h"

namespace {

// Motions waiting to be read, oldest first: poll() adds at the back and next_sample() takes from
// the front.
std::deque<host_pointer_sample> samples;
// Button mask given out with each sample: bit 0 is left and bit 1 right, so 2 is right alone and 3
// is both.
int buttons_held;
// The next queued motion with the buttons held; no motion once the queue is empty.
host_pointer_sample next_sample() {
    host_pointer_sample s = {0, 0, buttons_held};
    if (!samples.empty()) {
        s = samples.front();
        s.buttons = buttons_held;
        samples.pop_front();
    }
    return s;
}

class MouseTest : public ::testing::Test {
protected:
    // Read when the fixture object is built, before SetUp() installs the fake, so a test that
    // calls SetUp() again does not lose the real reader.
    host_pointer_sample (*saved)() = host_pointer_read;

    void SetUp() override {
        host_pointer_read = next_sample;
        samples.clear();
        buttons_held = 0;
        // Has to follow the three lines above: forgetting takes a sample of its own, which here
        // must show no motion and no buttons.
        host_mouse_forget();
        adb_status = ADB_STATUS_RESET;
        adb_mouse_left = adb_mouse_right = 0;
        adb_mouse_dx = adb_mouse_dy = 0;
        adb_mouse_anchor_x = 320;
        adb_mouse_anchor_y = 200;
        cpu_clear_irq();
    }
    void TearDown() override { host_pointer_read = saved; }

    static void poll(int dx = 0, int dy = 0) {
        samples.push_back({dx, dy, 0});
        host_mouse_step();
    }
    static bool pending() { return adb_status & ADB_STATUS_MOUSE_PENDING; }
    // The two bytes of the pending report, as $C024 gives them.
    static std::pair<int, int> read_report() {
        // The same address gives X first and then Y, so the first read is stored before the second
        // is made.
        const int x = adb_rd_mouse_data(0, 0);
        return {x, adb_rd_mouse_data(0, 0)};
    }
};

TEST_F(MouseTest, AMotionMakesOneReportAndRaisesTheLineOnlyWithInterruptsOn) {
    for (const bool interrupts : {false, true}) {
        SCOPED_TRACE(interrupts);
        SetUp();
        // Y-next is set beforehand so that the new report has to clear it; left set, it would make
        // the first read give the Y byte.
        adb_status = uint8_t(ADB_STATUS_RESET | ADB_STATUS_MOUSE_Y_NEXT | (interrupts ? ADB_STATUS_MOUSE_INT : 0));
        poll(5, -3);
        EXPECT_TRUE(pending());
        EXPECT_FALSE(adb_status & ADB_STATUS_MOUSE_Y_NEXT) << "X byte first";
        EXPECT_EQ(adb_mouse_dx, 5);
        EXPECT_EQ(adb_mouse_dy, -3);
        EXPECT_EQ(cpu_irq_lines, interrupts ? 1 : 0);
        // Each byte is the motion in seven bits of two's complement, with bit 7 set while its
        // button is up: 5 gives 0x05 | 0x80 = 0x85, and -3 gives 0x7D | 0x80 = 0xFD.
        EXPECT_EQ(read_report(), std::make_pair(0x85, 0xFD));
        EXPECT_EQ(cpu_irq_lines, 0);
        poll();
        EXPECT_FALSE(pending()) << "no motion, no report";
        EXPECT_EQ(adb_rd_mouse_data(0, 0), 0);
    }
}

TEST_F(MouseTest, MotionWhileAReportIsPendingIsSummedIntoTheNext) {
    poll(5, -3);
    poll(10, 4);
    poll(-2, 1);
    EXPECT_EQ(adb_mouse_dx, 5) << "the pending report is left alone";
    EXPECT_EQ(adb_mouse_dy, -3);
    read_report();
    poll();
    ASSERT_TRUE(pending());
    EXPECT_EQ(adb_mouse_dx, 8);
    EXPECT_EQ(adb_mouse_dy, 5);
    // The report limits each byte; the sum is kept within its bounds.
    read_report();
    // This small report stays pending while both large motions are summed behind it: 60000 is held
    // at 32767 and -60000 at -32767.
    poll(1, 1);
    poll(30000, -30000);
    poll(30000, -30000);
    read_report();
    poll();
    EXPECT_EQ(adb_mouse_dx, 32767);
    EXPECT_EQ(adb_mouse_dy, -32767);
    // The byte limits are 63 and -64: 0x3F | 0x80 = 0xBF and 0x40 | 0x80 = 0xC0.
    EXPECT_EQ(read_report(), std::make_pair(0xBF, 0xC0));
}

TEST_F(MouseTest, ButtonChangesReportWithoutMotionOrRideOnThePendingReport) {
    buttons_held = 2;  // right down
    poll();
    ASSERT_TRUE(pending());
    EXPECT_EQ(adb_mouse_right, 1);
    EXPECT_EQ(read_report(), std::make_pair(0x00, 0x80)) << "right held in the X byte, no motion";

    poll(7, 0);  // a motion report is pending now
    // Reading X alone leaves the report half read, so the button changes below meet a report that
    // is still pending.
    ASSERT_EQ(adb_rd_mouse_data(0, 0), 0x07);
    buttons_held = 3;
    poll();
    EXPECT_EQ(adb_mouse_left, 1) << "the flag follows the button";
    EXPECT_TRUE(adb_status & ADB_STATUS_MOUSE_Y_NEXT) << "no new report while one is pending";
    buttons_held = 2;
    poll();
    buttons_held = 3;
    poll();
    EXPECT_TRUE(adb_status & ADB_STATUS_MOUSE_Y_NEXT);
    // The left button went down after this report was raised, yet bit 7 is clear: the byte shows
    // the button as it is at the read.
    EXPECT_EQ(adb_rd_mouse_data(0, 0), 0x00) << "Y byte: no motion, left held";
    poll();
    EXPECT_FALSE(pending()) << "the buttons are as the flags say: nothing to report";

    buttons_held = 0;
    poll();
    ASSERT_TRUE(pending());
    EXPECT_EQ(adb_mouse_left, 0);
    EXPECT_EQ(adb_mouse_right, 0);
    EXPECT_EQ(read_report(), std::make_pair(0x80, 0x80));
}

TEST_F(MouseTest, NoLineIsLeftHeldPastAnAdbResetOrInterruptsTurnedOff) {
    adb_status |= ADB_STATUS_MOUSE_INT;
    poll(1, 1);
    ASSERT_EQ(cpu_irq_lines, 1);
    adb_reset();
    EXPECT_EQ(cpu_irq_lines, 0);
    EXPECT_FALSE(pending());
    poll(2, 2);
    EXPECT_TRUE(pending());
    EXPECT_EQ(cpu_irq_lines, 0) << "the reset turned mouse interrupts off";
    read_report();

    adb_wr_status(ADB_STATUS_MOUSE_INT, 0);
    poll(3, 3);
    ASSERT_EQ(cpu_irq_lines, 1);
    adb_wr_status(0, 0);
    EXPECT_EQ(cpu_irq_lines, 0);
    // Turning interrupts off drops the line but keeps the report: 3 | 0x80 = 0x83 for both bytes.
    EXPECT_EQ(read_report(), std::make_pair(0x83, 0x83));
}

TEST_F(MouseTest, TheInputSetUpForgetsEarlierMotion) {
    poll(5, 5);
    poll(9, 9);  // summed behind the pending report
    read_report();
    samples.push_back({4, 4, 0});  // taken by the set-up's first sample
    // Drops the 9, 9 sum and uses up the 4, 4 sample, so the poll below gets its own 0, 0 and has
    // nothing to report.
    host_mouse_forget();
    poll();
    EXPECT_FALSE(pending());
}

}  // namespace
