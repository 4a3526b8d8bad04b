// hxtool: one command a run; prints its results as "field value" lines and
// exits 0, or prints "error 0x%08X" and exits 1.
//
//   hxtool [--http-timeout MS] COMMAND ...
//   whoami                     own address
//   lookup ID                  "hxid <72 hex>" and "address TEXT"
//   valid TEXT                 "valid" or "invalid"
//   split ADDRESS              "name TEXT"
//   title ID [--lang N]        the title information and "status 0x%08X"
//   title-url ID               "url TEXT"
//   image SOURCE [--height N] [--scale 1|2] [--out FILE]
//                              "image WxH sha256 HEX" of the RGBA rows; --out
//                              writes the picture as a PAM file
//   avatar ID | icon ID [--cancel-after MS]
//                              runs the image job and prints from its completion
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "common/result.h"
#include "common/shared_ref.h"
#include "core/avatar_image_load_job.h"
#include "core/dialog_plugin.h"
#include "core/hx_identity.h"
#include "core/hx_lookup_client.h"
#include "core/icon_image_load_job.h"
#include "core/image_job_queue.h"
#include "core/title_server_settings.h"
#include "platform/oru/oru.h"
#include "platform/oru/oru_host.h"
#include "platform/testing/hx_seam.h"

namespace {

// Casting to unsigned makes a negative code print as its eight two's complement digits: -1 would
// show as 0xFFFFFFFF. The return value is the exit code, so commands end with "return Fail(rc)".
int Fail(int32_t code) {
    std::printf("error 0x%08X\n", static_cast<uint32_t>(code));
    return 1;
}

// The text goes to stderr so that stdout carries nothing but result lines, and the exit code 2
// tells a wrong command line apart from a command that failed with 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: hxtool [--http-timeout MS] whoami | lookup ID | valid TEXT | split ADDRESS"
                 " | title ID [--lang N] | title-url ID | image SOURCE [--height N] [--scale 1|2]"
                 " [--out FILE] | avatar ID | icon ID [--cancel-after MS]\n");
    return 2;
}

// Accepts a whole decimal number of zero or more. "12" gives 12, while "12x", "-5" and an empty
// text are refused. *out may be overwritten even when the answer is false, so a caller must not
// fall back on its default after a failure.
bool ParseNumber(const char* text, long* out) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    *out = std::strtol(text, &end, 10);
    // strtol leaves end at the first character it did not use, so anything but the terminator
    // there means trailing text or no digits at all.
    return *end == '\0' && *out >= 0;
}

// Returns two lower-case digits for each digest byte, which makes 64 characters for SHA-256.
std::string Sha256Hex(const uint8_t* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    // Two digits and the terminator that snprintf writes after them.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// A null image is a valid input and prints "none", so a job that ended without a picture still
// gives its line.
void PrintImage(const char* field, const OruSurface* image) {
    if (image == nullptr) {
        std::printf("%s none\n", field);
        return;
    }
    // The hash runs over stride times height bytes, so any padding at the end of a row counts too.
    // The cast comes first to make the product a size_t.
    const size_t bytes = static_cast<size_t>(image->GetStride()) * image->GetHeight();
    std::printf("%s %dx%d sha256 %s\n", field, image->GetWidth(), image->GetHeight(),
                Sha256Hex(image->GetPixels(), bytes).c_str());
}

// Writes a text header followed by the pixel rows in one block. The caller keeps ownership of the
// image.
bool WritePam(const char* path, const OruSurface* image) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                 image->GetWidth(), image->GetHeight());
    const size_t bytes = static_cast<size_t>(image->GetStride()) * image->GetHeight();
    const bool ok = std::fwrite(image->GetPixels(), 1, bytes, file) == bytes;
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, because buffered bytes may reach the disk only at that point.
    return std::fclose(file) == 0 && ok;
}

int Whoami() {
    common::Result result;
    OruString address;
    core::GetOwnAddress(result, address);
    if (!result.IsOk()) {
        return Fail(result.GetCode());
    }
    std::printf("address %s\n", address.GetText());
    return 0;
}

