// File exchange with the emulated machine: F10 sends a host file in, Shift+F10
// takes a file out, one chunk a frame through the mailbox at $00/4000-$5FFF
// that a cooperating program in the machine shares (its layout is in the
// README).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The byte sum of the eight header bytes at $00/4000-$4007 that asks for a
// receive: the sum of the text "QOR-XFER". Zeroed memory sums to 0 and
// $FF-filled memory to 2040, so neither starts a receive by itself.
constexpr unsigned XFER_HEADER_MARKER = 596;

enum : int {
    XFER_CHUNK = 8191,        // bytes of a send chunk, $00/4001-$5FFF
    XFER_RECEIVE_MAX = 8189,  // data bytes of a receive chunk, $00/4003-$5FFF
    XFER_NAME_MAX = 87,       // characters of a received name that count
};

// The file being sent or received; null while no transfer runs.
extern std::FILE* xfer_file;
extern uint8_t xfer_buffer[8192];

// F10 and Shift+F10.
void xfer_send_file();
void xfer_receive_file();
// The chunk steps of the send (29003: data bytes still to send, flags this
// chunk's length) and receive (29005) events.
void xfer_send_chunk(int remaining, int length);
void xfer_receive_chunk();

// The DOS 8.3 form of a name, in place; the name is taken to at most
// XFER_NAME_MAX characters first.
void xfer_dos_name(char* name);
// The name a received file is stored under: the guest's name cut at
// XFER_NAME_MAX characters, the text after its last '/', '\\' or ':', in DOS
// form, into out (XFER_NAME_MAX + 1 bytes). False when that leaves "", "."
// or "..".
bool xfer_received_name(const char* guest_name, char* out);
// While a file of that path exists (a link counts, followed or not), the
// file name's extension becomes 001, 002 ... 999 (".001" added to a name
// without one). 0 with path free; -1 (path as it was) when all 999 are taken
// or the name would not fit in size bytes.
int xfer_unique_name(char* path, size_t size);

// The running transfer ends: the file is closed, a partial receive removed,
// and the line "    - File exchange: <why>: <name> ended\n" logged. The
// event queue was recreated (its chunk event went with it), the machine was
// reset (the chunk event still waits and is dropped when it comes) or the
// program quits. Nothing happens while no transfer runs.
void xfer_queue_recreated();
void xfer_machine_reset();
void xfer_quit();

// The file selector of F10: title, the start path in `path`, the choice out
// (size bytes with its terminator); non-zero when a file was chosen. Runs
// Allegro's file selector; tests put their own here.
extern int (*xfer_select_file)(const char* title, char* path, int size);
