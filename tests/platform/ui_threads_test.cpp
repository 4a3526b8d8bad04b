// The UI thread with live frames beside other threads: a worker sets images
// under the UI lock while frames draw and lay out; host calls from another
// thread are handed to the UI thread.
#include <atomic>
#include <thread>

#include "platform/testing/clock_seam.h"
#include "tests/platform/ui_fixture.h"

namespace uitest {
namespace {

constexpr uint32_t kSendPage = 0x4b62de31;

class UiThreadsTest : public testing::Test {
  protected:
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
    ASSERT_EQ(OruHost_SetLiveFrames(true), kOruOk);
    uint64_t framesBefore = OruHost_GetFrameCount();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int i = 0; !stop.load() && i < 2000; ++i) {
            OruUiLock::Instance()->Lock();
            avatar->SetImage(i % 2 == 0 ? a : b);
            avatar->SetColor(OruVector4(1, 1, 1, (i % 10) / 10.0f));
            OruUiLock::Instance()->Unlock();
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < 50; ++i) {
            std::string render = OruHost_Render();
            EXPECT_NE(render.find("A send_avatar image="), std::string::npos);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    reader.join();
    stop = true;
    worker.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(OruHost_GetFrameCount(), framesBefore) << "live frames ran meanwhile";
    ASSERT_EQ(OruHost_SetLiveFrames(false), kOruOk);
    // The surfaces' counts are right: each image held once by the plug-in and
    // at most once by the widget.
    EXPECT_LE(a->GetRefCount() + b->GetRefCount(), 3);
    ASSERT_EQ(OruHost_Execute("close send_page", nullptr), 0);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
}

TEST_F(UiThreadsTest, HostCallsFromManyThreadsAreHandedToTheUiThread) {
    ASSERT_EQ(OruHost_Execute("open send_page", nullptr), 0);
    ASSERT_EQ(OruHost_RunUntilIdle(), kOruOk);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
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
        presses += event.rfind("0x10000008", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(presses, 100u);
    OruHostPendingWork work;
    ASSERT_EQ(OruHost_GetPendingWork(&work), kOruOk);
    EXPECT_EQ(work.jobs, 0);
}

}  // namespace
}  // namespace uitest