// Runs two look-ups in a row, ID to hxid and hxid to address. The hxid line is printed between
// them, so a failure of the second leaves that line followed by an error line.
int Lookup(const char* id) {
    common::Result result;
    HxId hxId;
    core::LookUpHxIdByOnlineId(result, id, &hxId);
    if (!result.IsOk()) {
        return Fail(result.GetCode());
    }
    std::printf("hxid ");
    // The id is dumped byte by byte in memory order; the 72 hex digits of the output stand for 36
    // bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&hxId);
    for (size_t i = 0; i < sizeof(hxId); ++i) {
        std::printf("%02x", bytes[i]);
    }
    std::printf("\n");
    OruString address;
    core::HxIdToAddress(result, hxId, address);
    if (!result.IsOk()) {
        return Fail(result.GetCode());
    }
    std::printf("address %s\n", address.GetText());
    return 0;
}

int Split(const char* address) {
    common::Result result;
    OruString name;
    core::SplitAddress(result, OruString(address), name);
    if (!result.IsOk()) {
        return Fail(result.GetCode());
    }
    std::printf("name %s\n", name.GetText());
    return 0;
}

// A title context and transaction of the own identity for the title calls.
struct OwnTransaction {
    // Both handles start at -1 so that the destructor can tell what was never created.
    int32_t context = -1;
    int32_t transaction = -1;
    int32_t status = 0;

    // Each step needs the one before it, so the constructor stops at the first failure and leaves
    // its code in status. Callers must check for a negative status before they use the
    // transaction.
    OwnTransaction() {
        HxId own;
        status = HxManager_GetHxId(&own);
        if (status < 0) {
            return;
        }
        context = core::HxLookupClient::CreateTitleContext(nullptr, &own);
        if (context < 0) {
            status = context;
            return;
        }
        transaction = core::HxLookupClient::CreateTransaction(context);
        if (transaction < 0) {
            status = transaction;
        }
    }
    // Undoes the constructor in reverse: the transaction was created from the context, so it goes
    // first. A handle that came back negative fails its test and is not deleted, which makes this
    // work after a constructor that stopped halfway.
    ~OwnTransaction() {
        if (transaction > 0) {
            (void)core::HxLookupClient::DeleteTransaction(transaction);
        }
        if (context >= 0) {
            (void)core::HxLookupClient::DeleteTitleContext(context);
        }
    }
};

// Prints what the look-up filled in and then its status, even when the look-up failed. The error
// line appears only when no transaction could be made.
int Title(const char* id, uint32_t language) {
    OwnTransaction lookup;
    if (lookup.status < 0) {
        return Fail(lookup.status);
    }
    core::TitleInfo info;
    // The fields below are printed whatever the status is, so they must hold zeros and empty
    // strings if the call leaves them untouched.
    std::memset(&info, 0, sizeof(info));
    const int32_t status = core::HxLookupClient::GetTitleInfo(lookup.transaction, id, language, &info);
    std::printf("rev %u\nid %s\nname %s\nsname %s\nicon %s\nlname %s\nlsname %s\n", info.rev,
                info.id, info.name, info.shortName, info.icon, info.localizedName,
                info.localizedShortName);
    std::printf("status 0x%08X\n", static_cast<uint32_t>(status));
    // Any status other than 0 gives exit code 1, a positive one included.
    return status == 0 ? 0 : 1;
}

// Builds the URL without asking for the title information itself. The id and the settings are
// checked first, so a bad id or absent settings end the command before a context and a transaction
// are created.
int TitleUrl(const char* id) {
    if (!core::HxLookupClient::IsAcceptedTitleId(id)) {
        return Fail(core::kLookupMissingArgument);
    }
    core::TitleServerSettings settings;
    if (!core::LoadTitleServerSettings(&settings)) {
        return Fail(core::kLookupNoTitleInfo);
    }
    OwnTransaction lookup;
    if (lookup.status < 0) {
        return Fail(lookup.status);
    }
    // The request is fetched for its environment label, which becomes part of the URL.
    HxRequest* request = nullptr;
    if (const int32_t rc = HxUtility_GetRequest(lookup.transaction, &request); rc < 0) {
        return Fail(rc);
    }
    char path[256];
    char url[256];
    // The path is built from the id and the settings' key, and the URL from the path, so the
    // second call runs only if the first succeeded. Both results share rc, which is checked after
    // the request has been released; that way a failure in either call releases it too.
    int32_t rc = core::HxLookupClient::BuildDownloadPath(id, settings.pathKey, path, sizeof(path));
    if (rc >= 0) {
        rc = core::HxLookupClient::FormatTitleInfoUrl(request->envLabel, path, settings, url,
                                                      sizeof(url));
    }
    (void)HxUtility_ReleaseRequest(request);
    if (rc < 0) {
        return Fail(rc);
    }
    std::printf("url %s\n", url);
    return 0;
}

