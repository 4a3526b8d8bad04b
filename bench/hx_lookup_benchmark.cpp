// The avatar job end to end (identity look-up, profile, loopback download,
// decode) against a plain libcurl fetch and libpng's simplified read, and the
// title look-up against a plain libcurl fetch and an expat parse. Both sides
// talk to the same loopback server in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <expat.h>

#include <ftw.h>
#include <sys/stat.h>

#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "bench/hx_bench_pictures.h"
#include "common/shared_ref.h"
#include "core/avatar_image_load_job.h"
#include "core/dialog_plugin.h"
#include "core/hx_lookup_client.h"
#include "core/image_job_queue.h"
#include "core/title_server_settings.h"
#include "platform/kernel/device_path.h"
#include "platform/oru/oru_host.h"
#include "platform/testing/hx_seam.h"
#include "tests/support/loopback_http_server.h"

namespace {

// The title document served to both title benchmarks. It has seven elements, which is what OnStart
// counts in one parse. The icon address is only text here, as no picture is served for it.
const char kDocument[] =
    "<?xml version=\"1.0\"?><title-info rev=\"7\"><id n=\"0\">NPWR00001</id><name>Game</name>"
    "<name lang=\"1\">Jeu</name><sname>G</sname><sname lang=\"1\">J</sname>"
    "<icon type=\"128x128\">http://icons.example/NPWR00001.png</icon></title-info>";

// Everything both sides need: the loopback server, the files under the temporary root, the plugin
// and the job queue. The order in the constructor matters, since the root must be set before
// device paths are mapped and the avatar's URL must be known before the directory text is written.
struct World {
    qeltest::LoopbackHttpServer server;
    std::string titlePath;

    World() {
        // A root of its own, removed when the run ends.
        static char pattern[] = "/tmp/qelbench.XXXXXX";
        setenv("QEL_ROOT", mkdtemp(pattern), 1);
        // The handler can use pattern without a capture because it is static, and mkdtemp has
        // replaced the X's in place, so it holds the real name.
        std::atexit([] {
            // FTW_DEPTH visits the contents before their directory, so remove finds each directory
            // empty; FTW_PHYS keeps the walk from following symbolic links out of the root.
            nftw(pattern, [](const char* path, const struct stat*, int, struct FTW*) {
                return std::remove(path);
            }, 16, FTW_DEPTH | FTW_PHYS);
        });
        const hx_bench::Bytes png = hx_bench::EncodePng(128, 128);
        qeltest::HttpScript avatar;
        avatar.body.assign(png.begin(), png.end());
        server.Serve("/avatar.png", avatar);
        // The connect line sends the title host to the loopback port. Its name has to match the
        // settings written below: tmdb. and np and .title.example give tmdb.np.title.example.
        qeltest::WriteHxDirectory("domain\tmail.example\nenv\tnp\nself\tAlice\nuser\tAlice\t1\n"
                                  "user\tBob\t2\tcolour=0x11223344\tavatar=" + server.Url("/avatar.png") +
                                  "\nconnect\ttmdb.np.title.example:80\t127.0.0.1:" +
                                  std::to_string(server.Port()) + "\n");
        // The parent comes first, since mkdir makes one level at a time. A folder that exists
        // already is no problem, as the result is ignored.
        for (const char* folder : {"ur0:data", "ur0:data/msgdialog"}) {
            char host[PATH_MAX];
            if (qelplatform::MapDevicePath(folder, host, sizeof(host))) {
                (void)::mkdir(host, 0755);
            }
        }
        // 128 hex digits of 7 stand for 64 bytes of 0x77, the same key that is passed to
        // BuildDownloadPath below. If the two differed, the client would ask for a path the server
        // does not serve.
        const std::string settings = "host_label tmdb.\nhost_suffix .title.example/vexa-tmdb/\npath_key " +
                                     std::string(128, '7') + "\n";
        OruSharedRef<OruLocalFile> file;
        (void)OruLocalFile::Open(&file, core::kTitleServerSettingsPath, 0x603);
        uint32_t done = 0;
        (void)file->Write(settings.data(), static_cast<uint32_t>(settings.size()), &done);
        uint8_t key[64];
        std::memset(key, 0x77, sizeof(key));
        char path[256];
        (void)core::HxLookupClient::BuildDownloadPath("NPWR00001_00", key, path, sizeof(path));
        // The prefix repeats the path part of host_suffix, so this is the path of the whole
        // request as the server sees it.
        titlePath = std::string("/vexa-tmdb/") + path;
        qeltest::HttpScript doc;
        doc.body = kDocument;
        server.Serve(titlePath, doc);
        (void)OruHost_LoadPlugin(core::kDialogPluginName, nullptr);
        (void)core::OpenImageJobQueue();
    }
};

// Built on the first call and shared by all benchmarks in the run. Each benchmark calls it before
// its loop, which keeps the set-up out of the timing. The object is never deleted.
World& TheWorld() {
    static World* world = new World;
    return *world;
}

// Carries the result from the job's completion to the waiting benchmark; lock guards both flags.
// It lives on the stack of one iteration, so that iteration must not end before the callback is
// through with it.
struct Done {
    std::mutex lock;
    std::condition_variable signal;
    bool finished = false;
    bool image = false;
};

void OnAvatar(int32_t, const OruSharedRef<core::QelTgoJobAvatarImageLoad>& job, void* user) {
    auto* done = static_cast<Done*>(user);
    std::lock_guard<std::mutex> hold(done->lock);
    done->image = job->PeekImage() != nullptr;
    done->finished = true;
    // Notifying with the lock held keeps the waiter from waking and destroying this Done while
    // signal is still in use.
    done->signal.notify_all();
}

void BM_AvatarJob(benchmark::State& state) {
    TheWorld();
    for (auto _ : state) {
        Done done;
        auto* job = new core::QelTgoJobAvatarImageLoad(OruString("Bob"));
        // The completion and the self reference are both set before the job is queued, as the job
        // may run at once.
        job->SetCompletion(&OnAvatar, &done);
        OruSharedRef<core::QelTgoJobAvatarImageLoad> ref =
            common::MakeSharedRef<core::QelTgoJobAvatarImageLoad>(job);
        job->SetSelfReference(ref);
        if (core::EnqueueImageJob(ref) != kOruOk) {
            state.SkipWithError("enqueue");
            return;
        }
        // The benchmark gives up its own reference here and does not touch job again.
        ref.Reset();
        std::unique_lock<std::mutex> hold(done.lock);
        // The predicate covers a job that finished before the wait began, as well as spurious
        // wake-ups.
        done.signal.wait(hold, [&] { return done.finished; });
        if (!done.image) {
            state.SkipWithError("no image");
            return;
        }
    }
    (void)core::GetImageJobQueue()->WaitAll(0);
}
// The work happens on other threads, so wall time is the measure; the CPU time of this thread
// would leave it out.
BENCHMARK(BM_AvatarJob)->Unit(benchmark::kMicrosecond)->UseRealTime();

// libcurl may deliver a body in several pieces, hence the append. Returning anything but the full
// byte count would abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A new handle for each call means that every fetch opens its own connection.
bool PlainFetch(const std::string& url, std::string* body) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps a proxy set in the environment out of the loopback request.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return ok;
}

