// The destination check job: what it leaves in the list, the identity table
// and the last error, against the network platform stand-in and against
// scripted identity services, and its cancellation from another thread.
// (The edge cases of single runs are golden pagetool runs in data/.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "common/shared_ref.h"
#include "core/hx_lookup_client.h"
#include "core/image_job_queue.h"
#include "pages/hx_check_services.h"
#include "pages/job_hx_check.h"
#include "pages/own_identity.h"
#include "platform/testing/hx_seam.h"
#include "tools/pagetool/scripted_hx_services.h"

namespace pagestest {
namespace {

using Job = OruSharedRef<core::TgoHxCheckJobInterface>;

// An empty label asks for a look-up; a destination that already has a label is left as it is.
struct Dest {
    const char* onlineId;
    const char* label;
};

common::DestinationList ListOf(const std::vector<Dest>& destinations) {
    common::DestinationList list;
    for (const Dest& d : destinations) {
        list.GetVector().PushBack(common::Destination(OruString(d.onlineId), OruString(d.label)));
    }
    return list;
}

// The image queue's shape: one worker, jobs one after another.
class CheckQueue {
  public:
    // With a single worker, a job queued first has to finish before the next one starts, which is
    // what makes beforeRun a dependable gate.
    CheckQueue() : queue_(core::kImageJobQueueName, Option()) {}

    // Queues a check over `list` as the GUI owner does; `beforeRun` runs on
    // the worker ahead of it (null: nothing).
    Job Queue(const common::DestinationList& list, void (*beforeRun)(void*) = nullptr,
              void* argument = nullptr) {
        if (beforeRun != nullptr) {
            // The hold job occupies the only worker until f returns, so the check queued behind it
            // cannot begin. The shared reference deletes it through its own type, as the deleter
            // receives only a void pointer.
            struct Hold : OruJob {
                Hold(void (*f)(void*), void* a) : OruJob("hold"), f(f), a(a) {}
                int32_t Run() override {
                    f(a);
                    return 0;
                }
                void (*f)(void*);
                void* a;
            };
            auto* hold = new Hold(beforeRun, argument);
            const OruSharedRef<OruJob> ref =
                OruSharedRef<OruJob>::Make(hold, [](void* h) { delete static_cast<Hold*>(h); });
            EXPECT_EQ(queue_.Enqueue(&ref), kOruOk);
        }
        Job job =
            common::MakeSharedRef<core::TgoHxCheckJobInterface>(new pages::QelTgoJobHxCheck(list));
        EXPECT_TRUE(job);
        // The callback and the self reference are both set before the enqueue, because the worker
        // may start the job at once. The callback counts into finished_, which is atomic as the
        // worker writes it while the test thread may read it.
        job->SetFinishCallback(
            [](int32_t, const Job& self, void* count) {
                EXPECT_TRUE(self);
                static_cast<std::atomic<int32_t>*>(count)->fetch_add(1);
            },
            &finished_);
        job->SetSelfReference(job);
        const OruSharedRef<OruJob> queued(job);
        EXPECT_EQ(queue_.Enqueue(&queued), kOruOk);
        return job;
    }
    // Call this before reading a job's list, identity table or last error, since the worker may
    // still be writing them.
    void Wait() { ASSERT_EQ(queue_.WaitAll(10'000'000), kOruOk); }
    int32_t Finished() const { return finished_.load(); }