// argv[0] is the source and the options follow it; main calls this with at least one argument. The
// file is opened, decoded to RGBA, hashed and, if asked for, written out.
int Image(int argc, char** argv) {
    const char* source = argv[0];
    long height = 0;
    long scale = 2;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        // The value is parsed inside the condition, after the check that there is one. A missing
        // or bad value therefore matches no branch and ends in the usage text, as does "--scale
        // 3", which parses but fails the range test.
        if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], &height)) {
            ++i;
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc &&
                   ParseNumber(argv[i + 1], &scale) && (scale == 1 || scale == 2)) {
            ++i;
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            return Usage();
        }
    }
    OruSharedRef<OruFile> file;
    int32_t rc = OruFile::OpenShared(&file, source, OruHttpFile::kDefaultLimit);
    if (rc != kOruOk) {
        return Fail(rc);
    }
    OruImageContext context;
    OruDecodeOption option;
    // Option fields that are not set below stay zero, and targetHeight is 0 when no --height was
    // given.
    std::memset(&option, 0, sizeof(option));
    option.convertToRgba = 1;
    option.scaleMode = static_cast<int32_t>(scale);
    option.targetHeight = static_cast<int32_t>(height);
    option.maxDimension = -1;
    OruSurface* image = nullptr;
    rc = OruSurface::CreateFromFile(&image, &context, file.Get(), &option);
    (void)file->Close();
    // The result is checked after the file is closed, so a failed decode closes it as well.
    if (rc != kOruOk) {
        return Fail(rc);
    }
    PrintImage("image", image);
    // Without --out there is nothing to write and that counts as success. The image line is
    // already out by now, so a failed write adds an error line after it.
    const bool written = out == nullptr || WritePam(out, image);
    // The surface belongs to this function once created, and it may be released only after
    // WritePam has read its pixels.
    image->Release();
    return written ? 0 : Fail(kOruErrorIo);
}

// The completion's hand-over to the main thread.
struct Done {
    std::mutex lock;
    std::condition_variable signal;
    bool finished = false;
    // Taken inside the completion rather than when the main thread wakes, so the cancel time does
    // not include the wake-up delay.
    std::chrono::steady_clock::time_point at;
};

// Notifies while still holding the lock. The Done lives on RunJob's stack, and the waiting thread
// cannot get past its wait and destroy it until the guard lets go.
void MarkDone(Done* done) {
    std::lock_guard<std::mutex> hold(done->lock);
    done->finished = true;
    done->at = std::chrono::steady_clock::now();
    done->signal.notify_all();
}

// user is the Done given to SetCompletion. Everything is printed before MarkDone, because the main
// thread goes on to print its own line and close the queue as soon as it sees the job finished.
void OnAvatar(int32_t, const OruSharedRef<core::QelTgoJobAvatarImageLoad>& job, void* user) {
    std::printf("colour 0x%08X\n", job->GetColor());
    std::printf("address %s\n", job->GetAddress().GetText());
    PrintImage("image", job->PeekImage());
    PrintImage("second", job->PeekSecondImage());
    MarkDone(static_cast<Done*>(user));
}

void OnIcon(int32_t, const OruSharedRef<core::QelTgoJobIconImageLoad>& job, void* user) {
    PrintImage("image", job->PeekImage());
    MarkDone(static_cast<Done*>(user));
}

