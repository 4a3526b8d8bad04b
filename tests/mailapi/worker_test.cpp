/*
 * Checks the request workers and, at the end, the handle table. A test installs its own handlers
 * for some opcodes, posts requests or calls synchronously, and reads what the handlers left in the
 * globals below. A latch holds a handler inside its worker where a test needs a fixed order.
 * Globals have to start before the workers; at the end the latch opens first, then the workers are
 * destroyed, and the exit handlers run last.
 */
#include "mailapi/worker.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/dispatcher.h"
#include "mailapi/handle_table.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/request.h"
#include "mailapi/session.h"
#include "mailapi/string_mode.h"

#include "platform/oru/oru.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace mailapi {
namespace {

// Opcodes that name no operation, for the test handlers.
constexpr uint32_t kOpA = 2;
constexpr uint32_t kOpB = 3;
constexpr uint32_t kOpC = 4;

// A latch the handlers wait on, so that tests order the workers without
// sleeping.
struct Latch {
    std::mutex mutex;
    std::condition_variable cond;
    bool open = false;
    bool entered = false;

    // Reports that the handler is running, then holds its worker until Open. The predicate lets it
    // pass at once if Open came first, and the ten seconds keep a failed test from hanging.
    void Enter() {
        std::unique_lock<std::mutex> hold(mutex);
        entered = true;
        cond.notify_all();
        cond.wait_for(hold, std::chrono::seconds(10), [this] { return open; });
    }
    // Returns once a handler is inside Enter, that is, once its worker is really occupied and not
    // merely has a request queued.
    void WaitEntered() {
        std::unique_lock<std::mutex> hold(mutex);
        cond.wait_for(hold, std::chrono::seconds(10), [this] { return entered; });
    }
    void Open() {
        std::lock_guard<std::mutex> hold(mutex);
        open = true;
        cond.notify_all();
    }
};

// Handlers are plain functions without access to the fixture, so the current test's latch reaches
// them through this pointer.
Latch* g_latch = nullptr;
std::mutex g_seenLock;
std::vector<uintptr_t> g_seen;
// Atomic, since handlers on different workers may count while the test thread reads.
std::atomic<int> g_runs{0};

int32_t RecordHandler(MailApiRequest& request) {
    std::lock_guard<std::mutex> hold(g_seenLock);
    g_seen.push_back(request.args[0]);
    return 0;
}

int32_t BlockingHandler(MailApiRequest&) {
    // Counted before the wait, so a handler that is still held is already in the number.
    ++g_runs;
    g_latch->Enter();
    return 0;
}

int32_t DoublingHandler(MailApiRequest& request) {
    ++g_runs;
    return static_cast<int32_t>(request.args[0] * 2);
}

class WorkerTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(StartMailApiGlobals(), 0);
        ASSERT_EQ(CreateWorkers(), 0);
        // Cleared without the lock: no request has been posted yet, so no handler can be writing.
        g_seen.clear();
        g_runs = 0;
        g_latch = &latch_;
    }
    void TearDown() override {
        // Must come before the destroy: a handler still in Enter would keep its worker occupied
        // for up to ten seconds, and it uses this fixture's latch.
        latch_.Open();
        DestroyWorkers();
        // Handlers are registered globally, so the test ones are taken out here, or they would
        // still be in place for the next test.
        for (uint32_t op : {kOpA, kOpB, kOpC, uint32_t{MAILAPI_OP_GET_MESSAGE_INFO},
                            uint32_t{MAILAPI_OP_GET_NEW_MESSAGES_BY_UID}}) {
            SetRequestHandlerForTesting(op, nullptr);
        }
        (void)SetStringModes(MAILAPI_STRING_MODE_UTF16);
        Oru_RunExitHandlers();
    }

    // Posts a request with a single argument word. Once posted the request belongs to the library,
    // so it is neither used nor deleted here.
    static uint32_t Post(uint32_t worker, uint32_t opcode, uintptr_t word) {
        auto* request = new MailApiRequest(opcode);
        request->args[0] = word;
        return PostRequest(worker, request);
    }

    Latch latch_;
};

