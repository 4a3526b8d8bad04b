// The steps that talk to the service about the inbox: sync (the new
// messages), read (a message loaded and read through every accessor) and
// flag.
#include "tools/mailapitool/receive_steps.h"
#include "tools/mailapitool/step_support.h"

#include "mailapi/mail_api.h"

#include "platform/kernel/kernel.h"

#include <fstream>
#include <iterator>
#include <cstring>
#include <vector>

namespace mailapitool {

namespace {

constexpr int64_t kDefaultBuffer = 65536;
// The limit for --buffer. PrintBody and PrintParts each allocate a buffer of the chosen size, so
// this also bounds what a mistyped option can make them reserve.
constexpr int64_t kMaxBuffer = 64 * 1024 * 1024;

// Puts the failure on standard error and yields exit code 1, which ends the list of steps in main
// or is kept as the code of a bg step.
StepResult Failed(uint32_t opcode, int32_t result) {
    PrintError(opcode, result);
    return StepResult{1};
}

// Every event of a request but the progress of a fetch it makes (results 6,
// and 4 for its last 100) ends it.
bool NotProgress(const mailapi::MailApiEvent& event) {
    return event.result != mailapi::MAILAPI_RESULT_FETCH_PROGRESS &&
           event.result != mailapi::MAILAPI_RESULT_SEND_PROGRESS;
}

// Posts and waits for the single event of the operation; its result, or -1
// when nothing came.
int32_t PostOne(const std::function<uint32_t()>& post, mailapi::MailApiEvent* last = nullptr,
                int64_t* elapsedUs = nullptr, const EventHandler& onEvent = NotProgress) {
    mailapi::MailApiEvent event{};
    if (!PostAndWait(post, onEvent, &event, 300000, elapsedUs)) {
        // Without an ending event *last stays as the caller set it, so callers pass a zeroed event
        // and find zeros in it after this result.
        return mailapi::MAILAPI_ERROR_GENERAL;
    }
    // The copied event outlives the wait, but text its payload points to does not. Callers may use
    // its plain values afterwards; text must be copied inside onEvent, as PartReader::Payload
    // does.
    if (last != nullptr) {
        *last = event;
    }
    return event.result;
}

// A session (7) with "INBOX" selected (14): its handle, or 0 with the error
// printed. *result gets the start's result (0 online, 1 cached only).
mailapi::MailApiSessionHandle OpenInbox(int32_t* result) {
    mailapi::MailApiEvent event{};
    *result = PostOne([] { return mailapi::QelWubMailApi_StartSession(-1, nullptr); }, &event);
    // A session that can read only the cache is still usable, so both results go on to the folder
    // selection.
    if (*result != mailapi::MAILAPI_OK && *result != mailapi::MAILAPI_RESULT_CACHE_ONLY) {
        PrintError(mailapi::MAILAPI_OP_START_SESSION, *result);
        return 0;
    }
    // The start event carries the session handle in data1; GetMessage returns its message handle
    // the same way.
    const mailapi::MailApiSessionHandle session = event.data1;
    // The folder name has to be in the current string mode. The string lives until PostOne
    // returns, so the pointer stays good while the operation is waited for.
    std::string inbox;
    (void)ModeTextOf("INBOX", &inbox);
    const int32_t selected =
        PostOne([&] { return mailapi::QelWubMailApi_SelectFolder(session, inbox.data()); });
    // The caller gets 0 and has no handle to close, so the session that was already started must
    // be stopped here.
    if (selected != mailapi::MAILAPI_OK) {
        PrintError(mailapi::MAILAPI_OP_SELECT_FOLDER, selected);
        (void)PostOne([session] { return mailapi::QelWubMailApi_StopSession(session); });
        return 0;
    }
    return session;
}

// Waits for the stop to finish but drops its result, so a step reports how its own operation went
// and not how the closing went.
void CloseInbox(mailapi::MailApiSessionHandle session) {
    (void)PostOne([session] { return mailapi::QelWubMailApi_StopSession(session); });
}

// Addresses are narrow text in every string mode, unlike the display names printed beside them,
// which go through ModeTextField.
std::string Address(const char* address, bool hex) {
    return NarrowTextField(address, hex);
}

// The bytes of a host file, read whole; false when it cannot be read.
bool ReadHostFile(const char* devicePath, std::string* out) {
    // The library saves to device paths, while std::ifstream needs a path of the host, so the path
    // is translated first.
    char host[4096];
    if (LibKernel_GetHostPath(devicePath, host, sizeof host) != 0) {
        return false;
    }
    std::ifstream in(host, std::ios::binary);
    if (!in) {
        return false;
    }
    // Stream buffer iterators copy every byte without skipping white space, and the binary mode
    // keeps line ends as they are; size and digest depend on both. An empty file gives an empty
    // string and true.
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

struct ReadOptions {
    bool hex = false;
    bool async = false;
    bool cacheOnly = false;
    // Needed beside level because 0 and negative numbers are accepted levels, so no value of level
    // could stand for an option that was not given.
    bool haveLevel = false;
    int32_t level = 0;
    uint32_t buffer = kDefaultBuffer;
    std::string save;
};

// Serves both CheckRead, while the command is parsed, and RunRead, when the step runs. Values are
// taken in command order, so "--buffer 10 --buffer 20" leaves 20. A --header is passed over here;
// PrintHeaders reads those from the step itself.
bool ParseReadOptions(const Step& step, ReadOptions* out, std::string* problem) {
    out->hex = HasFlag(step, "--hex");
    out->async = HasFlag(step, "--async");
    out->cacheOnly = HasFlag(step, "--cache-only");
    int64_t value = 0;
    for (const auto& [option, text] : step.ordered) {
        if (option == "--level") {
            if (!ParseNumber(text, -2, INT32_MAX, &value)) {
                *problem = "bad --level " + text;
                return false;
            }
            out->haveLevel = true;
            out->level = static_cast<int32_t>(value);
        } else if (option == "--buffer") {
            // Zero is allowed and makes the buffer reads run with an empty buffer.
            if (!ParseNumber(text, 0, kMaxBuffer, &value)) {
                *problem = "bad --buffer " + text;
                return false;
            }
            out->buffer = static_cast<uint32_t>(value);
        } else if (option == "--save") {
            if (text.empty() || text.size() > 200) {
                *problem = "bad --save " + text;
                return false;
            }
            out->save = text;
        }
    }
    return true;
}

// A part's answers, by the direct or the posted operations.
class PartReader {
  public:
    // Keeps only the handle and does not release it, so the reader must not be used once RunRead
    // has closed the session.
    PartReader(mailapi::MailApiMessageHandle message, bool async)
        : message_(message), async_(async) {}

    int32_t Type(int32_t index, int32_t* type) {
        if (!async_) {
            return mailapi::QelWubMailApi_GetPartType(message_, index, type);
        }
        // The posted form carries the type as a number in the payload itself, not as an address.
        // If no event comes, the zeroed event makes the type 0 and the result tells of the
        // failure.
        mailapi::MailApiEvent event{};
        const int32_t rc = PostOne(
            [&] { return mailapi::QelWubMailApi_GetPartTypeAsync(message_, index); }, &event);
        *type = static_cast<int32_t>(event.payload);
        return rc;
    }

    // Copies of the texts: a posted answer lives only during its event.
    int32_t Charset(int32_t index, std::string* charset, bool* present) {
        if (!async_) {
            // Starting from null lets present tell a missing charset from an empty one; both leave
            // an empty string in *charset.
            const char* text = nullptr;
            const int32_t rc = mailapi::QelWubMailApi_GetPartCharset(message_, index, &text);
            *present = text != nullptr;
            *charset = text == nullptr ? "" : text;
            return rc;
        }
        return Payload([&] { return mailapi::QelWubMailApi_GetPartCharsetAsync(message_, index); },
                       charset, present);
    }

    int32_t Text(int32_t index, std::string* text, bool* present) {
        if (!async_) {
            const void* answer = nullptr;
            uint32_t length = 0;
            const int32_t rc =
                mailapi::QelWubMailApi_GetPartText(message_, index, &answer, &length);
            *present = answer != nullptr;
            // The length is given explicitly, so zero bytes inside a part's text are kept.
            // Charset, in contrast, ends at the first zero byte.
            text->assign(static_cast<const char*>(answer), answer == nullptr ? 0 : length);
            return rc;
        }
        return Payload([&] { return mailapi::QelWubMailApi_GetPartTextAsync(message_, index); },
                       text, present);
    }

    // In the posted form the library fills the caller's vector while PostOne waits, so the vector
    // must not be resized or freed before the event has come. The length is then taken from the
    // event.
    int32_t Buffer(int32_t index, std::vector<uint8_t>* buffer, uint32_t* length) {
        if (!async_) {
            return mailapi::QelWubMailApi_GetPartTextToBuffer(
                message_, index, buffer->data(), static_cast<uint32_t>(buffer->size()), length);
        }
        mailapi::MailApiEvent event{};
        const int32_t rc = PostOne(
            [&] {
                return mailapi::QelWubMailApi_GetPartTextToBufferAsync(
                    message_, index, buffer->data(), static_cast<uint32_t>(buffer->size()));
            },
            &event);
        *length = event.payloadLength;
        return rc;
    }

    int32_t Name(int32_t index, std::string* name, bool* present) {
        if (!async_) {
            const void* answer = nullptr;
            const int32_t rc = mailapi::QelWubMailApi_GetPartFileName(message_, index, &answer);
            *present = answer != nullptr;
            // The direct call gives no length, so the size in bytes is measured by the current
            // string mode; a plain strlen would not do for every mode.
            name->assign(static_cast<const char*>(answer),
                         answer == nullptr ? 0 : ModeTextBytes(answer, CurrentMode()));
            return rc;
        }
        return Payload([&] { return mailapi::QelWubMailApi_GetPartFileNameAsync(message_, index); },
                       name, present);
    }

  private:
    // Shared by the posted forms of Charset, Text and Name. It passes PostOne its own handler,
    // because the answer has to be copied while the event is being handled.
    int32_t Payload(const std::function<uint32_t()>& post, std::string* out, bool* present) {
        *present = false;
        // Cleared before posting, so a failed or unanswered request leaves an empty, absent text
        // and not what the caller's string held before.
        out->clear();
        return PostOne(post, nullptr, nullptr, [&](const mailapi::MailApiEvent& event) {
            // False keeps the wait going past progress events; true ends it with the event that
            // holds the answer.
            if (!NotProgress(event)) {
                return false;
            }
            // A zero payload means there is no text at all, which leaves *present false; an empty
            // text still has an address and counts as present.
            if (event.payload != 0) {
                *present = true;
                out->assign(reinterpret_cast<const char*>(event.payload), event.payloadLength);
            }
            return true;
        });
    }

    mailapi::MailApiMessageHandle message_;
    bool async_;
};

// A text field of the mode from bytes copied out of an answer.
std::string CopiedModeText(const std::string& bytes, bool present, bool hex) {
    // The mark for null keeps an absent text apart from an empty one in the output.
    if (!present) {
        return "\\N";
    }
    std::string terminated = bytes;
    // The copied bytes may come without a terminator. Two zero bytes end the text whether its
    // characters take one byte or two; the string's own terminator would supply just one.
    terminated.append(2, '\0');
    return ModeTextField(terminated.data(), CurrentMode(), hex);
}

void PrintAddressLine(const char* keyword, int32_t rc, const void* name, const char* address,
                      bool hex) {
    if (rc != mailapi::MAILAPI_OK) {
        // The mark fills both columns, so a from or reply-to line has three fields whether the
        // call worked or not. The name and address are not looked at after a failure.
        PrintLine({keyword, FailedField(rc), FailedField(rc)});
        return;
    }
    PrintLine({keyword, ModeTextField(name, CurrentMode(), hex), Address(address, hex)});
}

void PrintHeaders(mailapi::MailApiMessageHandle message, const Step& step, bool hex) {
    const void* name = nullptr;
    const char* address = nullptr;
    int32_t rc = mailapi::QelWubMailApi_GetFrom(message, &name, &address);
    PrintAddressLine("from", rc, name, address, hex);
    rc = mailapi::QelWubMailApi_GetReplyTo(message, &name, &address);
    PrintAddressLine("reply-to", rc, name, address, hex);
    static const char* const kKinds[] = {"to", "cc", "bcc"};
    // The number passed to the library is also the index into kKinds: 0 is to, 1 is cc and 2 is
    // bcc.
    for (int32_t kind = 0; kind < 3; ++kind) {
        const int32_t count = mailapi::QelWubMailApi_GetRecipientCount(message, kind);
        // A negative count is an error code. It is printed as a failed field, and the loop below
        // then runs zero times, so the other kinds still get their lines.
        PrintLine(
            {"recipients", kKinds[kind], count < 0 ? FailedField(count) : std::to_string(count)});
        for (int32_t i = 0; i < count; ++i) {
            rc = mailapi::QelWubMailApi_GetRecipient(message, kind, i, &name, &address);
            if (rc != mailapi::MAILAPI_OK) {
                PrintLine({"recipient", kKinds[kind], std::to_string(i), FailedField(rc),
                           FailedField(rc)});
            } else {
                PrintLine({"recipient", kKinds[kind], std::to_string(i),
                           ModeTextField(name, CurrentMode(), hex), Address(address, hex)});
            }
        }
    }
    const void* subject = nullptr;
    rc = mailapi::QelWubMailApi_GetSubject(message, &subject);
    PrintLine({"subject", rc != mailapi::MAILAPI_OK ? FailedField(rc)
                                                    : ModeTextField(subject, CurrentMode(), hex)});
    // Walks the options in command order, so repeated --header options give one line each, in the
    // order they were asked for.
    for (const auto& [option, header] : step.ordered) {
        if (option != "--header") {
            continue;
        }
        const char* value = nullptr;
        rc = mailapi::QelWubMailApi_GetHeader(message, header.c_str(), &value);
        PrintLine({"header", EscapedText(header.c_str()),
                   rc != mailapi::MAILAPI_OK ? FailedField(rc) : NarrowTextField(value, hex)});
    }
}

// Reads the body twice, once through the library's own pointer and once into a buffer of the
// --buffer size, so that both accessors show up in the output.
void PrintBody(mailapi::MailApiMessageHandle message, const ReadOptions& options) {
    const void* body = nullptr;
    const int32_t rc = mailapi::QelWubMailApi_GetBodyText(message, &body);
    PrintLine({"body", rc != mailapi::MAILAPI_OK
                           ? FailedField(rc)
                           : ModeTextField(body, CurrentMode(), options.hex)});
    std::vector<uint8_t> buffer(options.buffer);
    uint32_t length = 0;
    const int32_t result = mailapi::QelWubMailApi_GetBodyTextToBuffer(
        message, buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
    // A truncated read still filled the buffer, so its length and digest are printed too. For
    // other results both columns are "-".
    const bool ok = result == mailapi::MAILAPI_OK || result == mailapi::MAILAPI_RESULT_TRUNCATED;
    PrintLine({"body-buffer", std::to_string(result), ok ? std::to_string(length) : "-",
               ok ? Sha256Hex(buffer.data(), length) : "-"});
}

void PrintParts(mailapi::MailApiMessageHandle message, const ReadOptions& options) {
    const int32_t count = mailapi::QelWubMailApi_GetPartCount(message);
    PrintLine({"parts", count < 0 ? FailedField(count) : std::to_string(count)});
    // With --async the part accessors below go through the posted operations; the count itself is
    // read directly either way.
    PartReader reader(message, options.async);
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        int32_t rc = reader.Type(i, &type);
        // Each accessor's failure goes into its own column as a mark, so one failing call doesn't
        // hide what the others returned for the same part.
        const std::string typeField =
            rc != mailapi::MAILAPI_OK ? FailedField(rc) : std::to_string(type);
        std::string charset;
        bool present = false;
        rc = reader.Charset(i, &charset, &present);
        const std::string charsetField = rc != mailapi::MAILAPI_OK ? FailedField(rc)
                                         : present ? NarrowTextField(charset.c_str(), options.hex)
                                                   : "\\N";
        std::string name;
        rc = reader.Name(i, &name, &present);
        const std::string nameField = rc != mailapi::MAILAPI_OK
                                          ? FailedField(rc)
                                          : CopiedModeText(name, present, options.hex);
        std::string text;
        rc = reader.Text(i, &text, &present);
        if (rc != mailapi::MAILAPI_OK) {
            PrintLine({"part", std::to_string(i), typeField, charsetField, nameField,
                       FailedField(rc), FailedField(rc)});
        } else {
            // The text is shown as size and digest, which keeps a long or binary part on one line.
            // Both lines of this branch have seven fields, like the failed form above.
            PrintLine({"part", std::to_string(i), typeField, charsetField, nameField,
                       std::to_string(text.size()), Sha256Hex(text.data(), text.size())});
        }
        // A new zeroed buffer for each part, so bytes of the part before can't get into this
        // part's digest.
        std::vector<uint8_t> buffer(options.buffer);
        uint32_t length = 0;
        const int32_t result = reader.Buffer(i, &buffer, &length);
        const bool ok =
            result == mailapi::MAILAPI_OK || result == mailapi::MAILAPI_RESULT_TRUNCATED;
        PrintLine({"part-buffer", std::to_string(i), std::to_string(result),
                   ok ? std::to_string(length) : "-", ok ? Sha256Hex(buffer.data(), length) : "-"});
    }
}

void PrintAttachments(mailapi::MailApiMessageHandle message, const ReadOptions& options) {
    const int32_t count = mailapi::QelWubMailApi_GetAttachmentCount(message);
    PrintLine({"attachments", count < 0 ? FailedField(count) : std::to_string(count)});
    // Without --save each attachment goes to a file of the tool's own in the
    // work directory, read back and removed.
    const std::string folder = options.save.empty() ? "wd0:/mailapitool" : options.save;
    // The result is ignored since the directory may be there from an earlier read; the attachment
    // lines report whether saving worked.
    if (options.save.empty()) {
        (void)LibKernel_MakeDir(folder.c_str(), 0);
    }
    for (int32_t i = 0; i < count; ++i) {
        const void* name = nullptr;
        int32_t type = 0;
        int32_t rc = mailapi::QelWubMailApi_GetAttachmentInfo(message, i, &name, &type);
        // Turned into text at once, because rc is used again below for the save and name belongs
        // to the library.
        const std::string nameField = rc != mailapi::MAILAPI_OK
                                          ? FailedField(rc)
                                          : ModeTextField(name, CurrentMode(), options.hex);
        const std::string typeField =
            rc != mailapi::MAILAPI_OK ? FailedField(rc) : std::to_string(type);
        // Files are named by index and not by the attachment's name, so two attachments with the
        // same name don't overwrite each other: the first is attachment-0, the second
        // attachment-1.
        const std::string path = folder + "/attachment-" + std::to_string(i);
        rc = mailapi::QelWubMailApi_SaveAttachment(message, i, path.c_str());
        std::string bytes;
        // A save counts as done only when the file can be read back; otherwise the line shows a
        // general error even though the call reported success.
        if (rc == mailapi::MAILAPI_OK && !ReadHostFile(path.c_str(), &bytes)) {
            rc = mailapi::MAILAPI_ERROR_GENERAL;
        }
        // Runs after a failed save as well, so that a partly written file doesn't stay behind.
        // With --save the files are kept.
        if (options.save.empty()) {
            (void)LibKernel_RemoveFile(path.c_str());
        }
        if (rc != mailapi::MAILAPI_OK) {
            PrintLine({"attachment", std::to_string(i), nameField, typeField, FailedField(rc),
                       FailedField(rc)});
        } else {
            PrintLine({"attachment", std::to_string(i), nameField, typeField,
                       std::to_string(bytes.size()), Sha256Hex(bytes.data(), bytes.size())});
        }
    }
}

}  // namespace

bool CheckRead(const Step& step, std::string* problem) {
    ReadOptions options;
    // Parses only to find a bad value early; the options are dropped and RunRead parses the same
    // step again.
    return ParseReadOptions(step, &options, problem);
}

bool CheckFlag(const Step& step, std::string* problem) {
    int64_t bits = 0;
    // The indexes are valid because the step table asks for exactly three words and ParseStep
    // counts them before this check. The wider int64_t holds the whole range up to 0xFFFFFFFF,
    // which a signed 32-bit number could not.
    if (!ParseNumber(step.words[1], 0, 0xFFFFFFFF, &bits)) {
        *problem = "bad flag bits " + step.words[1];
        return false;
    }
    if (step.words[2] != "set" && step.words[2] != "clear") {
        *problem = "flag takes set or clear, not " + step.words[2];
        return false;
    }
    return true;
}

StepResult RunSync(const Step& step) {
    int32_t started = 0;
    const mailapi::MailApiSessionHandle session = OpenInbox(&started);
    // Printed before the handle is tested, so the start's result appears even when the session or
    // the folder selection failed.
    PrintLine({"session", std::to_string(started)});
    // OpenInbox has already printed the error and stopped any session it started, so only the exit
    // code is left to give.
    if (session == 0) {
        return StepResult{1};
    }
    const uint8_t flag = HasFlag(step, "--flag") ? 1 : 0;
    mailapi::MailApiEvent last{};
    int64_t elapsed = 0;
    const bool done =
        PostAndWait([&] { return mailapi::QelWubMailApi_GetNewMessagesByUid(session, flag); },
                    [](const mailapi::MailApiEvent& event) {
                        // A nonzero data0 is the position of a new message, and the wait goes on
                        // after its line is printed. Zero marks the closing event, which ends up
                        // in last.
                        if (event.data0 == 0) {
                            return true;
                        }
                        // The UID is copied by its length, as EscapedText needs a terminated
                        // string and the payload is valid only during this event.
                        const std::string uid(reinterpret_cast<const char*>(event.payload),
                                              event.payload == 0 ? 0 : event.payloadLength);
                        PrintLine({"new", std::to_string(event.data0), EscapedText(uid.c_str()),
                                   std::to_string(event.data1)});
                        return false;
                    },
                    &last, 300000, &elapsed);
    CloseInbox(session);
    // If the closing event never came, last says nothing useful, so a general error stands in for
    // the result.
    const int32_t result = done ? last.result : mailapi::MAILAPI_ERROR_GENERAL;
    PrintLine({"final", std::to_string(result)});
    PrintTime(step, elapsed);
    // A failure shows twice: as the final line on standard output and, through Failed, as an error
    // line on standard error.
    return result == mailapi::MAILAPI_OK
               ? StepResult{0}
               : Failed(mailapi::MAILAPI_OP_GET_NEW_MESSAGES_BY_UID, result);
}

StepResult RunRead(const Step& step) {
    ReadOptions options;
    std::string problem;
    if (!ParseReadOptions(step, &options, &problem)) {
        PrintUsage(problem);
        return StepResult{2};
    }
    int32_t started = 0;
    const mailapi::MailApiSessionHandle session = OpenInbox(&started);
    if (session == 0) {
        return StepResult{1};
    }
    mailapi::MailApiEvent loaded{};
    int64_t elapsed = 0;
    const std::string uid = step.words[0];
    const int32_t rc = PostOne(
        [&] {
            return mailapi::QelWubMailApi_GetMessage(session, uid.c_str(),
                                                     options.cacheOnly ? 1 : 0);
        },
        &loaded, &elapsed);
    // Without a message there is nothing to read; the session is closed before leaving and no
    // final line is printed.
    if (rc != mailapi::MAILAPI_OK) {
        CloseInbox(session);
        return Failed(mailapi::MAILAPI_OP_GET_MESSAGE, rc);
    }
    const mailapi::MailApiMessageHandle message = loaded.data1;
    if (options.haveLevel) {
        // Done before the other accessors, so that the choice of part holds for all the lines
        // below. Its result is only printed; a refused level doesn't end the step.
        const int32_t selected = mailapi::QelWubMailApi_SelectPart(message, options.level);
        PrintLine({"level", std::to_string(options.level), std::to_string(selected)});
    }
    PrintHeaders(message, step, options.hex);
    PrintBody(message, options);
    PrintParts(message, options);
    PrintAttachments(message, options);
    // Once the message is loaded the step counts as successful. Accessors that failed are marked
    // in their own fields and don't change the exit code.
    PrintLine({"final", "0"});
    // The time covers the loading of the message only, not the opening of the session or the
    // accessors.
    PrintTime(step, elapsed);
    // The session is closed last, since the print functions above still work with the message
    // loaded through it.
    CloseInbox(session);
    return StepResult{0};
}

StepResult RunFlag(const Step& step) {
    // The result of parsing can be ignored because CheckFlag has accepted the same word with the
    // same limits before the step could run.
    int64_t bits = 0;
    (void)ParseNumber(step.words[1], 0, 0xFFFFFFFF, &bits);
    const int32_t set = step.words[2] == "set" ? 1 : 0;
    int32_t started = 0;
    const mailapi::MailApiSessionHandle session = OpenInbox(&started);
    if (session == 0) {
        return StepResult{1};
    }
    int64_t elapsed = 0;
    // Both the UID and the bits are used by the lambda through references, which is fine because
    // PostOne doesn't return before it has posted and waited.
    const std::string uid = step.words[0];
    const int32_t result = PostOne(
        [&] {
            return mailapi::QelWubMailApi_MailSetFlag(session, uid.c_str(),
                                                      static_cast<uint32_t>(bits), set);
        },
        nullptr, &elapsed);
    // Closing after the flag event, and before printing, releases the session on success and
    // failure alike.
    CloseInbox(session);
    PrintLine({"final", std::to_string(result)});
    PrintTime(step, elapsed);
    return result == mailapi::MAILAPI_OK ? StepResult{0}
                                         : Failed(mailapi::MAILAPI_OP_MAIL_SET_FLAG, result);
}

}  // namespace mailapitool
