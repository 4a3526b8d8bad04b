// The core steps: start, stop, request, cancel, sleep.
#include "tools/mailapitool/tool_steps.h"
#include "tools/mailapitool/step_support.h"

#include "tools/mailapitool/event_log.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/mail_api.h"
#include "mailapi/service_request.h"

#include "platform/kernel/kernel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mailapitool {

namespace {

using Clock = std::chrono::steady_clock;

// How long RunStart waits for the start event before it reports a general error.
constexpr int kStartWaitMs = 15000;
// Upper bound for the answer size in a request step, and so for the buffer RunRequest allocates.
constexpr int64_t kMaxAnswer = 65536;

// Guards the three values below, which carry the start result from the callback to RunStart.
std::mutex g_startLock;
std::condition_variable g_startCond;
uint32_t g_startId = 0;
bool g_startSeen = false;
int32_t g_startResult = 0;

int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The callback given to the library for its events. The line is printed before KeepEvent wakes any
// waiting step, so a step's own output comes after the event that released it. A start event is
// also passed to RunStart, provided its id is the one being waited for.
void PrintEvent(const mailapi::MailApiEvent* event) {
    PrintLine({"event", std::to_string(event->requestId), std::to_string(event->opcode),
               std::to_string(event->result), std::to_string(event->data0),
               std::to_string(event->data1), std::to_string(event->payloadLength)});
    ObserveEvent(event);
    KeepEvent(event);
    if (event->opcode == mailapi::MAILAPI_OP_START) {
        std::lock_guard<std::mutex> hold(g_startLock);
        if (event->requestId == g_startId) {
            g_startSeen = true;
            g_startResult = event->result;
            g_startCond.notify_all();
        }
    }
}

}  // namespace

// Turns the asynchronous start into a blocking step: it posts the start, waits for the event with
// the matching id and prints the result with the time taken.
StepResult RunStart(const Step&) {
    const Clock::time_point start = Clock::now();
    {
        // Clears what an earlier start step left, so that its result cannot be taken for this
        // one's.
        std::lock_guard<std::mutex> hold(g_startLock);
        g_startSeen = false;
        g_startId = 0;
    }
    std::unique_lock<std::mutex> hold(g_startLock);
    // The event may come before Start returns: the id is stored under the
    // lock the callback takes.
    g_startId = mailapi::QelWubMailApi_Start(&PrintEvent, Threadmgr_GetProcessId(), 2);
    // An id of 0 means the start was not accepted and no event will match, so the step fails
    // without waiting.
    if (g_startId == 0) {
        hold.unlock();
        PrintError(mailapi::MAILAPI_OP_START, 0);
        return StepResult{1};
    }
    // Waiting releases the lock, which lets a callback blocked on it go on and compare the id. The
    // predicate is tested again after each wake-up.
    const bool seen = g_startCond.wait_for(hold, std::chrono::milliseconds(kStartWaitMs),
                                           [] { return g_startSeen; });
    // With no event in time, g_startResult holds nothing from this start, so a general error
    // stands in.
    const int32_t result = seen ? g_startResult : mailapi::MAILAPI_ERROR_GENERAL;
    hold.unlock();
    PrintLine({"start", std::to_string(result), std::to_string(MillisecondsSince(start))});
    if (result != mailapi::MAILAPI_OK) {
        PrintError(mailapi::MAILAPI_OP_START, result);
        return StepResult{1};
    }
    SetLibraryStarted(true);
    return StepResult{0};
}

StepResult RunStop(const Step&) {
    const Clock::time_point start = Clock::now();
    mailapi::QelWubMailApi_Stop();
    SetLibraryStarted(false);
    PrintLine({"stop", std::to_string(MillisecondsSince(start))});
    return StepResult{0};
}

namespace {

// The parsed words of a request step; input stays empty when the step gives "-".
struct RequestWords {
    uint32_t method = 0;
    std::vector<uint8_t> input;
    uint32_t outSize = 0;
};

// Used by both CheckRequest and RunRequest, so the two accept the same words. It reads words 0 to
// 2 and relies on the step having them. On failure *problem holds the text for the user.
bool ParseRequest(const Step& step, RequestWords* out, std::string* problem) {
    int64_t method = 0;
    int64_t outSize = 0;
    if (!ParseNumber(step.words[0], 0, 0xFFFFFFFF, &method)) {
        *problem = "bad method " + step.words[0];
        return false;
    }
    if (step.words[1] != "-" && !ParseHex(step.words[1], &out->input)) {
        *problem = "bad input " + step.words[1];
        return false;
    }
    if (!ParseNumber(step.words[2], 0, kMaxAnswer, &outSize)) {
        *problem = "bad answer size " + step.words[2];
        return false;
    }
    // The ranges checked above make both casts lossless.
    out->method = static_cast<uint32_t>(method);
    out->outSize = static_cast<uint32_t>(outSize);
    return true;
}

}  // namespace

bool CheckRequest(const Step& step, std::string* problem) {
    RequestWords words;
    return ParseRequest(step, &words, problem);
}

bool CheckCancel(const Step& step, std::string* problem) {
    const std::string& what = step.words[0];
    if (what == "receive" || what == "send" || what == "search") {
        return true;
    }
    *problem = "cancel takes receive, send or search, not " + what;
    return false;
}

// The upper limit is one hour in milliseconds.
bool CheckSleep(const Step& step, std::string* problem) {
    int64_t ms = 0;
    if (ParseNumber(step.words[0], 0, 3'600'000, &ms)) {
        return true;
    }
    *problem = "bad sleep " + step.words[0];
    return false;
}

StepResult RunRequest(const Step& step) {
    RequestWords words;
    std::string problem;
    if (!ParseRequest(step, &words, &problem)) {
        PrintUsage(problem);
        return StepResult{2};
    }
    // An empty input or output is passed as a null pointer with size 0, as data() of an empty
    // vector need not be null.
    std::vector<uint8_t> output(words.outSize);
    uint32_t length = 0;
    const int32_t result = mailapi::ServiceRequest(
        words.method, words.input.empty() ? nullptr : words.input.data(),
        static_cast<uint32_t>(words.input.size()), output.empty() ? nullptr : output.data(),
        static_cast<uint32_t>(output.size()), mailapi::kNoWorker, nullptr, &length);
    PrintLine({"request", std::to_string(result), std::to_string(length),
               Hex(output.data(), length)});
    // The request's result is printed, not judged: the step succeeds even when the service
    // answered with an error.
    return StepResult{0};
}

StepResult RunCancel(const Step& step) {
    int32_t result = 0;
    if (step.words[0] == "receive") {
        result = mailapi::QelWubMailApi_CancelReceive();
    } else if (step.words[0] == "send") {
        result = mailapi::QelWubMailApi_CancelSend();
    } else {
        // The last branch is search, because CheckCancel lets no fourth word through.
        result = mailapi::QelWubMailApi_CancelSearch();
    }
    PrintLine({"cancel", std::to_string(result)});
    return StepResult{0};
}

StepResult RunSleep(const Step& step) {
    // The result can be ignored for a step that passed CheckSleep, which tests the same range.
    int64_t ms = 0;
    (void)ParseNumber(step.words[0], 0, 3'600'000, &ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return StepResult{0};
}

}  // namespace mailapitool
