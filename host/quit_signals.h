// SIGINT, SIGTERM and SIGHUP ask the machine for its orderly quit.
#pragma once

// Each of them, however many come and whenever, only sets the core's quit
// request (acted on at the next frame end): one orderly quit runs to its
// end. A hang-up that the program was started with ignored (nohup) stays
// ignored.
void host_install_quit_signals();
