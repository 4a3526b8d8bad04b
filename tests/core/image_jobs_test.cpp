// The image load jobs on the image job queue against the network platform
// stand-in and a loopback server: results, colours and addresses, cancels
// (before the run, during a slow download, by closing the queue), and jobs
// that nobody keeps going away with their images.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "common/shared_ref.h"
#include "core/avatar_image_load_job.h"
#include "core/dialog_plugin.h"
#include "core/file_image_load_job.h"
#include "core/hx_lookup_client.h"
#include "core/icon_image_load_job.h"
#include "core/image_job_queue.h"
#include "core/title_server_settings.h"
#include "platform/kernel/device_path.h"
#include "platform/oru/oru_host.h"
#include "platform/testing/hx_seam.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_images.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the completions saw, in order.
struct Seen {
    // The completions write the fields below under this lock. A test reads them once WaitFor has
    // seen the count under the same lock, or once the queue is closed and no job is left to write.
    std::mutex lock;
    std::condition_variable signal;
    int32_t completions = 0;
    bool hadImage = false;
    int16_t width = 0;
    uint32_t colour = 0;
    std::string address;
    bool hadSecond = false;
    // Taken inside the completion, so a time limit measures when the job completed and not when
    // the waiting test thread woke up.
    Clock::time_point at;

    // Returns true once at least count completions have run, and false if the limit passes first.
    // The count is checked before sleeping and after each wake-up, so a completion that came
    // before the call is not missed and a spurious wake-up does not end the wait.
    bool WaitFor(int32_t count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(lock);
        return signal.wait_for(hold, limit, [&] { return completions >= count; });
    }
};

// Copies what the checks need out of the job during the callback, because no test code holds the
// avatar job afterwards and its images go away with it.
void OnAvatar(int32_t, const OruSharedRef<core::QelTgoJobAvatarImageLoad>& job, void* user) {
    auto* seen = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> hold(seen->lock);
    seen->hadImage = job->PeekImage() != nullptr;
    seen->width = job->GetImageWidth();
    seen->colour = job->GetColor();
    seen->address = job->GetAddress().GetText();
    seen->hadSecond = job->PeekSecondImage() != nullptr;
    seen->at = Clock::now();
    ++seen->completions;
    // Signalled with the lock still held: the waiting test cannot leave WaitFor and destroy the
    // Seen on its stack between the new count and this call.
    seen->signal.notify_all();
}

// The counterpart of OnAvatar for jobs with a single image. Colour, address and second image keep
// their defaults in Seen, so tests using it must not check them.
template <class Job>
void OnImage(int32_t, const OruSharedRef<Job>& job, void* user) {
    auto* seen = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> hold(seen->lock);
    seen->hadImage = job->PeekImage() != nullptr;
    seen->width = job->GetImageWidth();
    seen->at = Clock::now();
    ++seen->completions;
    seen->signal.notify_all();
}

