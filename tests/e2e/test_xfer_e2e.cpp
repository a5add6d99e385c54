// A file goes into the running machine and out again: F10 and the file
// selector send it to our cooperating firmware, which offers the same bytes
// back under another name for Shift+F10.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

TEST(XferEndToEnd, AFileGoesInAndComesBackOut) {
    std::vector<uint8_t> bytes(20000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7 + (i >> 9));
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("xfer_rom_rom01.bin"));
    q.add_file("SEND.BIN", bytes);
    ASSERT_TRUE(q.start_machine()) << q.error() << "\n" << q.log();
    ASSERT_TRUE(q.key("F10")) << q.error();
    // The selector starts at the data directory: the name goes after it.
    ASSERT_TRUE(q.type("SEND.BIN", 60)) << q.error();
    ASSERT_TRUE(q.key("Return")) << q.error();
    // Two full chunks, then the rest.
    ASSERT_TRUE(q.wait_for_log("11809 8191\n")) << q.error() << q.log();
    bool asked = false;
    for (int tries = 0; tries < 40 && !asked; tries++) {
        ASSERT_TRUE(q.key("shift+F10")) << q.error();
        asked = q.wait_for_log(" => ", 500);
    }
    ASSERT_TRUE(asked) << "the receive never started\n" << q.log();
    qor_test::qor_exit end = q.wait_exit(30000);
    ASSERT_TRUE(end.exited && end.status == 0) << "the firmware did not see the end\n" << end.log;
    EXPECT_NE(end.log.find("HD:DOCS:COPY.BIN => COPY.BIN => " + q.data_dir() + "/XCHANGE/COPY.BIN\n"),
              std::string::npos)
        << end.log;
    EXPECT_EQ(qor_test::read_file(q.data_dir() + "/XCHANGE/COPY.BIN"), bytes);
}

}  // namespace
