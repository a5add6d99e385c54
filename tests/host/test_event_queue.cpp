// The host event ring: order, capacity, drops and their report, the
// posting switch, and a poster thread racing the frame's dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/event_queue.h"
#include "tests/support/log_capture.h"

namespace {

// Shared by the tests through record, which has no context argument; SetUp empties it.
std::vector<host_event> taken;
int handler_result = 1;

// Its result comes back out of evq_dispatch. It must not be -1 here, since that value tells the
// tests that the ring is empty.
int record(int type, int data, int flags) {
    taken.push_back({type, data, flags});
    return handler_result;
}

class EventQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        taken.clear();
        handler_result = 1;
        ASSERT_EQ(evq_create(128), 128);
        // Drops an earlier test left unreported.
        qor_test::capture_stdout([] {
            // Two calls are needed: the first sees drops that are new since the last report and
            // stays silent, the second finds no further ones and logs them. The text is captured
            // and thrown away, so it can't turn up in a test that checks the log.
            evq_report_drops();
            evq_report_drops();
        });
    }
    // Also runs after the test that destroys the ring itself, so a second evq_destroy has to be
    // harmless.
    void TearDown() override { evq_destroy(); }

    static void post(int n) {
        const host_event e = {1, n, 0};
        evq_post(&e);
    }
};

// A ring of 128 slots holds 127 events. The post of event 127 finds it full and is dropped, so
// events 0 to 126 come out.
TEST_F(EventQueueTest, AFullRingKeepsItsOldestEventsAndDropsTheNewPost) {
    for (int i = 0; i < 128; i++) post(i);
    EXPECT_EQ(evq_count(), 127);
    EXPECT_EQ(evq_dropped_total(), 1);
    for (int i = 0; i < 127; i++) ASSERT_EQ(evq_dispatch(record), 1);
    EXPECT_EQ(evq_dispatch(record), -1);
    ASSERT_EQ(taken.size(), 127u);
    for (int i = 0; i < 127; i++) EXPECT_EQ(taken[i].data, i);
}

TEST_F(EventQueueTest, DispatchReturnsTheHandlersResultAndMinusOneWhenEmpty) {
    EXPECT_EQ(evq_dispatch(record), -1);
    EXPECT_TRUE(taken.empty());
    // 0 is a valid handler result and does not mean an empty ring. A loop that drains the queue
    // therefore has to compare with -1.
    for (int result : {0, 1}) {
        handler_result = result;
        const host_event e = {29002, 'x', 7};
        evq_post(&e);
        EXPECT_EQ(evq_dispatch(record), result);
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].type, 29002);
    EXPECT_EQ(taken[0].data, 'x');
    EXPECT_EQ(taken[0].flags, 7);
}

TEST_F(EventQueueTest, WithoutARingPostsAreDroppedAndDispatchFindsNothing) {
    evq_destroy();
    EXPECT_EQ(evq_is_posting(), 0);
    post(1);
    const host_event e = {1, 2, 0};
    evq_post_isr(&e);
    EXPECT_EQ(evq_dispatch(record), -1);
    EXPECT_EQ(evq_count(), 0);
    EXPECT_TRUE(taken.empty());
}

// evq_post_isr obeys the posting switch and evq_post ignores it. The first key is lost while
// posting is off, 5 gets in regardless, and the second key follows it.
TEST_F(EventQueueTest, TheCallbacksPostsNeedPostingOnTheMainFlowsDoNot) {
    evq_set_posting(0);
    const host_event key = {1, 30, 0};
    evq_post_isr(&key);
    post(5);
    // Any value but 0 should switch posting on, and evq_is_posting reports it as plain 1.
    evq_set_posting(7);
    EXPECT_EQ(evq_is_posting(), 1);
    evq_post_isr(&key);
    while (evq_dispatch(record) != -1) {}
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].data, 5);
    EXPECT_EQ(taken[1].data, 30);
}

TEST_F(EventQueueTest, CreateReplacesTheRingAndRefusesTooFewSlots) {
    post(1);
    // As one slot always stays free, a ring of one slot could hold nothing. The refusal returns 0
    // and must come before the old ring is given up.
    EXPECT_EQ(evq_create(1), 0);
    EXPECT_EQ(evq_count(), 1) << "a refused create leaves the queue as it was";
    EXPECT_EQ(evq_create(16), 16);
    EXPECT_EQ(evq_capacity(), 16);
    EXPECT_EQ(evq_count(), 0);
    EXPECT_EQ(evq_is_posting(), 1);
}

// Of 130 posts 127 fit and 3 are dropped. One dispatch makes room for 200, and 201 is the fourth
// drop. Both reports in the first capture find new drops and stay silent; the next one finds none
// and logs all 4, and the last has nothing left to say.
TEST_F(EventQueueTest, DropsAreLoggedOnceWhenTheirBurstEnds) {
    for (int i = 0; i < 130; i++) post(i);
    std::string log = qor_test::capture_stdout([] {
        evq_report_drops();  // the burst's frame
        evq_dispatch(record);
        post(200);
        post(201);  // full again: one more drop in the same burst
        evq_report_drops();
    });
    EXPECT_EQ(log, "");
    log = qor_test::capture_stdout([] {
        evq_report_drops();
        evq_report_drops();
    });
    EXPECT_EQ(log, "    - Host event queue full: 4 events dropped\n");
}

// One thread posts while this one dispatches. Full rings are expected here, so the test doesn't
// ask for every event, only that each one either arrives or is counted as dropped.
TEST(EventQueueThreads, EveryEventOfARacingPosterArrivesOnceInOrderOrIsCounted) {
    ASSERT_EQ(evq_create(128), 128);
    constexpr int k_events = 100000;
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; i < k_events; i++) {
            const host_event e = {1, i, 0};
            evq_post_isr(&e);
            // Gives up the processor at every 1024th post, so the dispatching side gets a turn
            // even on a single core.
            if ((i & 0x3FF) == 0) std::this_thread::yield();
        }
        done = true;
    });
    // Static, because a lambda that captures nothing can still use it, and only such a lambda
    // converts to a plain function pointer.
    static std::vector<int> seen;
    seen.clear();
    // Room for all events up front, so no reallocation slows the dispatching side during the race.
    seen.reserve(k_events);
    auto take = [](int, int data, int) {
        seen.push_back(data);
        return 1;
    };
    while (!done.load()) evq_dispatch(take);
    poster.join();
    // Events posted after the last dispatch of the loop above are still in the ring. After the
    // join no new ones can come, so this loop ends.
    while (evq_dispatch(take) != -1) {}
    // Strictly rising numbers prove both order and uniqueness; gaps are allowed and are covered by
    // the sum below.
    for (size_t i = 1; i < seen.size(); i++) ASSERT_LT(seen[i - 1], seen[i]) << i;
    EXPECT_EQ(int(seen.size()) + evq_dropped_total(), k_events);
    // Without this the sum would also hold if every event had been dropped.
    EXPECT_GT(seen.size(), 0u);
    evq_destroy();
}

}  // namespace
