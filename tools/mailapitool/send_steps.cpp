// The sending steps: send (the builder calls 56-66 in option order, then 67),
// invite (79), search-invite (78), resident-value (77), fetch-interval (76,
// 75) and time-base (74, 73).
#include "tools/mailapitool/tool_steps.h"

#include "tools/mailapitool/event_log.h"

#include "mailapi/mail_api.h"

#include "charconv/mail_front_end.h"
#include "mime/data_descriptor.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace mailapitool {

namespace {

using Clock = std::chrono::steady_clock;
using mailapi::MailApiBuilderHandle;

// Longer than the service client's bound on a pending send.
constexpr int64_t kFinalWaitMs = 15 * 60 * 1000;
// 300,000 ms, a third of the wait for a send; when no event comes within it, RunInvite reports a
// general error.
constexpr int64_t kInviteWaitMs = 5 * 60 * 1000;

// A text of the command line (UTF-8) in the library's string mode, with a
// terminator of two zero bytes (enough for every mode).
bool InStringMode(const std::string& utf8, std::vector<uint8_t>* out) {
    // The mode is asked for anew with each text, so nothing here goes stale when a step changes
    // it.
    const int32_t mode = mailapi::QelWubMailApi_GetStringMode();
    // UTF-8 is copied without passing through the converter, so malformed input is not refused in
    // this mode.
    if (mode == mailapi::MAILAPI_STRING_MODE_UTF8) {
        out->assign(utf8.begin(), utf8.end());
        out->push_back(0);
        out->push_back(0);
        return true;
    }
    mime::DataDescriptor input{};
    input.kind = mime::kDataMemory;
    input.charset = 2;
    input.length = static_cast<uint32_t>(utf8.size());
    // std::string keeps a zero byte right after its text, so a capacity of one more than the
    // length still covers readable memory.
    input.capacity = input.length + 1;
    input.data = const_cast<char*>(utf8.data());
    // Room for four output bytes per input byte plus four, of which the last two are held back
    // from the converter. Three input bytes give a buffer of 16 and a capacity of 14; if the
    // converter reports a length of 6, the vector is cut to 6 and the two zeros pushed at the end
    // make it 8.
    out->assign(4 * utf8.size() + 4, 0);
    mime::DataDescriptor output{};
    output.kind = mime::kDataMemory;
    output.charset = mode == mailapi::MAILAPI_STRING_MODE_UTF16 ? 1 : 8;
    output.capacity = static_cast<uint32_t>(out->size() - 2);
    output.data = out->data();
    // An empty text skips the converter and ends up as just the two zero bytes. On false, *out
    // still has its scratch size and must not be used.
    if (!utf8.empty() && charconv::ConvertText(&output, &input) != charconv::kFrontOk) {
        return false;
    }
    out->resize(utf8.empty() ? 0 : output.length);
    out->push_back(0);
    out->push_back(0);
    return true;
}

// named tells a missing name from an empty one. Callers need it because a null name pointer can
// mean either that none was given, which is passed on as null, or that its conversion failed,
// which stops the step.
struct Address {
    std::string address;
    std::string name;
    bool named = false;
};

// "addr" or "NAME <addr>" (a NAME in double quotes loses them).
Address ParseAddress(const std::string& text) {
    Address out;
    // The last '<' counts, so a name may contain one itself. An empty text has no '<' and leaves
    // through this branch before back() could be called on it.
    const size_t open = text.rfind('<');
    if (open == std::string::npos || text.back() != '>') {
        out.address = text;
        return out;
    }
    // For "Ann <a@b>" open is 4 and the size 9, so 3 characters from index 5 give "a@b"; the name
    // starts as "Ann " and loses its trailing space.
    out.address = text.substr(open + 1, text.size() - open - 2);
    std::string name = text.substr(0, open);
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    // Quotes go only as a pair, and those inside the name stay. A bare "<a@b>" gives an empty name
    // with named set, so it is passed on as an empty text, not as null.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
    }
    out.name = name;
    out.named = true;
    return out;
}