TEST_F(WorkerTest, RequestIdsSkipZeroWhenTheCounterWraps) {
    SetRequestHandlerForTesting(kOpA, &RecordHandler);
    // The next id is 0xFFFFFFFF. The one after would be 0, which callers read as a failed post, so
    // it is skipped and 1 follows. The three posts go to different workers, which shows that they
    // share one counter.
    SetLastRequestIdForTesting(0xFFFFFFFEu);
    EXPECT_EQ(Post(kWorkerReceive, kOpA, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Post(kWorkerSend, kOpA, 0), 1u);
    EXPECT_EQ(Post(kWorkerSearch, kOpA, 0), 2u);
}

TEST_F(WorkerTest, OneWorkerRunsItsRequestsInPostingOrder) {
    SetRequestHandlerForTesting(kOpA, &RecordHandler);
    constexpr uintptr_t kCount = 200;
    for (uintptr_t k = 0; k < kCount; ++k) {
        ASSERT_NE(Post(kWorkerReceive, kOpA, k), 0u);
    }
    auto* last = new MailApiRequest(kOpB);
    SetRequestHandlerForTesting(kOpB, &DoublingHandler);
    // This call queues behind the 200 posts on the same worker, so its return means that all of
    // them have run. Its argument was left at 0, hence the doubled result 0.
    EXPECT_EQ(CallSynchronously(kWorkerReceive, last), 0);
    std::lock_guard<std::mutex> hold(g_seenLock);
    ASSERT_EQ(g_seen.size(), kCount);
    for (uintptr_t k = 0; k < kCount; ++k) {
        EXPECT_EQ(g_seen[k], k);
    }
}

TEST_F(WorkerTest, TheWorkersRunBesideEachOther) {
    SetRequestHandlerForTesting(kOpA, &BlockingHandler);
    SetRequestHandlerForTesting(kOpB, &DoublingHandler);
    ASSERT_NE(Post(kWorkerReceive, kOpA, 0), 0u);
    // Without this wait Search could answer before Receive had begun, and the test would prove
    // nothing about running side by side.
    latch_.WaitEntered();
    auto* request = new MailApiRequest(kOpB);
    request->args[0] = 21;
    // Search answers while Receive is still held.
    EXPECT_EQ(CallSynchronously(kWorkerSearch, request), 42);
    // Has to be asked before the latch opens, while the handler surely still holds the worker.
    EXPECT_TRUE(IsWorkerBusy(kWorkerReceive));
    latch_.Open();
}

TEST_F(WorkerTest, ASynchronousCallReturnsItsHandlersResult) {
    SetRequestHandlerForTesting(kOpB, &DoublingHandler);
    for (uintptr_t value : {0u, 1u, 1000u}) {
        auto* request = new MailApiRequest(kOpB);
        request->args[0] = value;
        EXPECT_EQ(CallSynchronously(kWorkerSearch, request), static_cast<int32_t>(value * 2));
    }
    // Each of the three calls ran its handler exactly once.
    EXPECT_EQ(g_runs.load(), 3);
}

// Makes a synchronous call from inside a handler, on the worker named in the argument, and hands
// its result out as its own, so the outer caller sees the inner code.
int32_t NestedSyncHandler(MailApiRequest& request) {
    auto* inner = new MailApiRequest(MAILAPI_OP_GET_MESSAGE_INFO);
    return CallSynchronously(static_cast<uint32_t>(request.args[0]), inner);
}

// A synchronous operation on a worker would wait for itself (or for a worker
// that waits for it): it fails at once instead.
TEST_F(WorkerTest, ASynchronousCallOnAWorkerFailsAtOnce) {
    SetRequestHandlerForTesting(kOpA, &NestedSyncHandler);
    SetRequestHandlerForTesting(MAILAPI_OP_GET_MESSAGE_INFO, &DoublingHandler);
    // Receive would wait for itself. Search is idle and could answer, yet the call fails too: what
    // counts is that the caller is a worker, not which worker it asks.
    for (uint32_t target : {kWorkerReceive, kWorkerSearch}) {
        auto* request = new MailApiRequest(kOpA);
        request->args[0] = target;
        EXPECT_EQ(CallSynchronously(kWorkerReceive, request), MAILAPI_ERROR_GENERAL);
    }
    // The inner request must not run at all, not even after the failed call.
    EXPECT_EQ(g_runs.load(), 0);
}

// Stop drops what is still queued: a synchronous caller waiting behind the
// running request gets its not-run result and its handler never runs.
TEST_F(WorkerTest, ASynchronousRequestDroppedByDestroyGetsItsNotRunResult) {
    SetRequestHandlerForTesting(kOpA, &BlockingHandler);
    SetRequestHandlerForTesting(MAILAPI_OP_GET_MESSAGE_INFO, &DoublingHandler);
    SetRequestHandlerForTesting(MAILAPI_OP_GET_MESSAGES_INFO_COUNT, &DoublingHandler);
    ASSERT_NE(Post(kWorkerSearch, kOpA, 0), 0u);
    // The worker must be inside the blocking handler first, so that the two calls below can only
    // queue behind it.
    latch_.WaitEntered();
    // Runs on a thread of its own that is no worker, since the synchronous call blocks until the
    // destroy. With 5 as argument a handler that did run would return 10, which neither expected
    // result matches.
    auto info = std::async(std::launch::async, [] {
        auto* request = new MailApiRequest(MAILAPI_OP_GET_MESSAGE_INFO);
        request->args[0] = 5;
        return CallSynchronously(kWorkerSearch, request);
    });
    auto count = std::async(std::launch::async, [] {
        auto* request = new MailApiRequest(MAILAPI_OP_GET_MESSAGES_INFO_COUNT);
        request->args[0] = 5;
        return CallSynchronously(kWorkerSearch, request);
    });
    // Both are queued behind the blocked request before the destroy begins.
    for (int k = 0; k < 1000; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Goes on for at least 52 rounds of a millisecond, k from 0 to 51, and checks that neither
        // caller has come back.
        if (info.wait_for(std::chrono::seconds(0)) == std::future_status::timeout &&
            count.wait_for(std::chrono::seconds(0)) == std::future_status::timeout && k > 50) {
            break;
        }
    }
    // Needs its own thread, because the running handler can end only when the latch opens further
    // down.
    auto destroy = std::async(std::launch::async, [] { DestroyWorkers(); });
    // Gives the destroy time to begin. If the latch opened first, the worker could go on to the
    // queued requests and run them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    latch_.Open();
    destroy.get();
    // The not-run result depends on the opcode: the general error for the message info, 0 for the
    // count.
    EXPECT_EQ(info.get(), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(count.get(), 0);
    // Only the blocking handler was counted.
    EXPECT_EQ(g_runs.load(), 1);
    // TearDown does not reset this opcode, so it is done here.
    SetRequestHandlerForTesting(MAILAPI_OP_GET_MESSAGES_INFO_COUNT, nullptr);
}

std::atomic<bool> g_cancelSeen{false};
std::atomic<bool> g_getNewSeen{false};

// Records what the dispatcher has prepared by the time a handler starts.
int32_t ObservingHandler(MailApiRequest&) {
    g_cancelSeen = GetCancelByte(kWorkerReceive);
    g_getNewSeen = IsGetNewRunning();
    return 0;
}

TEST_F(WorkerTest, DispatchDropsAnEarlierCancelAndMarksGetNew) {
    SetRequestHandlerForTesting(MAILAPI_OP_GET_NEW_MESSAGES_BY_UID, &ObservingHandler);
    // Set before the request is posted. The dispatch clears it, so a cancel meant for earlier work
    // does not stop this one.
    SetCancelByte(kWorkerReceive);
    auto* request = new MailApiRequest(MAILAPI_OP_GET_NEW_MESSAGES_BY_UID);
    request->waiterMutex = nullptr;
    EXPECT_EQ(CallSynchronously(kWorkerReceive, request), 0);
    EXPECT_FALSE(g_cancelSeen.load());
    EXPECT_TRUE(g_getNewSeen.load());
    // The mark must be gone by the time the synchronous caller is woken, as nothing waits in
    // between.
    EXPECT_FALSE(IsGetNewRunning());
}

struct CopySeen {
    std::vector<uint8_t> text;
    std::vector<uint8_t> narrow;
    std::vector<uint8_t> block;
    // Starts as 1, so that a 0 afterwards must have come from the handler.
    uintptr_t nullWord = 1;
};
CopySeen g_copies;

// Takes the bytes while the handler runs, since the argument copies are freed after it. Word 4
// carries the size of the text in word 0, whose bytes alone do not tell how wide its units are.
int32_t CopyHandler(MailApiRequest& request) {
    auto bytes = [](uintptr_t word, size_t size) {
        const auto* p = reinterpret_cast<const uint8_t*>(word);
        return std::vector<uint8_t>(p, p + size);
    };
    g_copies.text = bytes(request.args[0], static_cast<size_t>(request.args[4]));
    g_copies.narrow = bytes(request.args[1], 4);
    g_copies.block = bytes(request.args[2], 2 * sizeof(MailListCondition));
    g_copies.nullWord = request.args[3];
    return 0;
}

// Texts are copied in the argument-copy mode (UTF-16 in mode 0, 8-bit in
// the others), narrow ones always as 8-bit; arrays as their elements.
TEST_F(WorkerTest, ArgumentsAreCopiedInTheStringModeAndFreedAfterTheHandler) {
    SetRequestHandlerForTesting(kOpB, &CopyHandler);
    const char16_t wide[] = u"ab";
    const char narrow[] = "xyz";
    MailListCondition conditions[2] = {};
    // Only the second element is filled, so a copy of just the first would show in the compare.
    conditions[1].field = 5;
    std::strcpy(conditions[1].value, "1");
    const struct {
        int32_t mode;
        const void* text;
        std::vector<uint8_t> expected;
    } cases[] = {
        {MAILAPI_STRING_MODE_UTF16, wide, {'a', 0, 'b', 0, 0, 0}},
        {MAILAPI_STRING_MODE_UTF8, "ab", {'a', 'b', 0}},
    };
    for (const auto& c : cases) {
        // Must be set before the texts are copied: "ab" takes six bytes with its terminator in
        // UTF-16, but three in UTF-8.
        ASSERT_EQ(SetStringModes(c.mode), 0);
        auto* request = new MailApiRequest(kOpB);
        ASSERT_TRUE(CopyTextArgument(request, 0, c.text, false));
        ASSERT_TRUE(CopyTextArgument(request, 1, narrow, true));
        ASSERT_TRUE(CopyBlockArgument(request, 2, conditions, 2, sizeof(MailListCondition)));
        ASSERT_TRUE(CopyTextArgument(request, 3, nullptr, false));
        request->args[4] = c.expected.size();
        // The word must point to a copy, as the caller's text may be gone when the worker gets to
        // the request.
        EXPECT_NE(request->args[0], reinterpret_cast<uintptr_t>(c.text));
        EXPECT_EQ(CallSynchronously(kWorkerReceive, request), 0);
        EXPECT_EQ(g_copies.text, c.expected);
        EXPECT_EQ(g_copies.narrow, (std::vector<uint8_t>{'x', 'y', 'z', 0}));
        ASSERT_EQ(g_copies.block.size(), 2 * sizeof(MailListCondition));
        EXPECT_EQ(std::memcmp(g_copies.block.data(), conditions, sizeof conditions), 0);
        // A null text is accepted and reaches the handler as a zero word, not as an empty copy.
        EXPECT_EQ(g_copies.nullWord, 0u);
    }
}

TEST_F(WorkerTest, PostsToAMissingWorkerAnswerZero) {
    SetRequestHandlerForTesting(kOpA, &RecordHandler);
    // TearDown destroys once more, so a destroy without workers has to be harmless.
    DestroyWorkers();
    EXPECT_EQ(Post(kWorkerReceive, kOpA, 1), 0u);
    // 7 names no worker at all and is answered like a worker that is gone.
    EXPECT_EQ(Post(7, kOpA, 1), 0u);
    auto* request = new MailApiRequest(MAILAPI_OP_GET_MESSAGE_INFO);
    // A synchronous call has no id to return, so the missing worker shows as the not-run result of
    // its opcode.
    EXPECT_EQ(CallSynchronously(kWorkerSearch, request), MAILAPI_ERROR_GENERAL);
    EXPECT_FALSE(IsWorkerBusy(kWorkerSearch));
}

TEST(HandleTableTest, IdsNameRecordsWhoseMagicIsRight) {
    ASSERT_EQ(StartMailApiGlobals(), 0);
    // The table knows nothing of a record but the magic at its start, so this small type can stand
    // in for real ones.
    struct Record {
        uint32_t magic;
        uint32_t payload;
    };
    Record a{MAILAPI_MAGIC_MESSAGE, 1};
    Record b{MAILAPI_MAGIC_BUILDER, 2};
    const MailApiHandle ha = RegisterHandle(&a);
    const MailApiHandle hb = RegisterHandle(&b);
    // Lower ids are kept for built-in records such as the built-in session.
    EXPECT_GE(ha, kFirstCallerHandle);
    EXPECT_NE(ha, hb);
    // Registering a known record again returns its id and takes no second slot.
    EXPECT_EQ(RegisterHandle(&a), ha);
    EXPECT_EQ(FindHandleRecord(ha, MAILAPI_MAGIC_MESSAGE), &a);
    EXPECT_EQ(FindHandleRecord(ha, MAILAPI_MAGIC_BUILDER), nullptr);
    // The magic is read anew at each lookup, so clearing it is enough to make the id invalid while
    // the record is still registered.
    a.magic = 0;
    EXPECT_EQ(FindHandleRecord(ha, MAILAPI_MAGIC_MESSAGE), nullptr);
    EXPECT_EQ(FindHandleRecord(0, MAILAPI_MAGIC_MESSAGE), nullptr);
    EXPECT_EQ(FindHandleRecord(-1, MAILAPI_MAGIC_MESSAGE), nullptr);
    // Ids are indexes into the table, so its size is the first one beyond the end.
    EXPECT_EQ(FindHandleRecord(kHandleTableSize, MAILAPI_MAGIC_MESSAGE), nullptr);
    // The built-in session is there but closed: found, yet not valid.
    MailApiGlobals().mainSession.magic = MAILAPI_MAGIC_SESSION;
    EXPECT_NE(FindSession(kBuiltInSessionHandle), nullptr);
    EXPECT_EQ(ValidSession(kBuiltInSessionHandle), nullptr);
    // A full table hands out no id.
    std::vector<Record> many(kHandleTableSize);
    MailApiHandle last = 0;
    // There are as many records as slots, but a, b and the built-in session already hold some, so
    // the table is full before the last record and answers 0.
    for (Record& record : many) {
        last = RegisterHandle(&record);
    }
    EXPECT_EQ(last, 0);
    Oru_RunExitHandlers();
}

}  // namespace
}  // namespace mailapi
