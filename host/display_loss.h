// The loss of the display while the machine runs (the X server ends, the
// connection to it breaks).
#pragma once

// From here on a broken connection to the X server logs one line naming the
// loss, marks the display lost (host_set_display_lost), runs the core's quit
// chain once without a further call to the display and ends the process
// with status 1. Called by the main thread once the machine has started.
void host_watch_display_loss();
