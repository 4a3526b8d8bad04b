// The string mode and the cache's lists, counts and look-ups: mode, list,
// info, count, groups, folders.
#include "tools/mailapitool/receive_steps.h"
#include "tools/mailapitool/step_support.h"

#include "mailapi/mail_api.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace mailapitool {

namespace {

// The mode the texts are converted to and from. RunMode changes it only after the library has
// accepted the new one, so the two stay in step.
std::atomic<int32_t> g_mode{mailapi::MAILAPI_STRING_MODE_UTF16};

// The parsed options of a list or count step. The conditions in where have no value until
// FillWhereValues adds it.
struct ListWords {
    int32_t limit = 0;
    int32_t offset = 0;
    std::vector<mailapi::MailSortKey> sort;
    std::vector<mailapi::MailListCondition> where;
};

// Parses in 64 bits and narrows to 32. With a high limit of UINT32_MAX, 4294967295 is stored as
// -1, and the callers' cast back to uint32_t restores it.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int32_t* out) {
    int64_t value = 0;
    if (!ParseNumber(text, low, high, &value)) {
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

// FIELD:DIR, and JOIN:FIELD:OP:VALUE (the value may hold colons).
bool ParseListWords(const Step& step, ListWords* out, std::string* problem) {
    for (const auto& [option, value] : step.ordered) {
        // A repeated --limit or --offset replaces the earlier one, while each --sort and --where
        // adds an entry in the order given. Other options pass through unnoticed.
        if (option == "--limit" || option == "--offset") {
            int32_t* target = option == "--limit" ? &out->limit : &out->offset;
            if (!ParseInt(value, INT32_MIN, INT32_MAX, target)) {
                *problem = "bad " + option + " " + value;
                return false;
            }
        } else if (option == "--sort") {
            const size_t colon = value.find(':');
            int32_t field = 0;
            int32_t direction = 0;
            // The missing colon is tested first, because the substr calls below depend on its
            // position.
            if (colon == std::string::npos ||
                !ParseInt(value.substr(0, colon), 0, UINT32_MAX, &field) ||
                !ParseInt(value.substr(colon + 1), 0, UINT32_MAX, &direction)) {
                *problem = "--sort takes FIELD:DIR, not " + value;
                return false;
            }
            out->sort.push_back({static_cast<uint32_t>(field), static_cast<uint32_t>(direction)});
        } else if (option == "--where") {
            // Positions of the first three colons. In "0:3:1:a:b" they are 1, 3 and 5, which
            // leaves "a:b" as the value.
            size_t at[3];
            size_t from = 0;
            for (size_t& colon : at) {
                colon = value.find(':', from);
                if (colon == std::string::npos) {
                    *problem = "--where takes JOIN:FIELD:OP:VALUE, not " + value;
                    return false;
                }
                from = colon + 1;
            }
            int32_t words[3];
            size_t start = 0;
            // Each number runs from just after one colon up to the next; in the same example these
            // are 0, 3 and 1. An empty part relies on ParseNumber to refuse it.
            for (int k = 0; k < 3; ++k) {
                if (!ParseInt(value.substr(start, at[k] - start), 0, UINT32_MAX, &words[k])) {
                    *problem = "--where takes JOIN:FIELD:OP:VALUE, not " + value;
                    return false;
                }
                start = at[k] + 1;
            }
            // Zero-filled, so the bytes after a short value are zero once it is copied in.
            mailapi::MailListCondition condition{};
            condition.join = static_cast<uint32_t>(words[0]);
            condition.field = static_cast<uint32_t>(words[1]);
            condition.op = static_cast<uint32_t>(words[2]);
            out->where.push_back(condition);
            // The value is converted into the mode when the step runs.
        }
    }
    return true;
}

// The --where values in the current mode; false when one does not convert
// or fit its 256 bytes.
bool FillWhereValues(const Step& step, ListWords* words) {
    // Counts the --where options and indexes words->where. ParseListWords added one condition for
    // each in the same order, so it must have succeeded on this step first.
    size_t k = 0;
    for (const auto& [option, value] : step.ordered) {
        if (option != "--where") {
            continue;
        }
        size_t from = 0;
        for (int colon = 0; colon < 3; ++colon) {
            // Steps over the three colons that the parser found; without them find would fail and
            // the position would wrap to 0.
            from = value.find(':', from) + 1;
        }
        std::string text;
        // The size includes the terminator ModeTextOf adds. In 256 bytes this leaves room for 127
        // UTF-16 units or 255 bytes of UTF-8.
        if (!ModeTextOf(value.substr(from), &text) || text.size() > sizeof words->where[k].value) {
            return false;
        }
        // Copies the terminator along with the text.
        std::memcpy(words->where[k].value, text.data(), text.size());
        ++k;
    }
    return true;
}

std::string Number(uint64_t value) {
    return std::to_string(value);
}

// The 25 fields of a row.
std::vector<std::string> RowFields(const mailapi::MailMessageInfo& info, bool hex) {
    const int32_t mode = CurrentMode();
    std::string members;
    // The count comes from the event, so it is capped at the table's size before it is used as an
    // index.
    for (uint32_t k = 0; k < info.toCount && k < mailapi::kMailAddressTableSize; ++k) {
        members += (k > 0 ? "," : "") + std::string(info.to[k].buffer);
    }
    return {
        NarrowTextField(info.uniqueId, hex),
        NarrowTextField(info.dateText, hex),
        NarrowTextField(info.sender, hex),
        ModeTextField(info.subject, mode, hex),
        Number(info.memberCount),
        NarrowTextField(members.c_str(), hex),
        Number(info.flags),
        Number(info.size),
        NarrowTextField(info.groupId, hex),
        Number(info.messageTypeId),
        Number(info.kindCode),
        NarrowTextField(info.titleId, hex),
        NarrowTextField(info.communicationId, hex),
        ModeTextField(info.titleName, mode, hex),
        NarrowTextField(info.contentIdBuffer, hex),
        NarrowTextField(info.expiryDate, hex),
        NarrowTextField(info.source, hex),
        Number(info.dateTick),
        Number(info.isAvatarUrl),
        Number(info.existsMyselfInTo),
        Number(info.indexIcon),
        Number(info.convertType),
        Number(info.operationId),
        Number(info.receivedTick),
        ModeTextField(info.preview, mode, hex),
    };
}

// Shared by the list and the single look-up. A list row shows the event's data 0, and a single
// look-up passes 0.
void PrintRow(int32_t data0, const mailapi::MailMessageInfo& info, bool hex) {
    std::vector<std::string> line{"row", std::to_string(data0)};
    for (std::string& field : RowFields(info, hex)) {
        line.push_back(std::move(field));
    }
    PrintLine(line);
}

// A list event is the last when its data 0 is 0.
bool IsFinal(const mailapi::MailApiEvent& event) {
    return event.data0 == 0;
}

// Prints the error and gives the step result for it, so callers can return it in one expression.
StepResult Failed(uint32_t opcode, int32_t result) {
    PrintError(opcode, result);
    return StepResult{1};
}

// Opens the search context (11): its handle, or 0 with the error printed.
mailapi::MailApiSessionHandle OpenSearch() {
    // Posts the start of a session and takes its first event as the answer, since the predicate
    // accepts any. Each successful call needs a CloseSearch with the handle it returned.
    mailapi::MailApiEvent last{};
    if (!PostAndWait([] { return mailapi::QelWubMailApi_StartSessionForSearch(-1, nullptr); },
                     [](const mailapi::MailApiEvent&) { return true; }, &last) ||
        last.result != mailapi::MAILAPI_OK) {
        PrintError(mailapi::MAILAPI_OP_START_SESSION_FOR_SEARCH, last.result);
        return 0;
    }
    // The new session's handle arrives in data 1 of the event.
    return last.data1;
}

// Waits for the stop to be answered before returning. Its outcome is ignored, because the step's
// result is already decided by then.
void CloseSearch(mailapi::MailApiSessionHandle session) {
    mailapi::MailApiEvent last{};
    (void)PostAndWait([session] { return mailapi::QelWubMailApi_StopSessionForSearch(session); },
                      [](const mailapi::MailApiEvent&) { return true; }, &last);
}

// Runs a posted list on the search context: its rows through onRow, then
// `final R`.
StepResult RunSearchList(const Step& step, uint32_t opcode,
                         const std::function<uint32_t(mailapi::MailApiSessionHandle)>& post,
                         const EventHandler& onRow) {
    // Each list opens its own session and closes it again, so steps share none.
    const mailapi::MailApiSessionHandle session = OpenSearch();
    if (session == 0) {
        return StepResult{1};
    }
    mailapi::MailApiEvent last{};
    int64_t elapsed = 0;
    const bool done = PostAndWait([&] { return post(session); },
                                  [&](const mailapi::MailApiEvent& event) {
                                      // The final event ends the wait and is not passed to onRow;
                                      // the others go to onRow and keep the wait going, whatever
                                      // onRow returns.
                                      if (IsFinal(event)) {
                                          return true;
                                      }
                                      (void)onRow(event);
                                      return false;
                                  },
                                  &last, 300000, &elapsed);
    // Closed before the outcome is looked at, so that the failure paths below do not leave the
    // session open.
    CloseSearch(session);
    if (!done) {
        return Failed(opcode, mailapi::MAILAPI_ERROR_GENERAL);
    }
    // Printed for a failed list too, in which case the error line follows it.
    PrintLine({"final", std::to_string(last.result)});
    PrintTime(step, elapsed);
    return last.result == mailapi::MAILAPI_OK ? StepResult{0} : Failed(opcode, last.result);
}

}  // namespace

int32_t CurrentMode() {
    return g_mode.load();
}

// Converts a UTF-8 text from the command line into the bytes the library expects in the current
// mode, terminator included. It returns false when the text cannot be converted, and leaves *out
// alone then.
bool ModeTextOf(const std::string& utf8, std::string* out) {
    const int32_t mode = CurrentMode();
    if (mode == mailapi::MAILAPI_STRING_MODE_UTF8) {
        *out = utf8 + '\0';
        return true;
    }
    const uint32_t charset = mode == mailapi::MAILAPI_STRING_MODE_UTF16 ? 1 : 8;
    std::string bytes;
    if (!ConvertCharsets(utf8.data(), utf8.size(), 2, charset, &bytes)) {
        return false;
    }
    // UTF-16 needs a terminator of two zero bytes, the other mode one. "ab" therefore takes 4 + 2
    // = 6 bytes in UTF-16 and 3 in UTF-8.
    bytes.append(mode == mailapi::MAILAPI_STRING_MODE_UTF16 ? 2 : 1, '\0');
    *out = std::move(bytes);
    return true;
}

// Tests just that the word is a 32-bit number; whether such a mode exists is for the library to
// say when the step runs.
bool CheckMode(const Step& step, std::string* problem) {
    int64_t mode = 0;
    if (ParseNumber(step.words[0], INT32_MIN, INT32_MAX, &mode)) {
        return true;
    }
    *problem = "bad mode " + step.words[0];
    return false;
}

// Checks the form of the options but not whether the values convert, since an earlier mode step
// may still change the mode before this one runs.
bool CheckList(const Step& step, std::string* problem) {
    ListWords words;
    return ParseListWords(step, &words, problem);
}

StepResult RunMode(const Step& step) {
    int64_t mode = 0;
    (void)ParseNumber(step.words[0], INT32_MIN, INT32_MAX, &mode);
    const int32_t result = mailapi::QelWubMailApi_SetStringMode(static_cast<int32_t>(mode));
    PrintLine({"mode", std::to_string(result)});
    // Returning here leaves g_mode at the old value, so later texts are still converted for the
    // mode in force.
    if (result != mailapi::MAILAPI_OK) {
        return Failed(mailapi::MAILAPI_OP_SET_STRING_MODE, result);
    }
    g_mode.store(static_cast<int32_t>(mode));
    return StepResult{0};
}

StepResult RunList(const Step& step) {
    ListWords words;
    std::string problem;
    // The parser sets problem when it fails and FillWhereValues does not, so an empty problem
    // below means that a value did not fit.
    if (!ParseListWords(step, &words, &problem) || !FillWhereValues(step, &words)) {
        PrintUsage(problem.empty() ? "a --where value does not fit the mode" : problem);
        return StepResult{2};
    }
    const bool hex = HasFlag(step, "--hex");
    return RunSearchList(
        step, mailapi::MAILAPI_OP_GET_MESSAGES_INFO,
        [&](mailapi::MailApiSessionHandle session) {
            return mailapi::QelWubMailApi_GetMessagesInfo(
                session, words.limit, words.offset, words.sort.data(),
                static_cast<int32_t>(words.sort.size()), words.where.data(),
                static_cast<int32_t>(words.where.size()));
        },
        [hex](const mailapi::MailApiEvent& event) {
            // A row event with an error or without a payload prints nothing; the payload is read
            // here, while the event is being handled.
            if (event.result == mailapi::MAILAPI_OK && event.payload != 0) {
                PrintRow(event.data0,
                         *reinterpret_cast<const mailapi::MailMessageInfo*>(event.payload), hex);
            }
            return false;
        });
}

// Asks for one message by its id. The library fills info before the call returns, so no row events
// are involved, but a search session is needed all the same.
StepResult RunInfo(const Step& step) {
    const mailapi::MailApiSessionHandle session = OpenSearch();
    if (session == 0) {
        return StepResult{1};
    }
    mailapi::MailMessageInfo info{};
    int64_t elapsed = 0;
    const int32_t result = TimedCall(
        [&] {
            return mailapi::QelWubMailApi_GetMessageInfo(session, step.words[0].c_str(), &info);
        },
        &elapsed);
    // Closing before the result is tested covers the failure path as well.
    CloseSearch(session);
    if (result != mailapi::MAILAPI_OK) {
        return Failed(mailapi::MAILAPI_OP_GET_MESSAGE_INFO, result);
    }
    PrintRow(0, info, HasFlag(step, "--hex"));
    PrintTime(step, elapsed);
    return StepResult{0};
}

// Takes the same options as a list, but passes on the conditions alone: --limit, --offset and
// --sort are parsed and have no effect on the count.
StepResult RunCount(const Step& step) {
    ListWords words;
    std::string problem;
    if (!ParseListWords(step, &words, &problem) || !FillWhereValues(step, &words)) {
        PrintUsage(problem.empty() ? "a --where value does not fit the mode" : problem);
        return StepResult{2};
    }
    const mailapi::MailApiSessionHandle session = OpenSearch();
    if (session == 0) {
        return StepResult{1};
    }
    int64_t elapsed = 0;
    const int32_t count = TimedCall(
        [&] {
            return mailapi::QelWubMailApi_GetMessagesInfoCount(
                session, words.where.data(), static_cast<int32_t>(words.where.size()));
        },
        &elapsed);
    CloseSearch(session);
    // One return value carries both meanings: zero or more is the count, and a negative number is
    // the error code.
    if (count < 0) {
        return Failed(mailapi::MAILAPI_OP_GET_MESSAGES_INFO_COUNT, count);
    }
    PrintLine({"count", std::to_string(count)});
    PrintTime(step, elapsed);
    return StepResult{0};
}

StepResult RunGroups(const Step& step) {
    const bool hex = HasFlag(step, "--hex");
    return RunSearchList(
        step, mailapi::MAILAPI_OP_GET_GROUP_LIST,
        [](mailapi::MailApiSessionHandle session) {
            return mailapi::QelWubMailApi_GetGroupList(session, 0, 0);
        },
        [hex](const mailapi::MailApiEvent& event) {
            // The payload is an address held as a number; an event without one gives null and
            // prints no row.
            const auto* info = reinterpret_cast<const mailapi::MailGroupInfo*>(event.payload);
            if (info != nullptr) {
                PrintLine({"group", NarrowTextField(info->groupId, hex),
                           NarrowTextField(info->memberList, hex),
                           NarrowTextField(info->lastUpdateText, hex),
                           std::to_string(info->messageCount), std::to_string(info->unseenCount),
                           std::to_string(info->lastUpdateTick)});
            }
            return false;
        });
}

StepResult RunFolders(const Step& step) {
    std::string pattern;
    // Without a pattern an empty text is converted, so the library still gets a terminated string
    // in the current mode. The string has to live until RunSearchList returns, because the lambda
    // passes a pointer into it.
    if (!ModeTextOf(step.words.empty() ? std::string() : step.words[0], &pattern)) {
        PrintUsage("the pattern does not fit the mode");
        return StepResult{2};
    }
    const bool hex = HasFlag(step, "--hex");
    return RunSearchList(
        step, mailapi::MAILAPI_OP_GET_FOLDER_LIST,
        [&](mailapi::MailApiSessionHandle session) {
            return mailapi::QelWubMailApi_GetFolderList(session, pattern.data(), 0, 0);
        },
        [hex](const mailapi::MailApiEvent& event) {
            const auto* info = reinterpret_cast<const mailapi::MailFolderInfo*>(event.payload);
            if (info != nullptr) {
                // Name and separator are in the string mode, unlike a group's fields, which are
                // narrow text.
                const int32_t mode = CurrentMode();
                PrintLine({"folder", ModeTextField(info->name, mode, hex),
                           ModeTextField(info->separator, mode, hex),
                           std::to_string(info->attributes), std::to_string(info->messageCount),
                           std::to_string(info->unseenCount)});
            }
            return false;
        });
}

}  // namespace mailapitool
