// Minimal joystick hot key until the joystick's own steps are built: F5
// changes nothing.
#include "host/input.h"

void host_joystick_hotkey() {}
