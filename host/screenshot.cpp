// Minimal screenshot until its own module is built: F12 saves nothing.
#include "host/input.h"

void host_save_screenshot() {}
