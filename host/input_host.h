// Host-side hooks of the input set-up that tests replace.
#pragma once

// Installs the host's joystick driver afresh; returns the number of
// joysticks found, or -1 when the driver could not be installed.
extern int (*host_joystick_probe)();
