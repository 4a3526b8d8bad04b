// HttpTransfer: one libcurl easy handle driven through its own multi handle on
// the caller's thread, so that every wait is a bounded curl_multi_poll that an
// abort from another thread can wake (curl_multi_wakeup).
#include "platform/oru/http_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qelplatform {

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait on the transfer's sockets: an abort is noticed
// within it even if the wake-up were missed.
constexpr int kPollSliceMs = 50;
// Body bytes buffered ahead of the reader before curl is paused.
constexpr size_t kPendingMax = 64 * 1024;
// A fourth redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS, which Finish reports as
// Status.
constexpr long kMaxRedirects = 3;

// The global set-up has to come before the handles. Create gets it by calling IsHttpUrl, which
// runs this, before it makes its own.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The prefix must be lower case, since only the text is folded. A C string's NUL ends the loop in
// time, but header data from curl has none, so OnHeader checks the length first.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != *prefix) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsHttpUrl(const char* url) {
    if (url == nullptr || !(StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"))) {
        return false;
    }
    // Spaces, control characters and DEL are refused before parsing, so no line break gets into a
    // request; bytes from 0x80 up are left to curl's parser.
    for (const char* p = url; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    InitCurlOnce();
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return false;
    }
    bool ok = curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK;
    char* host = nullptr;
    if (ok) {
        ok = curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr &&
             host[0] != '\0';
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    return ok;
}

// State shared by Drive and the callbacks. It has no lock because curl runs the callbacks inside
// Drive, on the reading thread; Abort uses just the multi handle and the atomic flag.
struct HttpTransfer::Impl {
    HttpTransfer* owner = nullptr;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    // curl keeps pointers to this list and to the bytes of body without copying them, so both must
    // outlive easy.
    curl_slist* routes = nullptr;
    std::string url;
    std::string body;
    HttpTimeouts timeouts{};
    uint64_t limit = 0;
    uint64_t received = 0;

    // Bytes from pendingAt on are unread; those before it were handed out and are dropped once the
    // reader has caught up.
    std::vector<unsigned char> pending;
    size_t pendingAt = 0;
    bool paused = false;
    bool added = false;
    bool headDone = false;
    bool done = false;
    // A head carried a Location field (reset at each status line).
    bool headHasLocation = false;
    HttpStatus failure = HttpStatus::Ok;
    Clock::time_point start;
    Clock::time_point lastActivity;

    size_t PendingBytes() const { return pending.size() - pendingAt; }

    // curl calls this for each header line, line end included, and for each head of a redirect
    // chain. Returning less than length makes curl break off; Finish then keeps the failure set
    // here.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t length = size * count;
        self->lastActivity = Clock::now();
        if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            self->headHasLocation = false;
        } else if (length >= 9 && StartsWithNoCase(data, "location:")) {
            self->headHasLocation = true;
        } else if ((length == 2 && data[0] == '\r') || (length == 1 && data[0] == '\n')) {
            // The blank line ends a head. A 302 with a Location leaves headDone false and the next
            // head is awaited; a 304 without one is final and fails as Status.
            long code = 0;
            curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
            const bool interim = code >= 100 && code < 200;
            // curl follows such an answer itself; the next head is the one.
            const bool followed = code >= 300 && code < 400 && self->headHasLocation;
            if (!interim && !followed) {
                self->headDone = true;
                // Stored before the checks below, so the code can still be read after a Status
                // failure.
                self->owner->responseCode_ = code;
                curl_off_t announced = -1;
                if (curl_easy_getinfo(self->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                    CURLE_OK) {
                    self->owner->contentLength_ = announced;
                }
                if (code < 200 || code > 299) {
                    self->failure = HttpStatus::Status;
                    return 0;
                }
                // An announced length over the limit ends the transfer before its body; when none
                // is announced, the count in OnBody has to catch it.
                if (self->limit != 0 && announced > 0 &&
                    static_cast<uint64_t>(announced) > self->limit) {
                    self->failure = HttpStatus::TooLarge;
                    return 0;
                }
            }
        }
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t length = size * count;
        self->lastActivity = Clock::now();
        if (self->failure != HttpStatus::Ok) {
            return 0;
        }
        // The chunk that would pass the limit is dropped whole: with limit 100 and 90 received, 10
        // more bytes fit and 11 fail.
        if (self->limit != 0 && self->received + length > self->limit) {
            self->failure = HttpStatus::TooLarge;
            return 0;
        }
        // The test looks at what is already waiting, so the buffer can pass kPendingMax by one
        // chunk. curl keeps a paused chunk and delivers it again, which is why received is not
        // raised here.
        if (self->PendingBytes() >= kPendingMax) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (self->pendingAt == self->pending.size()) {
            self->pending.clear();
            self->pendingAt = 0;
        }
        // An exception must not pass through curl's C frames, so it is turned into a failure.
        try {
            self->pending.insert(self->pending.end(), data, data + length);
        } catch (...) {
            self->failure = HttpStatus::NoMemory;
            return 0;
        }
        self->received += length;
        return length;
    }

    // Turns curl's result into the transfer's status. A failure set by a callback stays, since
    // curl would report it as a mere write error.
    void Finish(CURLcode code) {
        done = true;
        owner->busy_.store(false, std::memory_order_release);
        if (failure != HttpStatus::Ok) {
            return;
        }
        switch (code) {
            case CURLE_OK:
                // curl counts an answer such as 404 as a success, so the code is checked here as
                // well, along with an exchange that ended without a final head.
                if (!headDone || owner->responseCode_ < 200 || owner->responseCode_ > 299) {
                    failure = HttpStatus::Status;
                }
                break;
            case CURLE_OPERATION_TIMEDOUT:
                failure = HttpStatus::Timeout;
                break;
            case CURLE_OUT_OF_MEMORY:
                failure = HttpStatus::NoMemory;
                break;
            case CURLE_TOO_MANY_REDIRECTS:
                failure = HttpStatus::Status;
                break;
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
                failure = HttpStatus::BadUrl;
                break;
            default:
                failure = HttpStatus::Connect;
                break;
        }
    }
};

