// SIGINT and SIGTERM ask the machine for its orderly quit.
#pragma once

// The first of them sets the core's quit request (acted on at the next frame
// end); a second one, should the machine not get there, ends the process
// the usual way.
void host_install_quit_signals();
