/*
 * Turns library texts into printable fields and lets a step wait for the events of a request it
 * posts. PostAndWait puts a Waiter from its own stack into g_waiters, posts while holding
 * g_waitLock and then sleeps; ObserveEvent takes the same lock, runs the handler of the matching
 * id and wakes the sleeper. Handlers therefore run under the lock and must not call PostAndWait or
 * ObserveEvent, and a post must not deliver its event on the calling thread before returning. The
 * text functions keep no state between calls.
 */
#include "tools/mailapitool/step_support.h"

#include "charconv/mail_front_end.h"
#include "mime/data_descriptor.h"

#include <openssl/sha.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace mailapitool {

namespace {

using Clock = std::chrono::steady_clock;

// The requests being waited for. Posting happens under the lock the callback
// takes, so that an event that comes before the id is known waits for it.
struct Waiter {
    // Stays 0 until the post returns; the lock is held all that time, so no callback compares
    // against the unset value.
    uint32_t id = 0;
    const EventHandler* handler = nullptr;
    bool done = false;
    mailapi::MailApiEvent last{};
    Clock::time_point end;
};

std::mutex g_waitLock;
std::condition_variable g_waitCond;
std::vector<Waiter*> g_waiters;

uint32_t CharsetOfMode(int32_t mode) {
    switch (mode) {
        case mailapi::MAILAPI_STRING_MODE_UTF16:
            return 1;
        case mailapi::MAILAPI_STRING_MODE_UTF8:
            return 2;
        case mailapi::MAILAPI_STRING_MODE_SJIS:
            return 8;
        default:
            return 0;
    }
}

}  // namespace

bool ConvertCharsets(const void* bytes, size_t size, uint32_t from, uint32_t to, std::string* out) {
    if (size == 0) {
        out->clear();
        return true;
    }
    mime::DataDescriptor input{};
    input.kind = mime::kDataMemory;
    input.charset = from;
    input.length = static_cast<uint32_t>(size);
    input.capacity = input.length;
    input.data = const_cast<void*>(bytes);
    // A first pass without an output buffer only yields the length; the second writes into a
    // buffer two bytes larger and is cut to the length it reports. *out changes only on success.
    mime::DataDescriptor counting{};
    counting.charset = to;
    if (charconv::ConvertText(&counting, &input) != charconv::kFrontOk) {
        return false;
    }
    std::string buffer(counting.length + 2, '\0');
    mime::DataDescriptor output{};
    output.kind = mime::kDataMemory;
    output.charset = to;
    output.capacity = static_cast<uint32_t>(buffer.size());
    output.data = buffer.data();
    if (charconv::ConvertText(&output, &input) != charconv::kFrontOk) {
        return false;
    }
    buffer.resize(output.length);
    *out = std::move(buffer);
    return true;
}

void ObserveEvent(const mailapi::MailApiEvent* event) {
    std::lock_guard<std::mutex> hold(g_waitLock);
    for (Waiter* waiter : g_waiters) {
        // done is tested before the handler, so a handler that has answered true is not run again
        // for later events of that id.
        if (waiter->id == event->requestId && !waiter->done && (*waiter->handler)(*event)) {
            waiter->last = *event;
            waiter->done = true;
            // Stamped in the callback, so the delay until the waiting thread wakes does not count
            // as elapsed time.
            waiter->end = Clock::now();
            g_waitCond.notify_all();
        }
    }
}

std::string EscapedBytes(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(size);
    for (size_t k = 0; k < size; ++k) {
        // Bytes of multi-byte UTF-8 characters are all 0x80 or above and never match these cases.
        // Doubling the backslash also keeps a real text of \N, shown as \\N, apart from the null
        // mark.
        switch (p[k]) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += static_cast<char>(p[k]);
        }
    }
    return out;
}

std::string EscapedText(const char* utf8) {
    return utf8 == nullptr ? std::string("\\N") : EscapedBytes(utf8, std::strlen(utf8));
}