// Prepares the handles but starts nothing; Drive adds easy to multi on the first WaitHead or Read.
// Once transfer exists it owns impl, so each later failure deletes transfer alone.
HttpTransfer* HttpTransfer::Create(const HttpRequestSpec& plan, HttpStatus* status) {
    HttpStatus ignored;
    HttpStatus& result = status != nullptr ? *status : ignored;
    if (!IsHttpUrl(plan.url) || (plan.body == nullptr && plan.bodySize != 0)) {
        result = HttpStatus::BadUrl;
        return nullptr;
    }
    auto* impl = new (std::nothrow) Impl;
    if (impl == nullptr) {
        result = HttpStatus::NoMemory;
        return nullptr;
    }
    auto* transfer = new (std::nothrow) HttpTransfer(impl);
    if (transfer == nullptr) {
        delete impl;
        result = HttpStatus::NoMemory;
        return nullptr;
    }
    impl->owner = transfer;
    try {
        impl->url = plan.url;
        if (plan.post && plan.body != nullptr) {
            impl->body.assign(static_cast<const char*>(plan.body), plan.bodySize);
        }
    } catch (...) {
        delete transfer;
        result = HttpStatus::NoMemory;
        return nullptr;
    }
    impl->timeouts = plan.timeouts;
    impl->limit = plan.limit;
    impl->easy = curl_easy_init();
    impl->multi = curl_multi_init();
    if (impl->easy == nullptr || impl->multi == nullptr) {
        delete transfer;
        result = HttpStatus::NoMemory;
        return nullptr;
    }
    char routes[16][320];
    const int32_t routeCount = HxConnectRoutes(routes, 16);
    for (int32_t i = 0; i < routeCount; ++i) {
        curl_slist* next = curl_slist_append(impl->routes, routes[i]);
        // On failure curl_slist_append returns null and leaves the list as it was: this route is
        // skipped and the earlier ones stay.
        if (next != nullptr) {
            impl->routes = next;
        }
    }
    CURL* e = impl->easy;
    curl_easy_setopt(e, CURLOPT_URL, impl->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // The platform reaches its servers directly; a proxy of the environment
    // must not see the account's requests.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "qel-hx/1.0");
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, impl);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, impl);
    if (plan.timeouts.connectMs != 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(plan.timeouts.connectMs));
    }
    if (plan.timeouts.totalMs != 0) {
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(plan.timeouts.totalMs));
    }
    if (impl->routes != nullptr) {
        curl_easy_setopt(e, CURLOPT_CONNECT_TO, impl->routes);
    }
    if (plan.post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // curl does not copy these bytes. For a POST without a body the string is empty but its
        // pointer is not null, so curl sends zero bytes instead of asking a read callback.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, impl->body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(impl->body.size()));
    }
    result = HttpStatus::Ok;
    return transfer;
}