// Binary mode keeps the file's bytes exactly, line ends included. *out is left alone when the file
// does not open.
bool ReadHostFile(const std::string& path, std::string* out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The number is how many values the option takes, and RunBuilderOption indexes by it: values[1]
// for --attach-file-named, values[1] and values[2] for --attach-data. A new option needs its own
// branch there, since a name that no branch matches ends in the SetCharset call.
const std::vector<std::pair<std::string, int>> kBuilderOptions = {
    {"--from", 1},        {"--to", 1},          {"--cc", 1},
    {"--bcc", 1},         {"--reply-to", 1},    {"--subject", 1},
    {"--header", 1},      {"--body", 1},        {"--body-file", 1},
    {"--attach-file", 1}, {"--attach-file-named", 2}, {"--attach-data", 3},
    {"--charset", 1},
};

// The parsed numbers are not kept. RunSend and RunBuilderOption parse the same texts again and
// ignore whether that worked, so the bounds here and there have to stay equal.
bool CheckSend(const Step& step, std::string* problem) {
    int64_t value = 0;
    auto option = step.options.find("--send-mode");
    if (option != step.options.end() && !ParseNumber(option->second, INT32_MIN, INT32_MAX, &value)) {
        *problem = "bad --send-mode " + option->second;
        return false;
    }
    option = step.options.find("--cancel-after");
    // Zero up to one hour in milliseconds. Refusing negatives leaves -1 free as RunSend's mark for
    // an option that was not given.
    if (option != step.options.end() && !ParseNumber(option->second, 0, 3'600'000, &value)) {
        *problem = "bad --cancel-after " + option->second;
        return false;
    }
    for (const OptionUse& use : step.uses) {
        // RunBuilderOption splits at this colon. Without one, find gives npos, and both the name
        // and the value would become the whole text.
        if (use.name == "--header" && use.values[0].find(':') == std::string::npos) {
            *problem = "--header takes 'NAME: VALUE', not " + use.values[0];
            return false;
        }
        if (use.name == "--attach-data" &&
            !ParseNumber(use.values[1], INT32_MIN, INT32_MAX, &value)) {
            *problem = "bad --attach-data kind " + use.values[1];
            return false;
        }
    }
    return true;
}

// The builder state of one send step: texts converted to the string mode
// live as long as the calls that take them, attachment data until the send
// is over.
struct SendInputs {
    // Held by pointer so that growth of the vector moves only the pointers; the bytes already
    // handed to the library stay where they are.
    std::vector<std::unique_ptr<std::string>> data;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> texts;

    // The text in the string mode, or null when it cannot be converted.
    const void* Text(const std::string& utf8) {
        auto text = std::make_unique<std::vector<uint8_t>>();
        if (!InStringMode(utf8, text.get())) {
            return nullptr;
        }
        texts.push_back(std::move(text));
        // The vector holds at least its two zero bytes, so this is never null, even for an empty
        // text, and callers can take null as failure.
        return texts.back()->data();
    }
};

// Runs one builder option: the operation's opcode and result.
std::pair<uint32_t, int32_t> RunBuilderOption(MailApiBuilderHandle builder, const OptionUse& use,
                                              SendInputs* inputs) {
    using namespace mailapi;
    const std::string& first = use.values[0];
    // A text or file that fails before the library is reached is reported under the opcode of the
    // call it was meant for, so RunSend treats it like a failed call.
    auto unconvertible = [](uint32_t opcode) {
        return std::make_pair(opcode, MAILAPI_ERROR_GENERAL);
    };
    // The two arrays run in parallel: --to is kind 0, --cc is 1 and --bcc is 2.
    const int32_t kinds[] = {0, 1, 2};
    const char* const kindNames[] = {"--to", "--cc", "--bcc"};
    for (int k = 0; k < 3; ++k) {
        if (use.name == kindNames[k]) {
            const Address address = ParseAddress(first);
            const void* name = address.named ? inputs->Text(address.name) : nullptr;
            if (address.named && name == nullptr) {
                return unconvertible(MAILAPI_OP_ADD_RECIPIENT);
            }
            return {MAILAPI_OP_ADD_RECIPIENT,
                    QelWubMailApi_AddRecipient(builder, kinds[k], address.address.c_str(), name)};
        }
    }
    if (use.name == "--from" || use.name == "--reply-to") {
        // Both options follow the same address and name rules as the recipients; only the opcode
        // and the call differ.
        const bool from = use.name == "--from";
        const uint32_t opcode = from ? MAILAPI_OP_SET_FROM : MAILAPI_OP_SET_REPLY_TO;
        const Address address = ParseAddress(first);
        const void* name = address.named ? inputs->Text(address.name) : nullptr;
        if (address.named && name == nullptr) {
            return unconvertible(opcode);
        }
        return {opcode, from ? QelWubMailApi_SetFrom(builder, address.address.c_str(), name)
                             : QelWubMailApi_SetReplyTo(builder, address.address.c_str(), name)};
    }
    if (use.name == "--subject") {
        const void* subject = inputs->Text(first);
        return subject == nullptr ? unconvertible(MAILAPI_OP_SET_SUBJECT)
                                  : std::make_pair(uint32_t{MAILAPI_OP_SET_SUBJECT},
                                                   QelWubMailApi_SetSubject(builder, subject));
    }
    if (use.name == "--header") {
        // The first colon splits, so later ones stay in the value: "X-A:  b:c" gives the name
        // "X-A" and, with both spaces skipped, the value "b:c". Only spaces are skipped, not tabs.
        const size_t colon = first.find(':');
        size_t start = colon + 1;
        while (start < first.size() && first[start] == ' ') {
            ++start;
        }
        const std::string name = first.substr(0, colon);
        const void* value = inputs->Text(first.substr(start));
        return value == nullptr ? unconvertible(MAILAPI_OP_ADD_HEADER)
                                : std::make_pair(uint32_t{MAILAPI_OP_ADD_HEADER},
                                                 QelWubMailApi_AddHeader(builder, name.c_str(),
                                                                         value));
    }
    if (use.name == "--body" || use.name == "--body-file") {
        // For --body the value is the text itself; for --body-file it is a path, and the file's
        // content replaces it and is then treated as UTF-8 like any command line text.
        std::string text = first;
        if (use.name == "--body-file" && !ReadHostFile(first, &text)) {
            return unconvertible(MAILAPI_OP_ADD_BODY);
        }
        const void* body = inputs->Text(text);
        return body == nullptr ? unconvertible(MAILAPI_OP_ADD_BODY)
                               : std::make_pair(uint32_t{MAILAPI_OP_ADD_BODY},
                                                QelWubMailApi_AddBody(builder, body));
    }
    if (use.name == "--attach-file" || use.name == "--attach-file-named") {
        const void* name = nullptr;
        // Only --attach-file-named carries a second value, so the value count decides whether a
        // name is passed or the pointer stays null.
        if (use.values.size() > 1 && (name = inputs->Text(use.values[1])) == nullptr) {
            return unconvertible(MAILAPI_OP_ADD_ATTACHMENT_FILE);
        }
        return {MAILAPI_OP_ADD_ATTACHMENT_FILE,
                QelWubMailApi_AddAttachmentFile(builder, first.c_str(), name)};
    }
    if (use.name == "--attach-data") {
        // The file is read here and passed as bytes, whereas --attach-file hands its path to the
        // library.
        auto data = std::make_unique<std::string>();
        if (!ReadHostFile(first, data.get())) {
            return unconvertible(MAILAPI_OP_ADD_ATTACHMENT_DATA);
        }
        int64_t kind = 0;
        (void)ParseNumber(use.values[1], INT32_MIN, INT32_MAX, &kind);
        const void* name = nullptr;
        // A "-" as the third value means no name and leaves the pointer null.
        if (use.values[2] != "-" && (name = inputs->Text(use.values[2])) == nullptr) {
            return unconvertible(MAILAPI_OP_ADD_ATTACHMENT_DATA);
        }
        // Stored in inputs before the call, because the bytes have to outlive this function; the
        // reference below is to the stored string.
        inputs->data.push_back(std::move(data));
        const std::string& bytes = *inputs->data.back();
        return {MAILAPI_OP_ADD_ATTACHMENT_DATA,
                QelWubMailApi_AddAttachmentData(builder, static_cast<int32_t>(kind), bytes.data(),
                                                static_cast<uint32_t>(bytes.size()), name)};
    }
    // Reached by --charset, the one entry of kBuilderOptions without a branch above.
    return {MAILAPI_OP_SET_CHARSET, QelWubMailApi_SetCharset(builder, first.c_str())};
}

// Works by exclusion: whatever is neither started nor progress, error results included, ends the
// wait in RunSend.
bool IsFinalSendEvent(const KeptEvent& kept) {
    return kept.event.result != mailapi::MAILAPI_RESULT_SEND_STARTED &&
           kept.event.result != mailapi::MAILAPI_RESULT_SEND_PROGRESS;
}

int64_t MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Has the same signature as HasFlag in step_support.h; including that header here would make the
// unqualified calls ambiguous.
bool HasFlag(const Step& step, const char* flag) {
    for (const std::string& given : step.flags) {
        if (given == flag) {
            return true;
        }
    }
    return false;
}

// Applies the options in the order of step.uses and stops at the first failure, before anything is
// sent. Only then does it post, cancel if asked to, and wait for the final event.
StepResult RunSend(const Step& step) {
    using namespace mailapi;
    MailApiBuilderHandle builder = 0;
    int32_t rc = QelWubMailApi_CreateMessage(&builder, nullptr);
    if (rc != MAILAPI_OK) {
        PrintError(MAILAPI_OP_CREATE_MESSAGE, rc);
        return StepResult{1};
    }
    // Lives at function level so that it outlasts the wait below; inside the loop, attachment
    // bytes would be freed before the send has ended.
    SendInputs inputs;
    for (const OptionUse& use : step.uses) {
        const auto [opcode, result] = RunBuilderOption(builder, use, &inputs);
        if (result != MAILAPI_OK) {
            PrintError(opcode, result);
            return StepResult{1};
        }
    }
    // -1 is what SendMessage gets without --send-mode, so giving -1 explicitly makes the same
    // call.
    int64_t sendMode = -1;
    int64_t cancelAfter = -1;
    if (auto option = step.options.find("--send-mode"); option != step.options.end()) {
        (void)ParseNumber(option->second, INT32_MIN, INT32_MAX, &sendMode);
    }
    if (auto option = step.options.find("--cancel-after"); option != step.options.end()) {
        (void)ParseNumber(option->second, 0, 3'600'000, &cancelAfter);
    }
    // Taken before the post, so the time includes the sleep of --cancel-after: with 500 it is at
    // least 500,000 microseconds.
    const Clock::time_point start = Clock::now();
    const uint32_t id = QelWubMailApi_SendMessage(builder, static_cast<int32_t>(sendMode),
                                                  nullptr, nullptr, nullptr, 0);
    if (id == 0) {
        PrintError(MAILAPI_OP_SEND_MESSAGE, 0);
        return StepResult{1};
    }
    // Zero counts as given and cancels right after the post. The cancel result is only printed;
    // the step's outcome still comes from the final event.
    if (cancelAfter >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfter));
        PrintLine({"cancel", std::to_string(QelWubMailApi_CancelSend())});
    }
    KeptEvent final;
    if (!WaitForEvent(id, &IsFinalSendEvent, kFinalWaitMs, &final)) {
        PrintError(MAILAPI_OP_SEND_MESSAGE, MAILAPI_ERROR_GENERAL);
        return StepResult{1};
    }
    const int64_t us = MicrosecondsSince(start);
    PrintLine({"final", std::to_string(final.event.result), std::to_string(final.event.data0),
               final.payload});
    if (HasFlag(step, "--time")) {
        PrintLine({"time", std::to_string(us)});
    }
    // A failed send has already printed its final line, and its time if asked for, so the error
    // line comes in addition to them.
    if (final.event.result != MAILAPI_OK) {
        PrintError(MAILAPI_OP_SEND_MESSAGE, final.event.result);
        return StepResult{1};
    }
    return StepResult{0};
}