size_t ModeTextBytes(const void* text, int32_t mode) {
    if (text == nullptr) {
        return 0;
    }
    // Counted in 16-bit units, because a plain letter has a zero byte that would stop strlen
    // early: "Hi" is 2 units, so 4 bytes.
    if (mode == mailapi::MAILAPI_STRING_MODE_UTF16) {
        const auto* units = static_cast<const char16_t*>(text);
        size_t n = 0;
        while (units[n] != 0) {
            ++n;
        }
        return 2 * n;
    }
    return std::strlen(static_cast<const char*>(text));
}

std::string ModeTextField(const void* text, int32_t mode, bool hex) {
    if (text == nullptr) {
        return "\\N";
    }
    const size_t size = ModeTextBytes(text, mode);
    if (hex) {
        return Hex(static_cast<const uint8_t*>(text), size);
    }
    if (mode == mailapi::MAILAPI_STRING_MODE_UTF8) {
        return EscapedBytes(text, size);
    }
    std::string utf8;
    // The conversion is reached only without hex and outside UTF-8 mode; a refused text still
    // shows its exact bytes.
    if (!ConvertCharsets(text, size, CharsetOfMode(mode), 2, &utf8)) {
        return "?" + Hex(static_cast<const uint8_t*>(text), size);
    }
    return EscapedBytes(utf8.data(), utf8.size());
}

std::string NarrowTextField(const char* text, bool hex) {
    if (text == nullptr) {
        return "\\N";
    }
    return hex ? Hex(reinterpret_cast<const uint8_t*>(text), std::strlen(text)) : EscapedText(text);
}

std::string FailedField(int32_t result) {
    return "!" + std::to_string(result);
}

std::string Sha256Hex(const void* bytes, size_t size) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(static_cast<const unsigned char*>(bytes), size, digest);
    return Hex(digest, sizeof digest);
}

bool PostAndWait(const std::function<uint32_t()>& post, const EventHandler& onEvent,
                 mailapi::MailApiEvent* last, int timeoutMs, int64_t* elapsedUs) {
    Waiter waiter;
    waiter.handler = &onEvent;
    std::unique_lock<std::mutex> hold(g_waitLock);
    g_waiters.push_back(&waiter);
    const Clock::time_point start = Clock::now();
    waiter.id = post();
    bool done = false;
    if (waiter.id != 0) {
        // The wait releases the lock so callbacks can run. The predicate matters because
        // notify_all wakes other waiters too.
        done = g_waitCond.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                   [&waiter] { return waiter.done; });
    }
    // Runs on success, timeout and a failed post alike, with the lock held again, so no callback
    // can reach the Waiter after this frame is gone.
    for (auto it = g_waiters.begin(); it != g_waiters.end(); ++it) {
        if (*it == &waiter) {
            g_waiters.erase(it);
            break;
        }
    }
    if (done) {
        *last = waiter.last;
        if (elapsedUs != nullptr) {
            *elapsedUs =
                std::chrono::duration_cast<std::chrono::microseconds>(waiter.end - start).count();
        }
    }
    return done;
}

// elapsedUs is written unconditionally and must not be null, unlike in PostAndWait.
int32_t TimedCall(const std::function<int32_t()>& call, int64_t* elapsedUs) {
    const Clock::time_point start = Clock::now();
    const int32_t result = call();
    *elapsedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    return result;
}

bool HasFlag(const Step& step, const char* flag) {
    for (const std::string& entry : step.flags) {
        if (entry == flag) {
            return true;
        }
    }
    return false;
}

// An option given with an empty value returns that empty value, not the fallback.
std::string OptionValue(const Step& step, const char* option, const std::string& fallback) {
    auto found = step.options.find(option);
    return found == step.options.end() ? fallback : found->second;
}

void PrintTime(const Step& step, int64_t elapsedUs) {
    if (HasFlag(step, "--time")) {
        PrintLine({"time", std::to_string(elapsedUs)});
    }
}

}  // namespace mailapitool