// Also runs for a half-built transfer from Create, hence the null checks. The easy handle leaves
// the multi handle before either is cleaned up, and the route list goes after the handle that
// points to it.
HttpTransfer::~HttpTransfer() {
    if (impl_->multi != nullptr && impl_->easy != nullptr && impl_->added) {
        curl_multi_remove_handle(impl_->multi, impl_->easy);
    }
    if (impl_->easy != nullptr) {
        curl_easy_cleanup(impl_->easy);
    }
    if (impl_->multi != nullptr) {
        curl_multi_cleanup(impl_->multi);
    }
    curl_slist_free_all(impl_->routes);
    delete impl_;
}

// The flag is set before the wake-up, so the woken loop finds it. The multi handle stays the same
// from Create to the destructor, which lets another thread read it without a lock.
void HttpTransfer::Abort() {
    aborted_.store(true, std::memory_order_release);
    if (impl_->multi != nullptr) {
        curl_multi_wakeup(impl_->multi);
    }
}

HttpStatus HttpTransfer::WaitHead() { return Drive(true, nullptr, 0, nullptr); }

HttpStatus HttpTransfer::Read(void* buffer, size_t size, size_t* done) {
    if (done == nullptr || (buffer == nullptr && size != 0)) {
        return HttpStatus::State;
    }
    *done = 0;
    return Drive(false, buffer, size, done);
}

// One loop serves both callers: WaitHead stops at the final head, Read at the first buffered bytes
// or the end of the body. Each round first answers from stored state, in the order abort, failure,
// head, bytes, end, then lets curl work and waits. So the reader still gets the buffered tail
// after curl is done, but no more bytes once a failure is set.
HttpStatus HttpTransfer::Drive(bool untilHead, void* buffer, size_t size, size_t* done) {
    Impl* im = impl_;
    if (!im->added) {
        if (curl_multi_add_handle(im->multi, im->easy) != CURLM_OK) {
            return HttpStatus::NoMemory;
        }
        im->added = true;
        im->start = Clock::now();
        im->lastActivity = im->start;
        busy_.store(true, std::memory_order_release);
    }
    for (;;) {
        if (IsAborted()) {
            // An earlier failure is kept, so an abort after a time-out still answers Timeout. An
            // abort after a complete body answers Aborted.
            if (im->failure == HttpStatus::Ok) {
                im->failure = HttpStatus::Aborted;
            }
            busy_.store(false, std::memory_order_release);
        }
        if (im->failure != HttpStatus::Ok) {
            return im->failure;
        }
        if (untilHead && im->headDone) {
            return HttpStatus::Ok;
        }
        if (!untilHead && im->PendingBytes() > 0) {
            if (size == 0) {
                return HttpStatus::Ok;
            }
            // Read returns what is there and does not wait to fill the buffer: size 1000 with 300
            // pending gives 300.
            const size_t n = std::min(size, im->PendingBytes());
            std::memcpy(buffer, im->pending.data() + im->pendingAt, n);
            im->pendingAt += n;
            *done = n;
            // Resumes once the buffer is drained. The flag is cleared first because
            // curl_easy_pause may call OnBody from within, and that may pause again.
            if (im->paused && im->PendingBytes() == 0) {
                im->paused = false;
                curl_easy_pause(im->easy, CURLPAUSE_CONT);
            }
            return HttpStatus::Ok;
        }
        if (im->done) {
            return HttpStatus::Ok;
        }
        int running = 0;
        if (curl_multi_perform(im->multi, &running) != CURLM_OK) {
            im->failure = HttpStatus::NoMemory;
            continue;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(im->multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == im->easy) {
                im->Finish(message->data.result);
            }
        }
        // There is something to answer, so the loop goes back to its top without spending a slice
        // in the poll.
        if (im->failure != HttpStatus::Ok || im->done || im->PendingBytes() > 0 ||
            (untilHead && im->headDone)) {
            continue;
        }
        const Clock::time_point now = Clock::now();
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - im->lastActivity).count();
        const auto total =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - im->start).count();
        // Checked after curl has run, so bytes that waited in the socket while the caller was away
        // count first. With idleMs 10000, an idle time of 10000 ms still passes and 10001 fails.
        if ((im->timeouts.idleMs != 0 && idle > static_cast<long long>(im->timeouts.idleMs)) ||
            (im->timeouts.totalMs != 0 && total > static_cast<long long>(im->timeouts.totalMs))) {
            im->failure = HttpStatus::Timeout;
            busy_.store(false, std::memory_order_release);
            continue;
        }
        curl_multi_poll(im->multi, nullptr, 0, kPollSliceMs, nullptr);
    }
}

}  // namespace qelplatform