StepResult RunInvite(const Step& step) {
    using namespace mailapi;
    const Clock::time_point start = Clock::now();
    const uint32_t id =
        QelWubMailApi_SendInvite(step.words[0].c_str(), step.words[1].c_str());
    if (id == 0) {
        PrintError(MAILAPI_OP_SEND_INVITE, 0);
        return StepResult{1};
    }
    KeptEvent final;
    // The predicate accepts everything, so the first event with this id ends the wait, whatever
    // its result.
    if (!WaitForEvent(id, [](const KeptEvent&) { return true; }, kInviteWaitMs, &final)) {
        PrintError(MAILAPI_OP_SEND_INVITE, MAILAPI_ERROR_GENERAL);
        return StepResult{1};
    }
    PrintLine({"final", std::to_string(final.event.result)});
    if (HasFlag(step, "--time")) {
        PrintLine({"time", std::to_string(MicrosecondsSince(start))});
    }
    if (final.event.result != MAILAPI_OK) {
        PrintError(MAILAPI_OP_SEND_INVITE, final.event.result);
        return StepResult{1};
    }
    return StepResult{0};
}

// `result R`; a negative R fails the step.
StepResult ReportResult(uint32_t opcode, int32_t result) {
    // Printed for failures too: 3 gives "result 3" and success, while -60 gives "result -60", then
    // the error line and exit code 1.
    PrintLine({"result", std::to_string(result)});
    if (result < 0) {
        PrintError(opcode, result);
        return StepResult{1};
    }
    return StepResult{0};
}

