// The ADB controller's command protocol and the input registers, driven
// through the I/O page as the processor reaches them, over the fake host
// input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/cpu.h"
#include "devices/adb.h"
#include "tests/support/fake_input.h"
#include "tests/support/log_capture.h"
#include "tests/support/mem_fixture.h"

namespace {

// Drives the ADB controller through I/O addresses 0x26 and 0x27, then the keyboard, modifier,
// mouse and paddle registers, and checks answers, status bits and interrupt sources. A byte
// written to 0x26 is a command while the controller is idle and data while a command is in
// progress; answers come back through reads of the same address. The state under test is global,
// so SetUp puts it to known values before each test, and the tests that run several conversations
// call it again between cases. Host input is a fake whose results and call counts the tests set
// and read.
class AdbTest : public qor_test::MemTest {
protected:
    // The order matters. The fake is reset before adb_init runs, so that the set-up result is 0
    // again even when the case before asked for a failure. The fields zeroed by hand at the end
    // keep a test from inheriting keys, micro RAM or motion from the one before.
    void SetUp() override {
        MemTest::SetUp();
        qor_test::fake_input_reset();
        cpu_clear_irq();
        cpu_reset_request = 0;
        // The ASSERT returns from the lambda alone, so a failed adb_init is reported while SetUp
        // still goes on to the lines below.
        qor_test::capture_stdout([] { ASSERT_EQ(adb_init(), 0); });
        adb_reset();
        std::memset(adb_micro_ram, 0, sizeof adb_micro_ram);
        std::memset(adb_config, 0, sizeof adb_config);
        adb_kbd_latch = 0;
        adb_key_queue_dropped = 0;
        adb_mouse_dx = adb_mouse_dy = 0;
    }