void BM_PlainAvatarFetchAndDecode(benchmark::State& state) {
    World& world = TheWorld();
    const std::string url = world.server.Url("/avatar.png");
    for (auto _ : state) {
        std::string body;
        hx_bench::Bytes rgba;
        if (!PlainFetch(url, &body) ||
            !hx_bench::PlainPng(hx_bench::Bytes(body.begin(), body.end()), &rgba)) {
            state.SkipWithError("fetch or decode");
            return;
        }
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_PlainAvatarFetchAndDecode)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TitleLookUp(benchmark::State& state) {
    TheWorld();
    HxId own;
    (void)HxManager_GetHxId(&own);
    // The context is made once outside the loop; each iteration pays only for its transaction and
    // look-up.
    const int32_t context = core::HxLookupClient::CreateTitleContext(nullptr, &own);
    for (auto _ : state) {
        const int32_t transaction = core::HxLookupClient::CreateTransaction(context);
        core::TitleInfo info;
        const int32_t rc = core::HxLookupClient::GetTitleInfo(transaction, "NPWR00001_00", 1, &info);
        (void)core::HxLookupClient::DeleteTransaction(transaction);
        if (rc != 0) {
            state.SkipWithError("look-up failed");
            // Leaves by break rather than return so that the context is still deleted below.
            break;
        }
        benchmark::DoNotOptimize(info.localizedName);
    }
    (void)core::HxLookupClient::DeleteTitleContext(context);
}
BENCHMARK(BM_TitleLookUp)->Unit(benchmark::kMicrosecond)->UseRealTime();

void OnStart(void* user, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(user); }
void OnEnd(void*, const XML_Char*) {}
void OnText(void*, const XML_Char*, int) {}

void BM_PlainTitleFetchAndParse(benchmark::State& state) {
    World& world = TheWorld();
    const std::string url = world.server.Url(world.titlePath);
    for (auto _ : state) {
        std::string body;
        if (!PlainFetch(url, &body)) {
            state.SkipWithError("fetch");
            return;
        }
        // An expat parser handles one document, so each iteration makes and frees its own, and
        // that is part of the time.
        XML_Parser parser = XML_ParserCreate(nullptr);
        int elements = 0;
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, &OnStart, &OnEnd);
        XML_SetCharacterDataHandler(parser, &OnText);
        // The whole body goes in as one piece, and XML_TRUE marks it as the last.
        XML_Parse(parser, body.data(), static_cast<int>(body.size()), XML_TRUE);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(elements);
    }
}
BENCHMARK(BM_PlainTitleFetchAndParse)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