StepResult RunSearchInvite(const Step&) {
    return ReportResult(mailapi::MAILAPI_OP_SEARCH_INVITE, mailapi::QelWubMailApi_SearchInvite(0));
}

bool CheckValue(const Step& step, std::string* problem) {
    int64_t value = 0;
    if (ParseNumber(step.words[0], INT32_MIN, INT32_MAX, &value)) {
        return true;
    }
    *problem = "bad value " + step.words[0];
    return false;
}

StepResult RunResidentValue(const Step& step) {
    int64_t value = 0;
    (void)ParseNumber(step.words[0], INT32_MIN, INT32_MAX, &value);
    return ReportResult(mailapi::MAILAPI_OP_SET_RESIDENT_VALUE,
                        mailapi::QelWubMailApi_SetResidentValue(static_cast<int32_t>(value)));
}

// Reads words[0] without a size test, relying on the minimum of one word in the table below. "get
// 5" and a lone "set" both fail on the word count.
bool CheckFetchInterval(const Step& step, std::string* problem) {
    int64_t value = 0;
    if (step.words[0] == "get" && step.words.size() == 1) {
        return true;
    }
    if (step.words[0] == "set" && step.words.size() == 2 &&
        ParseNumber(step.words[1], INT32_MIN, INT32_MAX, &value)) {
        return true;
    }
    *problem = "fetch-interval takes get, or set N";
    return false;
}

