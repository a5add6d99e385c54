// The real program's start: the host report in order, and the two ways a
// start ends early.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/launcher.h"
#include "tests/support/support.h"

namespace {

// Each test builds a qor_run, prepares its files or environment, starts the program, waits for its
// end and then judges only the exit status and the captured log. The first test splits the log
// with lines_of to compare the opening lines by index, then searches the whole text for the later
// steps. The other two expect status 1 and check both the message that must appear and a later one
// that must not, which pins where the start stopped.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline and keeps blank lines, so "a\n\nb\n" gives "a", "" and "b", with
    // no extra entry for the final newline.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(EndToEnd, TheProgramLogsTheHostReportInOrder) {
    qor_test::qor_run q;
    q.add_file("QOR01.ROM", qor_test::firmware("quit_rom_rom01.bin"));
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.dialog_ok()) << q.error();
    qor_test::qor_exit end = q.wait_exit(20000);
    EXPECT_TRUE(end.exited && end.status == 0) << "status " << end.status << " signal " << end.signal;

    const std::string& log = end.log;
    std::vector<std::string> lines = lines_of(log);
    const std::vector<std::string> head = {
        "Pre-initialization of QOR-DOS",
        "    - Installing keyboard : Done",
        "    - Installing mouse : Done",
        "    - Installing timer : Done",
        "",
        "Informations of this computer :",
    };
    // Indexes up to head.size() + 4 are read below, so the assertion has to stop the test on a
    // shorter log: with 6 head lines, at least 11.
    ASSERT_GE(lines.size(), head.size() + 5) << log << "\noutput:\n" << q.output();
    for (size_t i = 0; i < head.size(); i++) EXPECT_EQ(lines[i], head[i]) << i;
    size_t i = head.size();
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test;
    // the vendor itself depends on the host.
    EXPECT_EQ(lines[i].rfind("    - CPU Vendor : ", 0), 0u) << lines[i];
    EXPECT_GT(lines[i].size(), std::string("    - CPU Vendor : ").size()) << "no vendor named";
    EXPECT_EQ(lines[i + 1].rfind("    - CPU Family : ", 0), 0u) << lines[i + 1];
    EXPECT_NE(lines[i + 1], "    - CPU Family : Unknown (0)") << "no family found";
    EXPECT_EQ(lines[i + 2], "    - Operating System : Linux");
    EXPECT_EQ(lines[i + 3], "");
    EXPECT_EQ(lines[i + 4], "QOR Version 0.50");
    // The rest of the start follows in order.
    size_t at = 0;
    // Each search begins where the previous step was found, so a step logged too early counts as
    // missing. After a miss the position stays, and the later steps are still checked.
    for (const char* step : {"    - Loading ROM image: Done", "    - ROM 01 emulation mode",
                             "Initializing emulator memory", "Initializing emulator core", "Loading startup drives",
                             "*** EMULATOR IS RUNNING ***"}) {
        size_t found = log.find(step, at);
        EXPECT_NE(found, std::string::npos) << step << "\n" << log;
        if (found != std::string::npos) at = found;
    }
}

TEST(EndToEnd, AStartWithoutQorPathEndsWithStatus1) {
    qor_test::qor_run q;
    q.unset_env("QOR_PATH");
    ASSERT_TRUE(q.start()) << q.error();
    qor_test::qor_exit end = q.wait_exit(20000);
    EXPECT_TRUE(end.exited && end.status == 1) << "status " << end.status << "\n" << end.log;
    // The message has to be the very last bytes of the log, after a blank line and with no newline
    // behind it. The size check comes first because the subtraction would wrap on a shorter log.
    const std::string tail = "\n\nQOR_PATH environment variable not set !";
    EXPECT_TRUE(end.log.size() >= tail.size() &&
                end.log.compare(end.log.size() - tail.size(), tail.size(), tail) == 0)
        << end.log;
    EXPECT_EQ(end.log.find("QOR Version"), std::string::npos) << end.log;
}

TEST(EndToEnd, AStartWithoutRomImageEndsWithStatus1) {
    qor_test::qor_run q;
    ASSERT_TRUE(q.start()) << q.error();
    ASSERT_TRUE(q.dialog_ok()) << q.error();
    qor_test::qor_exit end = q.wait_exit(20000);
    EXPECT_TRUE(end.exited && end.status == 1) << "status " << end.status << "\n" << end.log;
    EXPECT_NE(end.log.find("QOR Version 0.50\n"), std::string::npos) << end.log;
    EXPECT_NE(end.log.find("    - Loading ROM image: Failed\n"), std::string::npos) << end.log;
    EXPECT_EQ(end.log.find("Initializing emulator memory"), std::string::npos) << end.log;
}
