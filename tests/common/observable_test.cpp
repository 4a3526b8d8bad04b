/*
 * Checks both ways of telling observers about an event. Notify calls the registered observers
 * directly, in the order they were added, and refuses to be entered again from within a
 * notification. PostDeferred instead clones the event and has it delivered later on the UI thread,
 * so the sender may change or destroy its own event at once. The deferred tests let the UI thread
 * run until idle before they read what an observer recorded.
 */
#include "common/observable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "allocation_fault.h"
#include "common/destination.h"
#include "common/notification.h"

namespace common {
namespace {

// Records who was notified with which code, in order.
struct Log {
    // One list shared by several recorders, so that the order between observers is kept as well as
    // the order within each.
    std::vector<std::string> entries;
};

// Holds the log by reference, so the log must be declared before the recorder and outlive it.
class Recorder : public ObserverInterface {
  public:
    Recorder(Log& log, const char* name) : log_(log), name_(name) {}
    void OnNotify(const Value& event) override {
        // Unchecked cast: the tests must notify a Recorder with a Notification or a type derived
        // from it.
        const auto& n = static_cast<const Notification&>(event);
        log_.entries.push_back(name_ + ":" + std::to_string(n.GetCode()));
    }

  private:
    Log& log_;
    std::string name_;
};

TEST(ObservableTest, AddRemoveAndNotifyOrder) {
    Log log;
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    TgoObservable observable;
    EXPECT_EQ(observable.GetObservers().Capacity(), 16);

    // Notifying without observers is allowed and does nothing.
    observable.Notify(Notification(1, 0, 0));
    EXPECT_TRUE(log.entries.empty());

    observable.AddObserver(&a);
    observable.AddObserver(&b);
    observable.AddObserver(&a);  // no duplicate check
    observable.AddObserver(&c);
    observable.Notify(Notification(2, 0, 0));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"a:2", "b:2", "a:2", "c:2"}));

    log.entries.clear();
    observable.RemoveObserver(&a);  // every entry of a, in one pass
    Recorder never(log, "never");
    // Removing an observer that was never added leaves the others in place.
    observable.RemoveObserver(&never);
    observable.Notify(Notification(3, 0, 0));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"b:3", "c:3"}));
    EXPECT_EQ(observable.GetObservers().Count(), 2);
}

TEST(ObservableTest, SeventeenthObserverGrowsTheListByTen) {
    Log log;
    Recorder r(log, "r");
    TgoObservable observable("TgoMailerJobInterface");
    // The same recorder can fill all 16 places because additions are not checked for duplicates.
    for (int i = 0; i < 16; ++i) {
        observable.AddObserver(&r);
    }
    EXPECT_EQ(observable.GetObservers().Capacity(), 16);
    observable.AddObserver(&r);
    // 16 places plus a step of 10 make 26; the list does not double.
    EXPECT_EQ(observable.GetObservers().Capacity(), 26);
}

// An observer that notifies the same observable from inside OnNotify is
// refused instead of deadlocking or walking a changing list.
class Reentrant : public ObserverInterface {
  public:
    explicit Reentrant(TgoObservable& o) : observable_(o) {}
    void OnNotify(const Value&) override {
        ++calls;
        // Both calls come while the outer Notify is still running. If the addition got through,
        // the list would hold two entries; if the notification did, calls would go past 1.
        observable_.AddObserver(this);
        observable_.Notify(Notification(9, 0, 0));
    }
    int calls = 0;

  private:
    TgoObservable& observable_;
};

TEST(ObservableTest, ReentryIsRefused) {
    TgoObservable observable;
    Reentrant r(observable);
    observable.AddObserver(&r);
    observable.Notify(Notification(1, 0, 0));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(observable.GetObservers().Count(), 1);
}

// Records what reaches it on the UI thread.
class UiObserver : public Observer {
  public:
    void OnNotify(const Value& event) override {
        onUiThread = OruUiThread_IsCurrent();
        // The cast holds for PayloadNotification<Destination> alone. NoRecordNoPost posts a plain
        // Notification and relies on its never being delivered.
        const auto& n = static_cast<const PayloadNotification<Destination>&>(event);
        codes.push_back(n.GetCode());
        kinds.push_back(n.GetPayloadKind());
        ids.push_back(n.GetPayloadPointer()->GetOnlineId().GetText());
        // The address is kept for comparison and must not be followed later, since the test does
        // not own the delivered event.
        seen.push_back(&event);
    }
    std::vector<uint32_t> codes;
    std::vector<int32_t> kinds;
    std::vector<std::string> ids;
    std::vector<const Value*> seen;
    bool onUiThread = false;
};

