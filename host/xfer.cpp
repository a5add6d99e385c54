// Minimal file exchange until its own module is built: F10 and Shift+F10
// do nothing, and no chunk event is ever posted.
#include "host/xfer.h"

void xfer_send_file() {}
void xfer_receive_file() {}
void xfer_send_chunk(int, int) {}
void xfer_receive_chunk() {}
