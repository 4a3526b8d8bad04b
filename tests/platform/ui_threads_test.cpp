// The UI thread with live frames beside other threads: a worker sets images
// under the UI lock while frames draw and lay out; host calls from another
// thread are handed to the UI thread; a job holder's finish comes on the UI
// thread unless the holder stopped.
#include <atomic>
#include <thread>

#include "platform/testing/clock_seam.h"
#include "tests/platform/ui_fixture.h"

namespace uitest {
namespace {

constexpr uint32_t kSendPage = 0x4b62de31;

class UiThreadsTest : public testing::Test {
  protected:
    // The UI thread is started before the plug-in is loaded, and the teardown goes the other way:
    // live frames off, plug-in unloaded, thread stopped. The clock is not frozen here, so these
    // tests wait in real time.
    void SetUp() override {
        ASSERT_EQ(OruUiThread_Start(), kOruOk);
        ASSERT_EQ(OruHost_LoadPlugin(kPlugin, QEL_TEST_RESOURCES), kOruOk);
    }
    void TearDown() override {
        (void)OruHost_SetLiveFrames(false);
        (void)OruHost_UnloadPlugin(kPlugin);
        (void)OruUiThread_Stop();
    }
};

struct SetImages {
    OruWidget* widget;
    OruSurface* images[2];
    int round;
};

TEST_F(UiThreadsTest, AWorkerSetsImagesUnderTheUiLockWhileFramesRun) {
    ASSERT_EQ(OruHost_Execute("open send_page", nullptr), 0);
    ASSERT_EQ(OruHost_RunUntilIdle(), kOruOk);
    OruWidget* avatar = OruHost_FindWidget("0x581b75a7");
    ASSERT_NE(avatar, nullptr);
    OruPlugin* plugin = OruPlugin::Find(kPlugin);
    OruSurface* a = plugin->GetImage(OruIdParam(0xef0f9ca0u));
    OruSurface* b = plugin->GetImage(OruIdParam(0x00852e0fu));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Gives the avatar a first image on the UI thread before live frames and the other threads
    // start, so the reader can expect an image entry from its first render on.
    OruHost_RunOnUi([](void* w) { static_cast<OruWidget*>(w)->SetImage(
                        OruPlugin::Find(kPlugin)->GetImage(OruIdParam(0xef0f9ca0u))); },
                    avatar);
    ASSERT_EQ(OruHost_SetLiveFrames(true), kOruOk);
    uint64_t framesBefore = OruHost_GetFrameCount();
    std::atomic<bool> stop{false};
    // Swaps the two images and changes the alpha from 0.0 to 0.9 in steps of a tenth. Both calls
    // sit under one lock, so a frame cannot fall between the new image and its colour. The limit
    // of 2000 rounds ends the loop even if the stop flag is never set.
    std::thread worker([&] {
        for (int i = 0; !stop.load() && i < 2000; ++i) {
            OruUiLock::Instance()->Lock();
            avatar->SetImage(i % 2 == 0 ? a : b);
            avatar->SetColor(OruVector4(1, 1, 1, (i % 10) / 10.0f));
            OruUiLock::Instance()->Unlock();
        }
    });
    // Fifty renders with a pause of 2 ms keep the test going for at least 100 ms while the worker
    // changes the widget.
    std::thread reader([&] {
        for (int i = 0; i < 50; ++i) {
            std::string render = OruHost_Render();
            EXPECT_NE(render.find("A send_avatar image="), std::string::npos);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The reader sets the length of the test. Once it is done, the flag ends the worker, which
    // must be joined before the captured locals go away.
    reader.join();
    stop = true;
    worker.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(OruHost_GetFrameCount(), framesBefore) << "live frames ran meanwhile";
    // Live frames are switched off before the reference counts are read, so that no frame runs
    // during the comparison.
    ASSERT_EQ(OruHost_SetLiveFrames(false), kOruOk);
    // The surfaces' counts are right: each image held once by the plug-in and
    // at most once by the widget.
    EXPECT_LE(a->GetRefCount() + b->GetRefCount(), 3);
    ASSERT_EQ(OruHost_Execute("close send_page", nullptr), 0);
    // Closing the page drops the avatar's reference, so only the plug-in's own remains on each
    // image.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
}

TEST_F(UiThreadsTest, HostCallsFromManyThreadsAreHandedToTheUiThread) {
    ASSERT_EQ(OruHost_Execute("open send_page", nullptr), 0);
    ASSERT_EQ(OruHost_RunUntilIdle(), kOruOk);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    // Threads 0 and 2 press the button, threads 1 and 3 run frames. With 50 rounds each, that
    // makes 4 * 50 = 200 successful commands and 2 * 50 = 100 press events.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::string answer;
                if (OruHost_Execute(t % 2 == 0 ? "press 0xe0cda85e" : "frame", &answer) == 0) {
                    ++ok;
                }
                struct Check {
                    bool onUi = false;
                } check;
                // The struct lives on the calling thread's stack and is read on the next line, so
                // this relies on RunOnUi returning only after the function has run.
                OruHost_RunOnUi([](void* c) { static_cast<Check*>(c)->onUi = OruUiThread_IsCurrent(); },
                                &check);
                EXPECT_TRUE(check.onUi);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ok.load(), 200);
    size_t presses = 0;
    for (const std::string& event : OruHost_TakeEvents()) {
        // Searching backwards from position 0 can match only at the start, so this counts the
        // events whose code is 0x10000008 and not lines that hold it elsewhere.
        presses += event.rfind("0x10000008", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(presses, 100u);
    OruHostPendingWork work;
    ASSERT_EQ(OruHost_GetPendingWork(&work), kOruOk);
    EXPECT_EQ(work.jobs, 0);
}

// A job that records where its Run and Finish ran.
class ProbeJob : public OruJob {
  public:
    explicit ProbeJob(std::atomic<int>* finished) : OruJob("ProbeJob"), finished_(finished) {}
    int32_t Run() override {
        ranOnUi = OruUiThread_IsCurrent();
        return 7;
    }
    void Finish(int32_t result) override {
        finishResult = result;
        finishOnUi = OruUiThread_IsCurrent();
        ++*finished_;
    }
    // These fields start with the opposite of what the test expects, so a job that never ran or
    // never finished cannot pass by accident.
    std::atomic<bool> ranOnUi{true};
    std::atomic<bool> finishOnUi{false};
    std::atomic<int32_t> finishResult{0};

  private:
    // The counter belongs to the test and is shared by both probes, so it also shows whether the
    // second one finished.
    std::atomic<int>* finished_;
};

// Casts back to the concrete type, so the shared reference, which knows only OruJob, deletes a
// ProbeJob.
void DeleteProbe(void* job) { delete static_cast<ProbeJob*>(job); }

TEST_F(UiThreadsTest, AJobHoldersFinishRunsOnTheUiThreadUnlessTheHolderStopped) {
    OruImageContext context;
    std::atomic<int> finished{0};
    {
        OruJobHolder holder(&context);
        auto* probe = new ProbeJob(&finished);
        OruSharedRef<OruJob> job = OruSharedRef<OruJob>::Make(probe, &DeleteProbe);
        ASSERT_EQ(holder.Submit(job, 2), kOruOk);
        EXPECT_EQ(holder.Submit(OruSharedRef<OruJob>(), 2), kOruErrorInvalidArgument);
        // Polls for about a second at most, so a finish that never comes fails the assertion below
        // and does not hang the test.
        for (int i = 0; i < 500 && finished.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(finished.load(), 1);
        // The raw pointer may still be read here because the local reference named job keeps the
        // probe alive.
        EXPECT_FALSE(probe->ranOnUi.load()) << "the run is on the worker";
        EXPECT_TRUE(probe->finishOnUi.load()) << "the finish is on the UI thread";
        EXPECT_EQ(probe->finishResult.load(), 7);
        EXPECT_EQ(holder.GetPendingCount(), 0);

        // A job stopped before its finish never finishes.
        OruUiLock::Instance()->Lock();  // hold the UI thread back
        auto* stopped = new ProbeJob(&finished);
        OruSharedRef<OruJob> second = OruSharedRef<OruJob>::Make(stopped, &DeleteProbe);
        // With the UI lock held, the finish of this job cannot be delivered before Stop is called,
        // even if the worker has already run it.
        ASSERT_EQ(holder.Submit(second, 2), kOruOk);
        holder.Stop();
        EXPECT_TRUE(stopped->IsCanceled());
        EXPECT_EQ(holder.Submit(second, 2), kOruErrorState) << "a stopped holder takes no job";
        OruUiLock::Instance()->Unlock();
    }
    // The UI thread is stopped before the count is read, so no finish can arrive afterwards. The
    // count stays at 1, from the first probe. The thread is then started again for TearDown, which
    // unloads the plug-in first.
    ASSERT_EQ(OruUiThread_Stop(), kOruOk);
    EXPECT_EQ(finished.load(), 1);
    ASSERT_EQ(OruUiThread_Start(), kOruOk);
}

}  // namespace
}  // namespace uitest
