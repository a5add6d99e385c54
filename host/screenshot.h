// PCX screenshots of the host screen (F12), numbered in the current
// directory.
#pragma once

// The number of the next name to try: 1 at start, one past the last name
// taken; past 9999 when none is left, and every later F12 fails at once.
extern int host_screenshot_count;
enum { HOST_SCREENSHOT_LAST = 9999 };

// 1 when a directory entry of that name exists, whatever it is: a file we
// may not read and a link that leads nowhere count as well.
int host_file_exists(const char* name);
