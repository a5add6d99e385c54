// The host event ring. The keyboard callback runs on the graphics library's
// input thread while that holds the library's display lock, so nothing here
// calls the library or logs while the ring's mutex is held.
#include "host/event_queue.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace {

std::mutex evq_lock;
host_event* evq_buffer;
int evq_size;
int evq_write;
int evq_read;
int evq_posting;
int evq_dropped;       // drops not yet seen by the main flow
int evq_burst_total;   // drops of the burst in progress, seen by the main flow
int evq_total_dropped;

// With the lock held.
void post_locked(const host_event* e) {
    if (evq_size == 0) return;
    const int next = evq_write + 1 == evq_size ? 0 : evq_write + 1;
    if (next == evq_read) {
        evq_dropped++;
        evq_total_dropped++;
        return;
    }
    evq_buffer[evq_write] = *e;
    evq_write = next;
}

}  // namespace

int evq_create(int n) {
    if (n < 2) return 0;
    host_event* ring = new (std::nothrow) host_event[n]();
    if (!ring) return 0;
    host_event* old;
    {
        std::lock_guard<std::mutex> hold(evq_lock);
        old = evq_buffer;
        evq_buffer = ring;
        evq_size = n;
        evq_write = evq_read = 0;
        evq_posting = 1;
        evq_total_dropped = 0;
    }
    delete[] old;
    return n;
}

void evq_destroy() {
    host_event* old;
    {
        std::lock_guard<std::mutex> hold(evq_lock);
        evq_posting = 0;
        evq_size = 0;
        evq_write = evq_read = 0;
        old = evq_buffer;
        evq_buffer = nullptr;
    }
    delete[] old;
}

void evq_post(const host_event* e) {
    std::lock_guard<std::mutex> hold(evq_lock);
    post_locked(e);
}

void evq_post_isr(const host_event* e) {
    std::lock_guard<std::mutex> hold(evq_lock);
    if (evq_posting) post_locked(e);
}

int evq_dispatch(int (*handler)(int type, int data, int flags)) {
    host_event e;
    {
        std::lock_guard<std::mutex> hold(evq_lock);
        if (evq_size == 0 || evq_read == evq_write) return -1;
        e = evq_buffer[evq_read];
        evq_read = evq_read + 1 == evq_size ? 0 : evq_read + 1;
    }
    return handler(e.type, e.data, e.flags);
}

void evq_set_posting(int flag) {
    std::lock_guard<std::mutex> hold(evq_lock);
    evq_posting = flag ? 1 : 0;
}

int evq_is_posting() {
    std::lock_guard<std::mutex> hold(evq_lock);
    return evq_posting;
}

int evq_count() {
    std::lock_guard<std::mutex> hold(evq_lock);
    if (evq_size == 0) return 0;
    return (evq_write - evq_read + evq_size) % evq_size;
}

int evq_dropped_total() {
    std::lock_guard<std::mutex> hold(evq_lock);
    return evq_total_dropped;
}

int evq_capacity() {
    std::lock_guard<std::mutex> hold(evq_lock);
    return evq_size;
}

void evq_report_drops() {
    int fresh;
    {
        std::lock_guard<std::mutex> hold(evq_lock);
        fresh = evq_dropped;
        evq_dropped = 0;
    }
    if (fresh) {
        evq_burst_total += fresh;
        return;
    }
    if (evq_burst_total) {
        std::printf("    - Host event queue full: %d events dropped\n", evq_burst_total);
        evq_burst_total = 0;
    }
}
