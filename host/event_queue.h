// The host event queue: a ring of host events that the keyboard callback
// (on the graphics library's input thread) and the front-end's own steps
// post into, and from which the frame work takes one event per frame.
// Every post, take, create, destroy and posting change holds one mutex; a
// taken event's handler runs without it.
#pragma once
#include "host/input.h"

// Makes a ring of n zeroed slots (it holds n - 1 events), replacing the one
// there was, and switches posting on. Returns n, or 0 (the queue as it was)
// when n is below 2 or no memory is left.
int evq_create(int n);
// Posting off, the ring gone: later posts are dropped.
void evq_destroy();
// Appends a copy of the event. A post into a full ring is dropped and
// counted, never overwriting an unread event; so is one while no ring
// exists (not counted). evq_post is the main flow's; evq_post_isr the
// keyboard callback's, which also drops its event while posting is off.
void evq_post(const host_event* e);
void evq_post_isr(const host_event* e);
// Takes the oldest event and calls the handler with its words outside the
// lock; returns the handler's result, or -1 when nothing waits (or there is
// no ring).
int evq_dispatch(int (*handler)(int type, int data, int flags));
void evq_set_posting(int flag);
int evq_is_posting();
// Events waiting, and slots of the ring (0 while none exists).
int evq_count();
int evq_capacity();
// Posts dropped because the ring was full, since it was created.
int evq_dropped_total();
// The main flow, once a frame: after a burst of dropped posts ends (a frame
// without new drops), logs "    - Host event queue full: %d events
// dropped\n" once with the burst's total.
void evq_report_drops();