// Gives each test a UI thread of its own, started before the body and stopped after it. An
// observer local to the test body is gone by the time of the stop, so each test drains the
// deliveries before it ends.
class DeferredTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(OruUiThread_Start(), kOruOk); }
    void TearDown() override { EXPECT_EQ(OruUiThread_Stop(), kOruOk); }
};

TEST_F(DeferredTest, DeliversItsOwnCloneOnTheUiThread) {
    UiObserver observer;
    PayloadNotification<Destination> event(0x201e, -1, -1);
    event.SetPayload(Destination("friend01", ""));
    ASSERT_EQ(Observer::PostDeferred(&observer, event).GetCode(), 0);
    // The sender changes its own event after posting.
    event.SetCode(0x2003);
    // The payload has to be cloned along with the code: a clone that shared it would deliver
    // "changed" twice.
    event.GetPayloadPointer()->SetOnlineId("changed");
    ASSERT_EQ(Observer::PostDeferred(&observer, event).GetCode(), 0);

    ASSERT_EQ(OruUiThread_RunUntilIdle(5000000), kOruOk);
    EXPECT_TRUE(observer.onUiThread);
    EXPECT_EQ(observer.codes, (std::vector<uint32_t>{0x201e, 0x2003}));
    EXPECT_EQ(observer.ids, (std::vector<std::string>{"friend01", "changed"}));
    EXPECT_EQ(observer.kinds, (std::vector<int32_t>{kPayloadDestination, kPayloadDestination}));
    ASSERT_EQ(observer.seen.size(), 2u);
    // The sender's event is still alive here, so a different address proves that another object
    // was delivered.
    EXPECT_NE(observer.seen[0], static_cast<const Value*>(&event));
}

// Deliveries posted from several worker threads all arrive, each once, and
// CancelDeferred returns only when none posted before it is still waiting.
TEST_F(DeferredTest, PostsFromWorkersAndCancel) {
    UiObserver observer;
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The code packs worker and position: t = 3, i = 49 gives 349, and 349 / 100 finds
                // worker 3 again. This works while each worker posts no more than 100.
                PayloadNotification<Destination> event(static_cast<uint32_t>(t * 100 + i), 0, 0);
                event.SetPayload(Destination("worker", ""));
                if (Observer::PostDeferred(&observer, event).GetCode() != 0) {
                    // Failures are counted and checked on the test's own thread after the workers
                    // have ended.
                    ++failures;
                }
            }
        });
    }
    // Joining first ensures that all the posts come before CancelDeferred, which vouches only for
    // what was posted earlier.
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(Observer::CancelDeferred(5000000).GetCode(), 0);
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(OruUiThread_RunUntilIdle(5000000), kOruOk);
    // Four workers with 50 posts each make 200, so despite its name CancelDeferred has dropped
    // none of them.
    EXPECT_EQ(observer.codes.size(), 200u);
    // Per producer, the order of posting holds.
    for (int t = 0; t < 4; ++t) {
        // Starts below zero because the first code of worker 0 is 0 and must pass the strict
        // comparison.
        int last = -1;
        for (uint32_t code : observer.codes) {
            if (static_cast<int>(code) / 100 == t) {
                EXPECT_GT(static_cast<int>(code), last);
                last = static_cast<int>(code);
            }
        }
    }
}

TEST_F(DeferredTest, NoRecordNoPost) {
    UiObserver observer;
    const Notification event(0x1001, 0, 0);
    {
        // The event is built before the guard, so what fails is an allocation made by PostDeferred
        // itself, and the error has to come back to the caller.
        testing_support::ScopedAllocationFailure fail;
        EXPECT_EQ(Observer::PostDeferred(&observer, event).GetCode(), kOruErrorNoMemory);
    }
    ASSERT_EQ(OruUiThread_RunUntilIdle(5000000), kOruOk);
    EXPECT_TRUE(observer.codes.empty());
}

}  // namespace
}  // namespace common