class ImageJobs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.IsRunning());
        qeltest::SetHttpTimeouts(2000, 3000, 8000);
        const std::vector<uint8_t> png = qeltest::EncodeTestPng(20, 10);
        png_.body.assign(png.begin(), png.end());
        server_.Serve("/a.png", png_);
        qeltest::HttpScript stalled = png_;
        // The answer starts only after 4000 ms. That leaves time to cancel or close in the middle
        // of a download, and a completion that waited for the answer would miss the 50 ms limit by
        // far.
        stalled.headDelayMs = 4000;
        server_.Serve("/stall.png", stalled);
        const std::string url = server_.Url("");
        // Each user covers one outcome: Bob has a colour and both images, Grey has only an avatar,
        // Slow points at the delayed answer and Local at a device path. The connect line leads the
        // title host to the loopback server, whose port is known only at run time.
        ASSERT_TRUE(qeltest::WriteHxDirectory(
            "domain\tmail.example\nenv\tnp\nself\tAlice\nuser\tAlice\t1\n"
            "user\tBob\t2\tcolour=0x11223344\tavatar=" + url + "/a.png\tpicture=" + url + "/a.png\n"
            "user\tGrey\t3\tavatar=" + url + "/a.png\n"
            "user\tSlow\t4\tavatar=" + url + "/stall.png\n"
            "user\tLocal\t5\tavatar=ur0:secret.png\n"
            "connect\ttmdb.np.title.example:80\t127.0.0.1:" + std::to_string(server_.Port()) + "\n"));
        // The plugin is loaded before the queue opens, and TearDown goes the other way round, so
        // jobs still on the queue end while the plugin is loaded.
        ASSERT_EQ(OruHost_LoadPlugin(core::kDialogPluginName, nullptr), kOruOk);
        (void)core::OpenImageJobQueue();
        ASSERT_NE(core::GetImageJobQueue(), nullptr);
    }
    void TearDown() override {
        (void)core::CloseImageJobQueue();
        EXPECT_EQ(core::GetImageJobQueue(), nullptr);
        // Nobody kept a job: every image went with its job.
        EXPECT_EQ(core::FindDialogPlugin()->GetImageContext()->GetLiveSurfaceCount(), 0);
        EXPECT_EQ(OruHost_UnloadPlugin(core::kDialogPluginName), kOruOk);
        // Cancelled and failed lookups have to give back their contexts, transactions and user
        // handles too, so this runs after every test of the fixture.
        const qeltest::HxLiveCounts counts = qeltest::GetHxLiveCounts();
        EXPECT_EQ(counts.titleContexts, 0);
        EXPECT_EQ(counts.transactions, 0);
        EXPECT_EQ(counts.userHandles, 0);
    }

    // Queues an avatar job the way the page registry does and drops every
    // reference but the job's own.
    void QueueAvatar(const char* id, Seen* seen, bool cancelFirst = false) {
        auto* job = new core::QelTgoJobAvatarImageLoad(OruString(id));
        // Set before the job is queued, since the job may run and complete before the enqueue call
        // has returned here.
        job->SetCompletion(&OnAvatar, seen);
        OruSharedRef<core::QelTgoJobAvatarImageLoad> ref = common::MakeSharedRef<core::QelTgoJobAvatarImageLoad>(job);
        // The job now holds a reference to itself, a cycle that keeps it alive after ref goes out
        // of scope. Finishing the job breaks the cycle.
        job->SetSelfReference(ref);
        if (cancelFirst) {
            // The job is already cancelled when the queue first sees it, which is a different path
            // from a cancel during the download.
            job->Cancel();
        }
        // A failed ASSERT leaves only this helper and not the calling test, which then fails in
        // its own WaitFor.
        ASSERT_EQ(core::EnqueueImageJob(ref), kOruOk);
    }

    // Writes the title server settings and serves the document under the path that the lookup
    // client builds for the title, so an icon job finds both. It may be called again in one test
    // to publish another document.
    void WriteSettingsAndDocument(const std::string& document) {
        // The parent comes first because mkdir makes one level only. Its result is ignored, as the
        // folders already exist from the second call on.
        for (const char* folder : {"ur0:data", "ur0:data/msgdialog"}) {
            char host[PATH_MAX];
            ASSERT_TRUE(qelplatform::MapDevicePath(folder, host, sizeof(host)));
            (void)::mkdir(host, 0755);
        }
        // Label, environment np and suffix join to tmdb.np.title.example, the host of the connect
        // line in SetUp. The folder in the suffix returns in the served path below. The 128 hex
        // digits must spell the same 64 bytes as the key array, or the document would lie at a
        // path the job never asks for.
        const std::string text = "host_label tmdb.\nhost_suffix .title.example/vexa-tmdb/\npath_key " +
                                 std::string(128, '0') + "\n";
        OruSharedRef<OruLocalFile> file;
        ASSERT_EQ(OruLocalFile::Open(&file, core::kTitleServerSettingsPath, 0x603), kOruOk);
        uint32_t done = 0;
        ASSERT_EQ(file->Write(text.data(), static_cast<uint32_t>(text.size()), &done), kOruOk);
        uint8_t key[64] = {};
        char path[256];
        ASSERT_EQ(core::HxLookupClient::BuildDownloadPath("NPWR00001_00", key, path, sizeof(path)), 0);
        qeltest::HttpScript doc;
        doc.body = document;
        server_.Serve("/vexa-tmdb/" + std::string(path), doc);
    }

    qeltest::LoopbackHttpServer server_;
    qeltest::HttpScript png_;
};

