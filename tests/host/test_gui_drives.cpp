// The stand-in dialog's drive rows: taken from section Drives of the
// default parameter file as the dialog loads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/gui.h"
#include "host/host.h"
#include "tests/support/disk_images.h"
#include "tests/support/log_capture.h"
#include "tests/support/support.h"

namespace {

TEST(HostDialogDrives, RowsComeFromTheDrivesSectionOfTheDefaultParameterFile) {
    qor_test::scratch_dir dir;
    std::filesystem::create_directory(dir.file("VAZODE"));
    // One character more than a row accepts, while the next path has exactly the longest length
    // allowed. Together they pin the limit from both sides.
    std::string too_long(HOST_ARG_LEN + 1, 'x');
    std::string longest = "/" + std::string(HOST_ARG_LEN - 1, 'y');
    // Only lines under [Drives] count, so the s5d1 at the top, the smpt0 in [Screen] and the smpt5
    // in [Other] are passed over. The first smpt0 wins over the second, and SMPT4 is no key.
    std::string text =
        "s5d1=/root/section.po\n"
        "[Screen]\n"
        "Memory=4\n"
        "smpt0=/screen/section.po\n"
        "[Drives]\r\n"
        "s5d1=\r\n"
        "  s6d2 =  /disks/five inch.dsk  \r\n"
        "#smpt1=/commented.po\n"
        "smpt0=/disks/hd.2mg\n"
        "smpt0=/disks/second.2mg\n"
        "smpt3=" + too_long + "\n"
        "smpt10=" + longest + "\n"
        "SMPT4=/case.po\n"
        "[Other]\n"
        "smpt5=/other.po\n";
    qor_test::write_file(dir.file("VAZODE/DEFAULT.VDK"), std::vector<uint8_t>(text.begin(), text.end()));
    const char* old = std::getenv("QOR_PATH");
    std::string saved = old ? old : "";
    setenv("QOR_PATH", dir.path().c_str(), 1);
    config_dialog* dlg = new config_dialog;
    // A failing ASSERT leaves only the lambda, not the test, so the lines after it still run and
    // put QOR_PATH back.
    std::string log = qor_test::capture_stdout([&] { ASSERT_TRUE(gui_run_config_dialog(dlg)); });
    // Rows without an initialiser are null and are compared as empty below. Row 3 is s6d2 and row
    // 4 is smpt0.
    const char* want[HOST_DRIVE_ROWS] = {"", "", "", "/disks/five inch.dsk", "/disks/hd.2mg"};
    want[14] = longest.c_str();
    for (int row = 0; row < HOST_DRIVE_ROWS; row++)
        EXPECT_STREQ(gui_get_drive_path(dlg, row), want[row] ? want[row] : "") << row;
    // The path that is too long leaves its row empty and gives the only log line; it is not cut to
    // fit.
    EXPECT_EQ(log, "    - Drive smpt3 in \"" + dir.file("VAZODE/DEFAULT.VDK") +
                       "\": path of 1024 characters refused (at most 1023)\n");
    delete dlg;
    if (old)
        setenv("QOR_PATH", saved.c_str(), 1);
    else
        unsetenv("QOR_PATH");
}

// A missing file returns false but still empties the rows, so the path put into row 4 beforehand
// must be gone.
TEST(HostDialogDrives, NoParameterFileNoDrives) {
    qor_test::scratch_dir dir;
    config_dialog dlg;
    std::snprintf(dlg.path[4], sizeof dlg.path[4], "%s", "/stale.po");
    EXPECT_FALSE(gui_load_drive_rows(&dlg, dir.file("VAZODE/DEFAULT.VDK").c_str()));
    for (int row = 0; row < HOST_DRIVE_ROWS; row++) EXPECT_STREQ(gui_get_drive_path(&dlg, row), "") << row;
}

}  // namespace
