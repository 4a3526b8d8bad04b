/*
 * Runs the page registry, the avatar image requests and the elapsed-time labels against a loaded
 * dialog plugin and its host. The fixture loads the plugin and opens the image queue for each
 * test, then undoes both. Its pages write each callback into one log that the tests compare as a
 * whole, so order counts as well as content. Blocking jobs keep the queue's worker busy, which
 * lets a test fix the job count before it asks for an image or unregisters a page.
 */
#include "core/page_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/dialog_plugin.h"
#include "core/elapsed_time.h"
#include "core/image_cache.h"
#include "core/image_queue_gate.h"
#include "core/image_requests.h"
#include "dialog_test_globals.h"
#include "platform/oru/oru_host.h"

namespace core {
namespace {

// Set to the running fixture's log_ in SetUp and back to null in TearDown. LoggingPage::Log writes
// through it without a check, so pages may be called only between those two points.
std::vector<std::string>* g_log = nullptr;

class LoggingPage : public TgoPageHandler {
  public:
    LoggingPage(const char* name, uint32_t hash) : name_(name), hash_(hash) {}
    void OnWakeUp() override { Log("wake-up"); }
    void OnShown() override { Log("shown"); }
    void OnActivated() override { Log("activated"); }
    void OnPageCreated(uintptr_t, OruPage*, uintptr_t, uintptr_t) override { Log("created"); }
    void GetPageName(OruIdParam& out) const override { out = OruIdParam(hash_); }

  private:
    void Log(const char* what) { g_log->push_back(name_ + " " + what); }
    std::string name_;
    uint32_t hash_;
};

// Holds the image queue's one worker until released (or cancelled).
class BlockingJob : public OruJob {
  public:
    // The job borrows the flag and does not own it, so the flag must outlive the job. The tests
    // pass the fixture's release_.
    explicit BlockingJob(std::atomic<bool>* release) : OruJob("BlockingJob"), release_(release) {}
    int32_t Run() override {
        while (!release_->load() && !IsCanceled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    // The count is static because the shared reference deletes the job, so a test cannot ask the
    // job itself afterwards.
    void Finish(int32_t) override { finished.fetch_add(1); }
    static std::atomic<int32_t> finished;

  private:
    std::atomic<bool>* release_;
};
std::atomic<int32_t> BlockingJob::finished{0};

// A failed ASSERT returns from this helper only, and the calling test goes on. The deleter
// receives a plain void pointer and must cast it back to BlockingJob before deleting.
void QueueBlocking(std::atomic<bool>* release) {
    BlockingJob* job = new BlockingJob(release);
    OruSharedRef<OruJob> ref =
        OruSharedRef<OruJob>::Make(job, [](void* j) { delete static_cast<BlockingJob*>(j); });
    ASSERT_EQ(EnqueueDialogImageJob(ref), kOruOk);
}

class PageRegistryTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(StartDialogTestGlobals(), 0); }
    void SetUp() override {
        g_log = &log_;
        ASSERT_EQ(OruHost_LoadPlugin(kDialogPluginName, QEL_RESOURCE_FILE), kOruOk);
        (void)OpenDialogImageQueue();
    }
    void TearDown() override {
        // Release comes before the queue is closed, so a job still polling in Run can end without
        // relying on a cancel.
        release_ = true;
        CloseDialogImageQueue();
        // All three pages are unregistered whatever the test registered, so this relies on
        // UnregisterPage accepting a page that is not in the registry.
        for (LoggingPage* page : {&a_, &b_, &c_}) {
            common::Result r;
            UnregisterPage(r, page);
        }
        GetImageCache()->Clear();
        (void)OruHost_UnloadPlugin(kDialogPluginName);
        // Cleared last, because the steps above may still call into the pages, which log through
        // this pointer.
        g_log = nullptr;
    }

    std::vector<std::string> log_;
    LoggingPage a_{"a", 0x4B62DE31u};
    LoggingPage b_{"b", 0x30642470u};
    LoggingPage c_{"c", 0x4B62DE31u};
    std::atomic<bool> release_{false};
};

TEST_F(PageRegistryTest, BroadcastsReachEveryPageOldestFirstAndSetTheFlags) {
    common::Result r;
    RegisterPage(r, &a_);
    RegisterPage(r, &b_);
    EXPECT_EQ(GetRegisteredPageCount(), 2);
    NotifyPagesShown();
    EXPECT_TRUE(IsPageShown());
    NotifyPagesWakeUp(r);
    EXPECT_FALSE(IsPageShown());
    NotifyPagesActivated();
    EXPECT_TRUE(IsPageActive());
    SetPageActive(false);
    EXPECT_FALSE(IsPageActive());
    EXPECT_EQ(log_, (std::vector<std::string>{"a shown", "b shown", "a wake-up", "b wake-up", "a activated",
                                              "b activated"}));
    // The wake-up already cleared the shown flag, so it is raised again here. Otherwise the check
    // after the reset would pass even if the reset did nothing.
    NotifyPagesShown();
    ResetPageRegistry(r);
    EXPECT_FALSE(IsPageShown());
}

TEST_F(PageRegistryTest, PagesMakeTheirFrameworkPageAndHearItsCreation) {
    common::Result r;
    RegisterPage(r, &a_);
    const std::vector<OruPage*> pages = OruHost_GetPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->GetPageId().GetHash(), 0x4B62DE31u);
    // The framework builds the tree on a later frame, then calls back.
    ASSERT_EQ(OruHost_RunUntilIdle(), kOruOk);
    EXPECT_EQ(log_, std::vector<std::string>{"a created"});