TEST_F(ImageJobs, AvatarCarriesImagesColourAndAddress) {
    struct Case {
        const char* id;
        bool image;
        uint32_t colour;
        const char* address;
        bool second;
    };
    // A user without a colour is not the same as an unknown user: Grey gets the default colour and
    // an address, while Nobody ends with colour 0 and an empty address.
    const Case cases[] = {
        {"Bob", true, 0x11223344u, "Bob@mail.example", true},
        {"Grey", true, core::kDefaultAvatarColour, "Grey@mail.example", false},
        // Only http(s) addresses are opened: a device path from a profile is not read.
        {"Local", false, core::kDefaultAvatarColour, "Local@mail.example", false},
        {"Nobody", false, 0, "", false},
    };
    for (const Case& c : cases) {
        Seen seen;
        QueueAvatar(c.id, &seen);
        ASSERT_TRUE(seen.WaitFor(1, std::chrono::seconds(10))) << c.id;
        EXPECT_EQ(seen.hadImage, c.image) << c.id;
        // The test picture is 20 wide, and a job without an image reports a width of 0.
        EXPECT_EQ(seen.width, c.image ? 20 : 0) << c.id;
        EXPECT_EQ(seen.colour, c.colour) << c.id;
        EXPECT_EQ(seen.address, c.address) << c.id;
        EXPECT_EQ(seen.hadSecond, c.second) << c.id;
        // WaitFor returns as soon as the completion has counted, when the queue may still be busy
        // with the job. This lets the queue finish with it before seen goes out of scope.
        ASSERT_EQ(core::GetImageJobQueue()->WaitAll(5000000), kOruOk);
    }
}

