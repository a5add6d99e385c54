// File exchange with the emulated machine.
#pragma once

// F10 and Shift+F10.
void xfer_send_file();
void xfer_receive_file();
// The chunk steps of the send (29003: data bytes still to send, flags this
// chunk's length) and receive (29005) events.
void xfer_send_chunk(int remaining, int length);
void xfer_receive_chunk();