    // Unregistering takes the first page of that hash and closes its
    // framework page.
    RegisterPage(r, &b_);
    UnregisterPage(r, &a_);
    EXPECT_EQ(GetRegisteredPageCount(), 1);
    EXPECT_EQ(OruHost_GetPages().size(), 1u);
    EXPECT_EQ(OruHost_GetPages()[0]->GetPageId().GetHash(), 0x30642470u);
}

TEST_F(PageRegistryTest, AvatarRequestsAreDroppedBeyondTheQueueLimitAndWhenPending) {
    // One job holds the worker; the others wait behind it.
    for (int i = 0; i < 8; ++i) {
        QueueBlocking(&release_);
    }
    EXPECT_EQ(GetDialogImageJobCount(), 8);
    // A null result means queued, already pending or dropped alike. Only the pending and job
    // counts tell these apart: alice moves them to 1 and 9, while bob leaves both unchanged.
    EXPECT_EQ(RequestAvatarImage(&a_, "alice"), nullptr);
    EXPECT_EQ(GetPendingAvatarCount(), 1);  // 8 waiting: queued
    EXPECT_EQ(RequestAvatarImage(&a_, "alice"), nullptr);
    EXPECT_EQ(GetPendingAvatarCount(), 1);  // the same id is pending
    EXPECT_EQ(GetDialogImageJobCount(), 9);
    EXPECT_EQ(RequestAvatarImage(&a_, "bob"), nullptr);
    EXPECT_EQ(GetPendingAvatarCount(), 1);  // 9 waiting: dropped
    EXPECT_EQ(GetDialogImageJobCount(), 9);

    // A cached id is answered at once and queues nothing.
    GetImageCache()->Add(new TgoImageCacheEntry(OruString("carol"), nullptr, 0x11223344u, nullptr));
    // At 9 jobs bob was dropped, yet carol is answered, so a cached entry is found regardless of
    // the queue limit.
    TgoImageCacheEntry* entry = RequestAvatarImage(&a_, "carol");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetColor(), 0x11223344u);
    EXPECT_EQ(GetDialogImageJobCount(), 9);
}

TEST_F(PageRegistryTest, UnregisteringAPageCancelsEveryImageJob) {
    common::Result r;
    RegisterPage(r, &a_);
    RegisterPage(r, &b_);
    // Jobs from earlier tests may have raised the static count.
    BlockingJob::finished = 0;
    for (int i = 0; i < 3; ++i) {
        QueueBlocking(&release_);
    }
    // release_ stays false here, so the jobs can end only by being cancelled, although they belong
    // to no page and a_ is still registered.
    UnregisterPage(r, &b_);
    // The jobs end on another thread, so the test polls. The deadline turns a job that never ends
    // into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (GetDialogImageJobCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(GetDialogImageJobCount(), 0);
    EXPECT_EQ(BlockingJob::finished.load(), 3);
}

// Units are cut down, not rounded: 11:58:01 is 119 seconds before noon and still "Just now", and
// 10:01 is 119 minutes before and still "1 hour ago". At exactly 24 hours the label turns into a
// date, which gains the year when the years differ. A time after the reference also gets a date,
// even by one second.
TEST_F(PageRegistryTest, ElapsedTimeLabels) {
    const common::DateTimeValue later(2026, 12, 24, 12, 0, 0, 0);
    struct Case {
        common::DateTimeValue earlier;
        std::u16string label;
    } cases[] = {
        {common::DateTimeValue(2026, 12, 24, 11, 58, 1, 0), u"Just now"},
        {common::DateTimeValue(2026, 12, 24, 11, 58, 0, 0), u"2 minutes ago"},
        {common::DateTimeValue(2026, 12, 24, 11, 1, 0, 0), u"59 minutes ago"},
        {common::DateTimeValue(2026, 12, 24, 10, 1, 0, 0), u"1 hour ago"},
        {common::DateTimeValue(2026, 12, 24, 10, 0, 0, 0), u"2 hours ago"},
        {common::DateTimeValue(2026, 12, 23, 12, 1, 0, 0), u"23 hours ago"},
        {common::DateTimeValue(2026, 12, 23, 12, 0, 0, 0), u"12/23 12:00:00"},
        {common::DateTimeValue(2025, 12, 31, 23, 59, 58, 0), u"12/31/25 23:59:58"},
        {common::DateTimeValue(2026, 12, 24, 12, 0, 1, 0), u"12/24 12:00:01"},  // after the later one
    };
    for (const Case& c : cases) {
        OruWString label;
        FormatElapsedTime(label, 0, later, c.earlier);
        EXPECT_EQ(std::u16string(label.GetText()), c.label);
    }
}

}  // namespace
}  // namespace core