StepResult RunFetchInterval(const Step& step) {
    using namespace mailapi;
    const uint8_t selector = HasFlag(step, "--hx2") ? 1 : 0;
    if (step.words[0] == "set") {
        int64_t value = 0;
        (void)ParseNumber(step.words[1], INT32_MIN, INT32_MAX, &value);
        return ReportResult(MAILAPI_OP_SET_FETCH_INTERVAL,
                            QelWubMailApi_SetFetchInterval(static_cast<int32_t>(value), selector));
    }
    int32_t value = 0;
    // A get that does not return MAILAPI_OK prints a result line in place of the value line.
    const int32_t rc = QelWubMailApi_GetFetchInterval(&value, selector);
    if (rc != MAILAPI_OK) {
        return ReportResult(MAILAPI_OP_GET_FETCH_INTERVAL, rc);
    }
    PrintLine({"value", std::to_string(value)});
    return StepResult{0};
}

StepResult RunTimeBase(const Step& step) {
    using namespace mailapi;
    // Setting comes before reading, so the tick printed is the one in force after the set. A
    // failed set ends the step without a tick line.
    if (HasFlag(step, "--set")) {
        const int32_t rc = QelWubMailApi_SetTimeBase();
        if (rc != MAILAPI_OK) {
            PrintError(MAILAPI_OP_SET_TIME_BASE, rc);
            return StepResult{1};
        }
    }
    uint64_t tick = 0;
    const int32_t rc = QelWubMailApi_GetTimeBase(&tick);
    if (rc != MAILAPI_OK) {
        PrintError(MAILAPI_OP_GET_TIME_BASE, rc);
        return StepResult{1};
    }
    PrintLine({"tick", std::to_string(tick)});
    return StepResult{0};
}

}  // namespace

const std::vector<StepKind>& SendStepKinds() {
    // Built on the first call and kept, so the returned reference stays valid. The two numbers
    // must fit the words the functions index without checking: invite reads words[0] and words[1]
    // and has 2, 2, while fetch-interval takes "get" or "set N" and has 1, 2.
    static const std::vector<StepKind> kinds = {
        {"send", &RunSend, &CheckSend, {"--send-mode", "--cancel-after"}, {"--time"}, 0, 0,
         kBuilderOptions},
        {"invite", &RunInvite, nullptr, {}, {"--time"}, 2, 2},
        {"search-invite", &RunSearchInvite, nullptr, {}, {}, 0, 0},
        {"resident-value", &RunResidentValue, &CheckValue, {}, {}, 1, 1},
        {"fetch-interval", &RunFetchInterval, &CheckFetchInterval, {}, {"--hx2"}, 1, 2},
        {"time-base", &RunTimeBase, nullptr, {}, {"--set"}, 0, 0},
    };
    return kinds;
}

}  // namespace mailapitool