    // Sends a command and its data bytes in order. The list holds ints so that plain literals and
    // int fields such as c.command fit without a cast; the write cuts each to 8 bits.
    static void cmd(std::initializer_list<int> bytes) {
        for (int b : bytes) io_wr(0x26, uint8_t(b));
    }
    // Reading has side effects: it takes the waiting answer and brings up the next one, so a test
    // must call this once per expected byte.
    static int data() { return io_rd(0x26); }
    static int status() { return io_rd(0x27); }
    static bool answer_waiting() { return status() & ADB_STATUS_DATA; }
};

// One step of a conversation with the controller.
enum op { W, R, BIT5_SET, BIT5_CLEAR };
// For W the value is the byte to write, for R the byte expected. The two BIT5 steps ignore it, and
// the tables put 0 there.
struct step {
    op what;
    int value;
};
struct conversation {
    const char* name;
    std::vector<step> steps;
};

TEST_F(AdbTest, ConversationsGoAsTheProtocolSays) {
    // Traced for $07: $04 with 0x0F turns the starting modes 0x10 into 0x1F, then $07 with 0x03
    // clears bits 1 and 0, so $0A answers 0x1C. The three bytes after 0x03 come back through $0B.
    // Taking the last answer clears bit 5 but leaves the data register alone, which is why a
    // further read gives the same byte again.
    const conversation cases[] = {
        {"$0D answers 6; a second read gives it again with bit 5 clear",
         {{W, 0x0D}, {BIT5_SET, 0}, {R, 6}, {BIT5_CLEAR, 0}, {R, 6}, {BIT5_CLEAR, 0}}},
        {"$0B presents its three bytes one per read",
         {{W, 0x06}, {W, 0x11}, {W, 0x22}, {W, 0x33}, {W, 0x0B}, {BIT5_SET, 0}, {R, 0x11},
          {BIT5_SET, 0}, {R, 0x22}, {BIT5_SET, 0}, {R, 0x33}, {BIT5_CLEAR, 0}, {R, 0x33}}},
        {"a byte written while answers wait is data, not a command",
         {{W, 0x06}, {W, 1}, {W, 2}, {W, 3}, {W, 0x0B}, {R, 1}, {W, 0x0A}, {R, 2}, {R, 3},
          {BIT5_CLEAR, 0}, {W, 0x0A}, {R, 0x10}}},
        {"$08 stores and $09 reads back; $09 past $5F reads address 0",
         {{W, 0x08}, {W, 0x10}, {W, 0x42}, {W, 0x08}, {W, 0x00}, {W, 0x77}, {W, 0x09}, {W, 0x10},
          {W, 0x00}, {R, 0x42}, {W, 0x09}, {W, 0x00}, {W, 0x01}, {R, 0x77}, {W, 0x09}, {W, 0x60},
          {W, 0x00}, {R, 0x77}}},
        {"$08 above $5F writes $5F",
         {{W, 0x08}, {W, 0xF0}, {W, 0x55}, {W, 0x09}, {W, 0x5F}, {W, 0x00}, {R, 0x55}}},
        {"$04 sets and $05 clears mode bits", {{W, 0x04}, {W, 0x0F}, {W, 0x0A}, {R, 0x1F}, {W, 0x05},
                                               {W, 0x11}, {W, 0x0A}, {R, 0x0E}}},
        {"$07 clears the mode bits of its first byte and takes the rest as configuration",
         {{W, 0x04}, {W, 0x0F}, {W, 0x07}, {W, 0x03}, {W, 0xA1}, {W, 0xB2}, {W, 0xC3}, {W, 0x0A},
          {R, 0x1C}, {W, 0x0B}, {R, 0xA1}, {R, 0xB2}, {R, 0xC3}}},
        {"a byte that is no command leaves the controller idle", {{W, 0x12}, {W, 0x0A}, {R, 0x10}}},
        {"$00, $0E, $0F, $0C", {{W, 0x00}, {R, 0xA5}, {W, 0x0E}, {R, 1}, {R, 0}, {W, 0x0F}, {R, 1},
                                {R, 0}, {W, 0x0C}, {R, 0}}},
        {"$11 answers the buffer's first byte as the last command left it",
         {{W, 0x04}, {W, 0x5A}, {W, 0x11}, {R, 0x5A}}},
        {"$01 clears bit 5, the data register stays", {{W, 0x0D}, {W, 0x01}, {BIT5_CLEAR, 0}, {R, 6}}},
        {"$48 and $B3 take their bytes and drop them",
         {{W, 0x48}, {W, 0x0A}, {W, 0xB3}, {W, 0x0A}, {W, 0x0A}, {W, 0x0A}, {R, 0x10}}},
        {"$03 and $73 do nothing", {{W, 0x03}, {W, 0x73}, {W, 0x0D}, {R, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode bits, configuration bytes and micro RAM outlive a command, so without this call one
        // conversation would change the answers of the next, such as the 0x10 that $0A gives at
        // the start.
        SetUp();
        for (size_t i = 0; i < c.steps.size(); i++) {
            SCOPED_TRACE("step " + std::to_string(i));
            const step& s = c.steps[i];
            switch (s.what) {
                case W: io_wr(0x26, uint8_t(s.value)); break;
                case R: EXPECT_EQ(data(), s.value); break;
                case BIT5_SET: EXPECT_TRUE(answer_waiting()); break;
                case BIT5_CLEAR: EXPECT_FALSE(answer_waiting()); break;
            }
        }
        // A count of -1 means that no command is in progress. This catches a command that still
        // wants bytes or still holds answers after the last step.
        EXPECT_EQ(adb_cmd_in_count, -1) << "idle at the end";
    }
}

TEST_F(AdbTest, TheCommandTableHasTheControllersCommandsAndEndsWithMinusOne) {
    // Each row is the command, the bytes it takes and the bytes it answers: {0x09, 2, 1} takes two
    // address bytes and answers one. Row n is compared with row n, so the order of the table is
    // checked too.
    const std::vector<std::vector<int>> expected = {
        {0x00, 0, 1}, {0x01, 0, 0}, {0x02, 0, 0}, {0x03, 0, 0}, {0x04, 1, 0}, {0x05, 1, 0},
        {0x06, 3, 0}, {0x07, 4, 0}, {0x08, 2, 0}, {0x09, 2, 1}, {0x0A, 0, 1}, {0x0B, 0, 3},
        {0x0C, 0, 1}, {0x0D, 0, 1}, {0x0E, 0, 2}, {0x0F, 0, 2}, {0x10, 0, 0}, {0x11, 0, 1},
        {0x40, 0, 0}, {0x48, 1, 0}, {0x73, 0, 0}, {0xB3, 2, 0}};
    size_t n = 0;
    for (; adb_command_table[n].cmd != -1; n++) {
        // Stops the test before expected is indexed past its end when the table is too long. A
        // table that is too short leaves the loop early and fails the count below.
        ASSERT_LT(n, expected.size());
        EXPECT_EQ(adb_command_table[n].cmd, expected[n][0]);
        EXPECT_EQ(adb_command_table[n].in_count, expected[n][1]) << n;
        EXPECT_EQ(adb_command_table[n].out_count, expected[n][2]) << n;
    }
    EXPECT_EQ(n, expected.size());
}

TEST_F(AdbTest, BytesPastTheSixteenOfTheBufferAreDropped) {
    // The configuration is zeroed, so $0B has three answers of 0, the first already in the data
    // register. The 40 writes are therefore data, stored from position 0 until the position
    // reaches 16. The first read still gives 0 although position 0 now holds 0xC0; the next two
    // give the overwritten 0xC1 and 0xC2.
    cmd({0x0B});
    for (int i = 0; i < 40; i++) io_wr(0x26, uint8_t(0xC0 + i));
    EXPECT_EQ(adb_cmd_in_pos, 16);
    // The answers read what the writes left in the buffer, then the
    // controller is idle and takes commands again.
    EXPECT_EQ(data(), 0);
    EXPECT_EQ(data(), 0xC1);
    EXPECT_EQ(data(), 0xC2);
    cmd({0x0D});
    EXPECT_EQ(data(), 6);
}

TEST_F(AdbTest, StatusWritesChangeOnlyTheMouseInterruptBit) {
    // The start value is 0x92. Writing 0xFF adds bit 6 alone, which gives 0xD2, and 0xBF, with bit
    // 6 clear, takes it away again. The bits that track a mouse report cannot be changed from this
    // side.
    adb_status = 0x10 | ADB_STATUS_MOUSE_PENDING | ADB_STATUS_MOUSE_Y_NEXT;
    io_wr(0x27, 0xFF);
    EXPECT_EQ(status(), 0x10 | 0x80 | 0x40 | 0x02);
    io_wr(0x27, 0xBF);
    EXPECT_EQ(status(), 0x10 | 0x80 | 0x02);
}

TEST_F(AdbTest, TheDeskManagerRequestWaitsForTheNextDataReadWhateverIsInProgress) {
    cmd({0x0E});  // two answers: 1 waits in the data register, 0 follows
    EXPECT_EQ(data(), 1);
    // The request lies over the command in progress: the read that returns 0x20 lowers the
    // interrupt source and does not step the answers on, so the 0 of $0E still comes next.
    adb_request_desk_manager();
    EXPECT_EQ(cpu_irq_sources, CPU_IRQ_DESK_MANAGER);
    EXPECT_TRUE(answer_waiting());
    EXPECT_EQ(data(), 0x20);
    EXPECT_EQ(cpu_irq_sources, 0u);
    EXPECT_EQ(data(), 0) << "the command's answer is untouched";
    EXPECT_FALSE(answer_waiting());
}

TEST_F(AdbTest, SystemResetCommandResetsTheMachineAndTouchesNothingAfter) {
    // Both values are marks. The write position falls to 0 because the reset runs within the write
    // of $10, and 0x77 stays because neither the reset nor the end of the command stores anything
    // in the data register.
    adb_key_queue_wr = 5;
    adb_data = 0x77;
    cmd({0x10});
    EXPECT_EQ(cpu_reset_request, 1);
    EXPECT_EQ(adb_key_queue_wr, 0) << "the machine reset ran the ADB reset";
    EXPECT_EQ(adb_cmd_in_count, -1);
    EXPECT_EQ(adb_data, 0x77);
    EXPECT_FALSE(answer_waiting());
}

TEST_F(AdbTest, ControllerResetCommandsRunTheHostInputAgainAndLowerBothSources) {
    struct reset_case {
        int command;
        int init_result;
    };
    for (const reset_case c : {reset_case{0x02, 0}, reset_case{0x40, 0}, reset_case{0x02, 1}, reset_case{0x40, 1}}) {
        SCOPED_TRACE("command " + std::to_string(c.command) + " set-up " + std::to_string(c.init_result));
        SetUp();
        // These values differ from the ones after a start, so the checks below can tell a field
        // that was set up again from one left alone.
        adb_modifiers = 0x83;
        adb_data = 0x44;
        adb_modes = 0x3F;
        // Bit 6 enables the mouse interrupt. Without it the post below would still return 1 but
        // raise no source.
        io_wr(0x27, 0x40);
        ASSERT_EQ(adb_post_mouse_report(5, 5), 1);
        adb_request_desk_manager();
        ASSERT_EQ(cpu_irq_sources, CPU_IRQ_ADB_MOUSE | CPU_IRQ_DESK_MANAGER);
        // This has to follow SetUp, which resets the fake and needs an adb_init that succeeds. The
        // call count is taken here too, since SetUp has already added to it.
        qor_test::fake_input.init_result = c.init_result;
        const int calls = qor_test::fake_input.init_calls;
        std::string log = qor_test::capture_stdout([&] { cmd({c.command}); });
        EXPECT_EQ(log, "\nInitializing ADB subsystem\n");
        EXPECT_EQ(qor_test::fake_input.init_calls, calls + 1);
        EXPECT_EQ(adb_cmd_in_count, -1);
        if (c.init_result == 0) {
            EXPECT_EQ(adb_modifiers, 0);
            EXPECT_EQ(adb_data, 0);
            EXPECT_EQ(adb_status, 0x10);
            EXPECT_EQ(adb_modes, 0x10);
            EXPECT_EQ(adb_special_key, 0);
            EXPECT_EQ(cpu_irq_sources, 0u);
        } else {
            // When the host set-up fails, the command ends without touching the controller:
            // registers keep their values and both sources stay raised, with the desk manager
            // request still waiting as 0x20.
            EXPECT_EQ(adb_modifiers, 0x83);
            EXPECT_EQ(adb_data, 0x44);
            EXPECT_EQ(adb_modes, 0x3F);
            EXPECT_EQ(adb_special_key, 0x20);
            EXPECT_EQ(cpu_irq_sources, CPU_IRQ_ADB_MOUSE | CPU_IRQ_DESK_MANAGER);
        }
    }
}

TEST_F(AdbTest, LifeCycleLogsAndCallsTheHostInput) {
    // SetUp has already initialised once. This second call shows that the host's result becomes
    // the return value and that the log line is the same as on success.
    qor_test::fake_input.init_result = 1;
    std::string log = qor_test::capture_stdout([] { EXPECT_EQ(adb_init(), 1); });
    EXPECT_EQ(log, "\nInitializing ADB subsystem\n");
    adb_frame();
    adb_frame();
    EXPECT_EQ(qor_test::fake_input.poll_calls, 2);
    log = qor_test::capture_stdout(adb_shutdown);
    EXPECT_EQ(log, "\nShutting down ADB subsystem\n");
    EXPECT_EQ(qor_test::fake_input.shutdown_calls, 1);
}

TEST_F(AdbTest, ResetKeepsWhatTheMachineResetMustNotTouch) {
    adb_queue_key('a');
    adb_error = 3;
    adb_status = 0xFF;
    adb_special_key = 0x20;
    adb_modes = 0x33;
    adb_data = 0x99;
    adb_modifiers = 0x81;
    adb_mouse_left = adb_mouse_right = 1;
    adb_mouse_anchor_x = 320;
    adb_mouse_anchor_y = 200;
    adb_mega2_mouse_enable = adb_mega2_move_int_enable = adb_mega2_switch_int_enable = 1;
    cpu_raise_irq(CPU_IRQ_ADB_MOUSE);
    // Leaves the answers of $0E unread, so that the reset has a command to break off.
    cmd({0x0E});
    const int resets = qor_test::fake_input.reset_calls;
    adb_reset();
    // The front-end hears of it: a file transfer ends with the old machine.
    EXPECT_EQ(qor_test::fake_input.reset_calls, resets + 1);
    EXPECT_EQ(adb_key_queue_rd, adb_key_queue_wr);
    EXPECT_EQ(adb_error, 0);
    EXPECT_EQ(adb_cmd_in_count, -1);
    // Of the 0xFF set above, bits 7, 6 and 0 are down by now, which leaves 0x3E. The mouse source
    // has to fall along with the report bits.
    EXPECT_EQ(adb_status, 0x3E);
    EXPECT_EQ(cpu_irq_sources, 0u);
    EXPECT_EQ(adb_special_key, 0x20);
    EXPECT_EQ(adb_modes, 0x33);
    EXPECT_EQ(adb_modifiers, 0x81);
    // Both were set to 1, so a sum of 0 shows that neither was kept. The three enables below are
    // checked the same way.
    EXPECT_EQ(adb_mouse_left + adb_mouse_right, 0);
    EXPECT_EQ(adb_mouse_anchor_x, 320);
    EXPECT_EQ(adb_mouse_anchor_y, 200);
    EXPECT_EQ(adb_mega2_mouse_enable + adb_mega2_move_int_enable + adb_mega2_switch_int_enable, 0);
}

// Keyboard

TEST_F(AdbTest, KeysComeOneAReadAndAnEmptyQueueLeavesTheLatch) {
    EXPECT_EQ(io_rd(0x00), 0x00);
    adb_queue_key('a');
    adb_queue_key('B' | 0x80);  // the queue keeps 7 bits
    adb_modifiers = 0x10;
    // Bit 7 is the strobe that marks a new key: 'a' is 0x61 and reads as 0xE1, while 'B' is queued
    // as 0x42 and reads as 0xC2.
    EXPECT_EQ(io_rd(0x00), 0xE1);
    EXPECT_EQ(adb_modifiers, 0x00) << "a taken key clears the keypad bit";
    EXPECT_EQ(io_rd(0x00), 0xC2) << "the next key replaces the latch without a strobe";
    EXPECT_EQ(io_rd(0x00), 0xC2);
    // Touching 0x10 clears the strobe and keeps the key, so 0xC2 becomes 0x42. A write does the
    // same, as 0xC1 turning into 0x41 shows.
    io_rd(0x10);
    EXPECT_EQ(io_rd(0x00), 0x42);
    io_wr(0x10, 0);
    adb_kbd_latch = 0xC1;
    io_wr(0x10, 0);
    EXPECT_EQ(io_rd(0x00), 0x41);
}

TEST_F(AdbTest, TheQueueKeeps127KeysAndDropsTheNext) {
    for (int i = 0; i < 127; i++) ASSERT_EQ(adb_queue_key(i), 1) << i;
    EXPECT_EQ(adb_queue_key(0x55), 0);
    EXPECT_EQ(adb_queue_key(0x56), 0);
    EXPECT_EQ(adb_key_queue_dropped, 2u);
    for (int i = 0; i < 127; i++) ASSERT_EQ(io_rd(0x00), 0x80 | i) << i;
    EXPECT_EQ(io_rd(0x00), 0x80 | 126) << "empty again";
    // Room again once read, across the ring's wrap.
    for (int i = 0; i < 127; i++) ASSERT_EQ(adb_queue_key(i ^ 0x2A), 1) << i;
    // The XOR gives each position another code than in the first pass, 0 becoming 0x2A and 0x55
    // becoming 0x7F, and stays within 7 bits. A stale key from the first pass would show.
    for (int i = 0; i < 127; i++) ASSERT_EQ(io_rd(0x00), 0x80 | (i ^ 0x2A)) << i;
}

TEST_F(AdbTest, ModifiersAndButtons) {
    // 0x61 gives bit 7 in place and 0x62 gives bit 6 moved up to bit 7: 0xC7 reads as 0x80 from
    // both, 0x17 as 0 from both.
    for (int m : {0x00, 0x80, 0x40, 0xC7, 0x17}) {
        SCOPED_TRACE(m);
        adb_modifiers = uint8_t(m);
        EXPECT_EQ(io_rd(0x25), m);
        EXPECT_EQ(io_rd(0x61), m & 0x80);
        EXPECT_EQ(io_rd(0x62), (m & 0x40) ? 0x80 : 0);
    }
}

// Mouse

TEST_F(AdbTest, MouseReportBytesCarryTheMotionAndTheButtons) {
    struct report_case {
        int dx, dy, left, right, x_byte, y_byte;
    };
    // Motion is limited to -64..63 and kept in 7 bits; bit 7 is set while a button is up, the
    // right one in the X byte and the left one in the Y byte. So 100 becomes 63, or 0x3F, and
    // reads 0xBF with the right button up and 0x3F with it down. A dy of -3 is 0x7D in 7 bits and
    // reads 0xFD.
    const report_case cases[] = {
        {100, -3, 0, 0, 0xBF, 0xFD}, {100, -3, 0, 1, 0x3F, 0xFD}, {0, 0, 1, 0, 0x80, 0x00},
        {-64, 63, 0, 0, 0xC0, 0xBF}, {-65, 64, 1, 1, 0x40, 0x3F}, {-1, 1, 0, 0, 0xFF, 0x81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        adb_mouse_left = uint8_t(c.left);
        adb_mouse_right = uint8_t(c.right);
        ASSERT_EQ(adb_post_mouse_report(c.dx, c.dy), 1);
        EXPECT_EQ(io_rd(0x24), c.x_byte);
        EXPECT_EQ(io_rd(0x24), c.y_byte);
        // With both bytes taken nothing pends and a read gives 0. The next case depends on this,
        // since a post is refused while a report is unread.
        EXPECT_EQ(io_rd(0x24), 0);
        EXPECT_EQ(adb_status & (ADB_STATUS_MOUSE_PENDING | ADB_STATUS_MOUSE_Y_NEXT), 0);
    }
}

TEST_F(AdbTest, AReportIsPostedOnlyWhileNonePends) {
    ASSERT_EQ(adb_post_mouse_report(5, -3), 1);
    EXPECT_EQ(adb_post_mouse_report(9, 9), 0);
    // The refused post must not replace or add to the motion already waiting.
    EXPECT_EQ(adb_mouse_dx, 5);
    EXPECT_EQ(adb_mouse_dy, -3);
    io_rd(0x24);
    EXPECT_EQ(adb_post_mouse_report(9, 9), 0) << "half read";
    io_rd(0x24);
    EXPECT_EQ(adb_post_mouse_report(9, 9), 1);
}

TEST_F(AdbTest, TheMouseSourceFollowsTheReportWithoutLeaks) {
    // Interrupts on: raised by the post, held over the X byte, lowered by Y.
    io_wr(0x27, 0x40);
    adb_post_mouse_report(1, 1);
    EXPECT_EQ(cpu_irq_sources, CPU_IRQ_ADB_MOUSE);
    io_rd(0x24);
    EXPECT_EQ(cpu_irq_sources, CPU_IRQ_ADB_MOUSE);
    io_rd(0x24);
    EXPECT_EQ(cpu_irq_sources, 0u);
    EXPECT_EQ(cpu_irq_lines, 0);

    // Interrupts off: nothing raised.
    io_wr(0x27, 0x00);
    adb_post_mouse_report(1, 1);
    EXPECT_EQ(cpu_irq_sources, 0u);
    io_rd(0x24);
    io_rd(0x24);

    // Switched off while a report pends: the line goes with the bit.
    io_wr(0x27, 0x40);
    adb_post_mouse_report(1, 1);
    io_wr(0x27, 0x00);
    EXPECT_EQ(cpu_irq_sources, 0u);
    // The status write lowered the interrupt but left the report pending. Both bytes are read to
    // take it away, or the next post would be refused.
    io_rd(0x24);
    io_rd(0x24);

    // Raised, then bit 6 cleared by other means: the Y read still lowers.
    io_wr(0x27, 0x40);
    adb_post_mouse_report(1, 1);
    // Changes the variable directly, past the register write that would lower the source itself,
    // so the Y read has to lower it without relying on bit 6.
    adb_status &= uint8_t(~ADB_STATUS_MOUSE_INT);
    io_rd(0x24);
    io_rd(0x24);
    EXPECT_EQ(cpu_irq_sources, 0u);
    EXPECT_EQ(cpu_irq_lines, 0);
}

TEST_F(AdbTest, MegaTwoMouseRegistersLogAndReadZero) {
    int dx = -1, dy = -1;
    std::string log = qor_test::capture_stdout([&] {
        dx = io_rd(0x44);
        dy = io_rd(0x45);
    });
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(log, "Access to Mega II Mouse Delta X register!\nAccess to Mega II Mouse Delta Y register!\n");
}

// Paddles

TEST_F(AdbTest, PaddlesRunTheirFullTimeAlsoAcrossTheCycleCountersWrap) {
    // From 0xFFFFFFFF the counter passes 0 during the run, so the remaining time must come from an
    // unsigned difference: comparing the counter with an end value of 0xAFF would call the paddle
    // finished at once.
    const uint32_t starts[] = {0, 0xFFFFF000u, 0xFFFFFFFFu};
    for (uint32_t start : starts) {
        SCOPED_TRACE(start);
        adb_paddle0 = 256;
        adb_paddle1 = 0;
        cpu_cycles = start;
        io_rd(0x70);
        EXPECT_EQ(io_rd(0x64), 0x80);
        EXPECT_EQ(io_rd(0x65), 0x00) << "a paddle at 0 times out at once";
        // One paddle step lasts 11 cycles, so 256 steps take 2816: at 2815 the paddle still runs,
        // and at 2816 it is done.
        cpu_cycles = start + 2815;
        EXPECT_EQ(io_rd(0x64), 0x80);
        cpu_cycles = start + 2816;
        EXPECT_EQ(io_rd(0x64), 0x00);
        // Half the counter's range after the trigger, a difference taken as signed would be
        // negative and make the paddle look as if it were running again.
        cpu_cycles = start + 0x80000000u;
        EXPECT_EQ(io_rd(0x64), 0x00);
        EXPECT_EQ(io_rd(0x66), 0x80);
        EXPECT_EQ(io_rd(0x67), 0x80);
    }
    // A write triggers as a read does; a centred stick lasts 1408 cycles.
    adb_paddle1 = 128;
    cpu_cycles = 1000;
    io_wr(0x70, 0);
    cpu_cycles = 1000 + 1407;
    EXPECT_EQ(io_rd(0x65), 0x80);
    cpu_cycles = 1000 + 1408;
    EXPECT_EQ(io_rd(0x65), 0x00);
    // The counter is global, so it goes back to 0 for the tests that follow.
    cpu_cycles = 0;
}

}  // namespace