  private:
    static const OruJobQueueOption* Option() {
        // The option is static so that the pointer handed to the queue's constructor stays valid
        // after this function returns.
        static OruJobQueueOption option;
        option.workerCount = 1;
        return &option;
    }
    OruJobQueue queue_;
    std::atomic<int32_t> finished_{0};
};

// The length is bounded by the field, because a 16-character id leaves no room for a terminator.
std::string SlotId(const Job& job, int32_t slot) {
    const HxId& id = job->GetIdentityTable().records[slot];
    return std::string(id.onlineId.data, strnlen(id.onlineId.data, sizeof id.onlineId.data));
}

void WriteDirectory(const std::string& extra) {
    // QEL_ROOT must be set, as a std::string cannot be built from a null pointer. The mkdir result
    // is ignored because the directory may exist from an earlier test, and opening the stream
    // truncates the file, so each call replaces the previous directory completely.
    const std::string root = std::getenv("QEL_ROOT");
    mkdir((root + "/hx").c_str(), 0755);
    std::ofstream out(root + "/hx/directory");
    out << "domain\texample.org\nself\tme\nuser\tme\t100\nuser\talice\t1\nuser\tcarol\t3\n"
        << extra;
}

TEST(HxCheckJobTest, ThePlatformsLookUpResolvesMarksAndLeavesNothingOpen) {
    WriteDirectory("user\tbusy\t5\tlookup=0x80550799\n");
    CheckQueue queue;
    // The four entries take four paths: alice is found, nobody is not in the directory, carol has
    // a label already, and busy is listed but its look-up fails with the code given above. Kind 0
    // is a usable destination and kind 1 a marked one.
    Job job = queue.Queue(
        ListOf({{"alice", ""}, {"nobody", ""}, {"carol", "c@elsewhere"}, {"busy", ""}}));
    queue.Wait();
    ASSERT_EQ(queue.Finished(), 1);
    const common::Vector<common::Destination>& out = job->GetDestinations().GetVector();
    EXPECT_EQ(out[0].GetKind(), 0);
    EXPECT_STREQ(out[0].GetLabel().GetText(), "alice@example.org");
    EXPECT_EQ(out[1].GetKind(), 1);
    EXPECT_STREQ(out[1].GetLabel().GetText(), "");
    EXPECT_EQ(out[2].GetKind(), 0);
    EXPECT_STREQ(out[2].GetLabel().GetText(), "c@elsewhere");
    EXPECT_EQ(out[3].GetKind(), 1);
    EXPECT_EQ(job->GetLastError(), static_cast<int32_t>(0x80550799u)) << "the last failure's code";
    EXPECT_EQ(SlotId(job, 0), "alice");
    // Slots follow list positions, and only a look-up fills one. Slot 2 therefore stays empty
    // although carol is usable: her label made a look-up unnecessary.
    for (int32_t slot = 1; slot < 16; ++slot) {
        EXPECT_EQ(SlotId(job, slot), "") << slot;
    }
    const qeltest::HxLiveCounts live = qeltest::GetHxLiveCounts();
    EXPECT_EQ(live.titleContexts, 0);
    EXPECT_EQ(live.transactions, 0);
    EXPECT_EQ(live.userHandles, 0);
}

TEST(HxCheckJobTest, ACancelAbortsThePlatformsLookUpInProgress) {
    WriteDirectory("user\tslow\t6\tdelay=5000\n");
    CheckQueue queue;
    Job job = queue.Queue(ListOf({{"alice", ""}, {"slow", ""}, {"carol", ""}}));
    // The pause gives the worker time to resolve alice and enter the delayed look-up of slow, so
    // that the cancel meets a look-up in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto started = std::chrono::steady_clock::now();
    job->Cancel();
    queue.Wait();
    // The directory's delay for slow is well beyond this bound, so finishing within 2 seconds
    // shows that the look-up was cut short and not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    const common::Vector<common::Destination>& out = job->GetDestinations().GetVector();
    EXPECT_STREQ(out[0].GetLabel().GetText(), "alice@example.org");
    EXPECT_EQ(out[1].GetKind(), 1);
    EXPECT_EQ(out[2].GetKind(), 1) << "not looked up after the cancel, so not resolved";
    EXPECT_EQ(job->GetLastError(), core::kLookupAborted);
    EXPECT_EQ(qeltest::GetHxLiveCounts().transactions, 0);
    EXPECT_EQ(qeltest::GetHxLiveCounts().titleContexts, 0);
}

TEST(HxCheckJobTest, AJobCancelledBeforeItRanResolvesNothing) {
    pagetool::ScriptedHxServices script;
    pagetool::InstallScriptedHxServices(&script);
    std::atomic<bool> release{false};
    CheckQueue queue;
    // The hold spins until release is set, so the cancel below is certain to come before the check
    // runs. Releasing first would let the worker start looking up alice.
    Job job = queue.Queue(
        ListOf({{"alice", ""}, {"bob", "b@x"}}),
        [](void* r) {
            while (!static_cast<std::atomic<bool>*>(r)->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        &release);
    job->Cancel();
    release = true;
    queue.Wait();
    EXPECT_EQ(queue.Finished(), 1) << "a cancelled job still finishes";
    EXPECT_EQ(script.lookups.load(), 0);
    EXPECT_EQ(job->GetDestinations().GetVector()[0].GetKind(), 1);
    EXPECT_EQ(job->GetDestinations().GetVector()[1].GetKind(), 0)
        << "a labelled one was never in doubt";
    // No look-up was started, so there was none to abort and the last error stays 0, unlike a
    // cancel that lands during a look-up.
    EXPECT_EQ(job->GetLastError(), 0);
    pagetool::UninstallScriptedHxServices();
}

TEST(HxCheckJobTest, TheOwnIdentityIsReadWithItsOnlineIdOrNotAtAll) {
    pagetool::ScriptedHxServices script;
    pagetool::InstallScriptedHxServices(&script);
    pages::OwnIdentity own = pages::ReadOwnIdentity();
    EXPECT_EQ(own.status, 0);
    EXPECT_STREQ(own.onlineId, pagetool::kScriptedOwnId);
    // With the failure scripted, the status carries its code and the id is empty, so a caller
    // never sees half an identity.
    script.ownFailure = static_cast<int32_t>(0x80550001u);
    own = pages::ReadOwnIdentity();
    EXPECT_EQ(own.status, script.ownFailure);
    EXPECT_STREQ(own.onlineId, "");
    pagetool::UninstallScriptedHxServices();

    // A 16-character id fills its field without a terminator.
    WriteDirectory("self\tabcdefghijklmnop\nuser\tabcdefghijklmnop\t9\n");
    own = pages::ReadOwnIdentity();
    EXPECT_EQ(own.status, 0);
    // EXPECT_STREQ reads up to a terminator, so this holds only if the own identity keeps room for
    // one after all 16 characters.
    EXPECT_STREQ(own.onlineId, "abcdefghijklmnop");
}

// Cancel from another thread at any moment of the run: whatever the moment,
// nothing stays open, at most the look-up in progress is aborted, and every
// destination is either resolved (its address as label, its identity in its
// slot) or marked.
TEST(HxCheckJobThreadsTest, CancelRacingTheRunLeavesAConsistentOutcome) {
    // The fixed seed repeats the same series of delays in every execution; the thread scheduling
    // still varies.
    std::mt19937 random(12345);
    std::vector<Dest> destinations;
    const char* ids[] = {"a1", "b2", "c3", "d4", "e5", "f6"};
    for (const char* id : ids) {
        destinations.push_back({id, ""});
    }
    const common::DestinationList list = ListOf(destinations);
    for (int run = 0; run < 200; ++run) {
        pagetool::ScriptedHxServices script;
        script.lookupYields = 50;
        pagetool::InstallScriptedHxServices(&script);
        {
            // The inner scope destroys the queue and the job before the scripted services are
            // uninstalled and the script itself goes away.
            CheckQueue queue;
            Job job = queue.Queue(list);
            // Between 0 and 399 yields pass before the cancel, which spreads it over different
            // moments of the run, from before the first look-up to after later ones.
            const int32_t spins = static_cast<int32_t>(random() % 400);
            for (int32_t i = 0; i < spins; ++i) {
                std::this_thread::yield();
            }
            std::thread canceller([&job] { job->Cancel(); });
            canceller.join();
            queue.Wait();
            ASSERT_EQ(queue.Finished(), 1);
            EXPECT_EQ(script.openContexts.load(), 0) << run;
            EXPECT_EQ(script.openTransactions.load(), 0) << run;
            EXPECT_LE(script.aborted.load(), 1) << run;
            const common::Vector<common::Destination>& out = job->GetDestinations().GetVector();
            for (int32_t i = 0; i < out.Count(); ++i) {
                // The kind, the label and the slot must agree for every entry. If the cancel lands
                // during the third look-up, a1 and b2 have labels and filled slots, while c3 to f6
                // are marked with both empty.
                const bool resolved = out[i].GetKind() == 0;
                EXPECT_EQ(resolved, !out[i].GetLabel().IsEmpty()) << run << " " << i;
                EXPECT_EQ(SlotId(job, i), resolved ? ids[i] : "") << run << " " << i;
            }
            // Zero is valid as well, since the cancel may miss every look-up, for example by
            // arriving after the last one.
            const int32_t error = job->GetLastError();
            EXPECT_TRUE(error == 0 || error == core::kLookupAborted) << run;
        }
        pagetool::UninstallScriptedHxServices();
    }
}

}  // namespace
}  // namespace pagestest