// Loads the plugin, opens the queue, queues one job and blocks until its completion has run, then
// closes the queue and unloads the plugin. A negative cancelAfterMs means the job is never
// canceled; 0 cancels at once unless the job has already finished.
template <class Job>
int RunJob(const char* key, long cancelAfterMs) {
    int32_t rc = OruHost_LoadPlugin(core::kDialogPluginName, nullptr);
    if (rc != kOruOk) {
        return Fail(rc);
    }
    (void)core::OpenImageJobQueue();
    // Declared outside the block below because the completion keeps a pointer to it, so it must
    // outlive the job's run.
    Done done;
    {
        Job* job = new Job(OruString(key));
        // The two completions take different job types, so the choice is made at compile time and
        // the branch that would not fit is dropped.
        if constexpr (std::is_same_v<Job, core::QelTgoJobAvatarImageLoad>) {
            job->SetCompletion(&OnAvatar, &done);
        } else {
            job->SetCompletion(&OnIcon, &done);
        }
        // This reference ends with the block, before the wait, so the main thread holds none while
        // the job runs.
        OruSharedRef<Job> ref = common::MakeSharedRef<Job>(job);
        job->SetSelfReference(ref);
        rc = core::EnqueueImageJob(ref);
        if (rc != kOruOk) {
            job->Release();
        }
    }
    // A job that was refused is not waited for, since nothing would set finished; control goes
    // straight to the clean-up.
    if (rc == kOruOk) {
        std::unique_lock<std::mutex> hold(done.lock);
        if (cancelAfterMs >= 0) {
            // The predicate covers a completion that ran before the wait began as well as spurious
            // wake-ups.
            done.signal.wait_for(hold, std::chrono::milliseconds(cancelAfterMs),
                                 [&] { return done.finished; });
            const auto canceledAt = std::chrono::steady_clock::now();
            // MarkDone takes this same lock, so it has to be free while the cancel runs; otherwise
            // the completion could not finish.
            hold.unlock();
            (void)core::CancelImageJobs();
            hold.lock();
            done.signal.wait(hold, [&] { return done.finished; });
            // Measures from the cancel to the completion. With a cancel at 100 ms and a completion
            // at 130 ms it gives 30. If the job finished before the cancel, max lifts the end to
            // the cancel time and the result is 0 rather than negative.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::max(done.at, canceledAt) - canceledAt)
                                .count();
            std::printf("cancel-ms %lld\n", static_cast<long long>(ms));
        } else {
            done.signal.wait(hold, [&] { return done.finished; });
        }
    }
    (void)core::CloseImageJobQueue();
    (void)OruHost_UnloadPlugin(core::kDialogPluginName);
    return rc == kOruOk ? 0 : Fail(rc);
}

}  // namespace

int main(int argc, char** argv) {
    // Index of the command word; it moves on by two when the time limit option is present.
    int at = 1;
    long timeoutMs = 0;
    // The option is recognised only in front of the command. A value of 0 is refused although
    // ParseNumber accepts it.
    if (at + 1 < argc && std::strcmp(argv[at], "--http-timeout") == 0) {
        if (!ParseNumber(argv[at + 1], &timeoutMs) || timeoutMs == 0) {
            return Usage();
        }
        const auto ms = static_cast<uint32_t>(timeoutMs);
        qeltest::SetHttpTimeouts(ms, ms, ms);
        at += 2;
    }
    if (at >= argc) {
        return Usage();
    }
    const std::string command = argv[at];
    char** args = argv + at + 1;
    // Arguments after the command. For "hxtool --http-timeout 500 lookup ID" argc is 5 and at is
    // 3, which leaves 1.
    const int count = argc - at - 1;
    if (command == "whoami" && count == 0) {
        return Whoami();
    }
    if (command == "lookup" && count == 1) {
        return Lookup(args[0]);
    }
    if (command == "valid" && count == 1) {
        // Both answers are results rather than errors, so the exit code is 0 either way.
        std::printf("%s\n", core::IsValidOnlineId(args[0]) ? "valid" : "invalid");
        return 0;
    }
    if (command == "split" && count == 1) {
        return Split(args[0]);
    }
    // An option and its value come together, so the count is 1 or 3; two arguments fall through to
    // the usage text.
    if (command == "title" && (count == 1 || count == 3)) {
        long language = 0;
        if (count == 3 && (std::strcmp(args[1], "--lang") != 0 || !ParseNumber(args[2], &language))) {
            return Usage();
        }
        return Title(args[0], static_cast<uint32_t>(language));
    }
    if (command == "title-url" && count == 1) {
        return TitleUrl(args[0]);
    }
    if (command == "image" && count >= 1) {
        return Image(count, args);
    }
    if ((command == "avatar" || command == "icon") && (count == 1 || count == 3)) {
        // ParseNumber yields no negative number on success, so -1 can stand for "not given" and
        // stay apart from "--cancel-after 0".
        long cancelAfter = -1;
        if (count == 3 &&
            (std::strcmp(args[1], "--cancel-after") != 0 || !ParseNumber(args[2], &cancelAfter))) {
            return Usage();
        }
        return command == "avatar" ? RunJob<core::QelTgoJobAvatarImageLoad>(args[0], cancelAfter)
                                   : RunJob<core::QelTgoJobIconImageLoad>(args[0], cancelAfter);
    }
    // Reached by an unknown command and by a known one with the wrong number of arguments.
    return Usage();
}