TEST_F(ImageJobs, ACanceledJobStillCompletesWithoutAnImage) {
    Seen seen;
    QueueAvatar("Bob", &seen, true);
    ASSERT_TRUE(seen.WaitFor(1, std::chrono::seconds(5)));
    EXPECT_FALSE(seen.hadImage);
    // Bob has two pictures on the server, so a count of 0 shows that a job cancelled beforehand
    // does not start a download.
    EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(ImageJobs, CancellingASlowAvatarDownloadCompletesWithin50Ms) {
    Seen seen;
    QueueAvatar("Slow", &seen);
    // Wait until the download has started.
    const auto until = Clock::now() + std::chrono::seconds(5);
    // The request count turns 1 when the download has reached the server. The deadline keeps a job
    // that never asks from hanging the test.
    while (server_.RequestCount() == 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server_.RequestCount(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto canceledAt = Clock::now();
    EXPECT_EQ(core::CancelImageJobs(), 0);
    // There are two separate limits: the cancel call must return without waiting for the job, and
    // the completion below must come within 50 ms of the cancel although the server holds its
    // answer back for 4000 ms.
    EXPECT_LT(Clock::now() - canceledAt, std::chrono::milliseconds(50)) << "the cancel itself waited";
    ASSERT_TRUE(seen.WaitFor(1, std::chrono::seconds(5)));
    EXPECT_LT(seen.at - canceledAt, std::chrono::milliseconds(50));
    EXPECT_FALSE(seen.hadImage);
}

TEST_F(ImageJobs, ClosingTheQueueCancelsTheQueuedJobAndWaitsForTheRunningOne) {
    Seen running;
    Seen queued;
    QueueAvatar("Slow", &running);
    QueueAvatar("Bob", &queued);
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (server_.RequestCount() == 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // By now Slow is being downloaded and Bob waits behind it. The close must end both, and
    // afterwards the Seen fields can be read without their lock.
    EXPECT_EQ(core::CloseImageJobQueue(), 0);
    // Both completions ran before the close returned.
    EXPECT_EQ(running.completions, 1);
    EXPECT_EQ(queued.completions, 1);
    EXPECT_FALSE(running.hadImage);
    EXPECT_FALSE(queued.hadImage);
    // The one request is Slow's; Bob's job completed without asking for its picture.
    EXPECT_EQ(server_.RequestCount(), 1);
    // A closed queue refuses new jobs with a state error. TearDown closes it a second time and
    // ignores that result.
    EXPECT_EQ(core::EnqueueImageJob(OruSharedRef<OruJob>()), kOruErrorState);
}

TEST_F(ImageJobs, IconComesFromTheTitleDocumentsAddress) {
    struct Case {
        std::string iconElement;
        bool image;
    };
    const std::string url = server_.Url("/a.png");
    // An image needs an icon element of type 128x128 without a lang attribute and with an http
    // address. The last case has the right type but an address of more than 1100 characters, which
    // is refused.
    const Case cases[] = {
        {"<icon type=\"128x128\">" + url + "</icon>", true},
        {"", false},
        {"<icon type=\"64x64\">" + url + "</icon>", false},
        {"<icon type=\"128x128\" lang=\"1\">" + url + "</icon>", false},
        {"<icon type=\"128x128\">ur0:secret.png</icon>", false},
        {"<icon type=\"128x128\">" + url + "?" + std::string(1100, 'q') + "</icon>", false},
    };
    for (const Case& c : cases) {
        // The new document has to replace the one of the previous case at the same path, or the
        // later cases would still find the first icon.
        WriteSettingsAndDocument("<title-info><id n=\"0\">NPWR00001</id><name>N</name>" +
                                 c.iconElement + "</title-info>");
        Seen seen;
        auto* job = new core::QelTgoJobIconImageLoad(OruString("NPWR00001_00"));
        job->SetCompletion(&OnImage<core::QelTgoJobIconImageLoad>, &seen);
        OruSharedRef<core::QelTgoJobIconImageLoad> ref = common::MakeSharedRef<core::QelTgoJobIconImageLoad>(job);
        job->SetSelfReference(ref);
        ASSERT_EQ(core::EnqueueImageJob(ref), kOruOk);
        ref.Reset();
        ASSERT_TRUE(seen.WaitFor(1, std::chrono::seconds(10))) << c.iconElement;
        EXPECT_EQ(seen.hadImage, c.image) << c.iconElement.substr(0, 80);
        ASSERT_EQ(core::GetImageJobQueue()->WaitAll(5000000), kOruOk);
    }
}

TEST_F(ImageJobs, FileImageFitsTheRequestedHeightAndAPageMayKeepTheJob) {
    const std::vector<uint8_t> png = qeltest::EncodeTestPng(40, 20);
    OruSharedRef<OruLocalFile> file;
    ASSERT_EQ(OruLocalFile::Open(&file, "ur0:picture.png", 0x603), kOruOk);
    uint32_t done = 0;
    ASSERT_EQ(file->Write(png.data(), static_cast<uint32_t>(png.size()), &done), kOruOk);
    // Drops the test's reference to the file before the job reads the picture.
    file.Reset();

    // A lambda can serve as a plain function pointer only if it captures nothing, so the kept job
    // has to be static to be reachable from it.
    static OruSharedRef<core::QelTgoJobFileImageLoad> kept;
    Seen seen;
    auto keep = [](int32_t value, const OruSharedRef<core::QelTgoJobFileImageLoad>& job, void* user) {
        // Kept before OnImage signals, so the test sees the reference as soon as WaitFor returns.
        kept = job;
        OnImage<core::QelTgoJobFileImageLoad>(value, job, user);
    };
    // Width 0 sets no limit and height 10 does: the 40x20 picture is halved to 20x10, which keeps
    // its proportions.
    auto* job = new core::QelTgoJobFileImageLoad(OruString("ur0:picture.png"), 0, 10);
    job->SetCompletion(keep, &seen);
    OruSharedRef<core::QelTgoJobFileImageLoad> ref = common::MakeSharedRef<core::QelTgoJobFileImageLoad>(job);
    job->SetSelfReference(ref);
    ASSERT_EQ(core::EnqueueImageJob(ref), kOruOk);
    ref.Reset();
    ASSERT_TRUE(seen.WaitFor(1, std::chrono::seconds(5)));
    // The use count below is exact only after the queue has let go of the job as well.
    ASSERT_EQ(core::GetImageJobQueue()->WaitAll(5000000), kOruOk);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetImageWidth(), 20);
    EXPECT_EQ(kept->GetImageHeight(), 10);
    // Finish dropped the self reference: the page's copy is the last one.
    EXPECT_FALSE(kept->HasSelfReference());
    EXPECT_EQ(kept.GetUseCount(), 1);
    kept->Release();  // a second release does nothing
    // The static outlives the test, so it is emptied here; otherwise the image would still be
    // counted as live in TearDown.
    kept.Reset();
}

TEST_F(ImageJobs, WithoutThePluginNothingIsLoaded) {
    ASSERT_EQ(OruHost_UnloadPlugin(core::kDialogPluginName), kOruOk);
    Seen seen;
    QueueAvatar("Bob", &seen);
    ASSERT_TRUE(seen.WaitFor(1, std::chrono::seconds(5)));
    EXPECT_FALSE(seen.hadImage);
    EXPECT_EQ(server_.RequestCount(), 0);
    // TearDown asks the plugin for its image context and expects the unload to succeed, so the
    // plugin must be back by then.
    ASSERT_EQ(OruHost_LoadPlugin(core::kDialogPluginName, nullptr), kOruOk);
}

}  // namespace
