// What the steps that read, list and send messages share: the form of their
// text fields, the field of an accessor that failed, the hash of a text, the
// wait for a posted request's events and the `time` line.
//
// Text fields are UTF-8 (texts of the string mode are converted first) with
// a backslash, tab, CR and LF written as \\ \t \r \n; a null text is \N.
// With a step's --hex, a returned text is the hex of its exact bytes in the
// string mode instead. A field whose accessor failed is "!" and the result
// ("!-60"). Lengths and SHA-256 hashes are of the exact bytes.
#pragma once

#include "tools/mailapitool/tool_steps.h"

#include "mailapi/mail_api.h"

#include <cstdint>
#include <functional>
#include <string>

namespace mailapitool {

// Every event, after its `event` line (the start step's callback calls it).
void ObserveEvent(const mailapi::MailApiEvent* event);

// "\N" for null, else the UTF-8 text escaped.
std::string EscapedText(const char* utf8);
std::string EscapedBytes(const void* bytes, size_t size);
// A text of the string mode `mode` (0 UTF-16, 1 UTF-8, 2 Shift_JIS), NUL
// terminated: escaped UTF-8, or with hex the hex of its bytes; \N for null.
// A text that does not convert is shown as hex behind "?".
std::string ModeTextField(const void* text, int32_t mode, bool hex);
// The same for an 8-bit text (ids, addresses, header values, charsets).
std::string NarrowTextField(const char* text, bool hex);
// Converts `size` bytes of CharsetId `from` into CharsetId `to` (1 UTF-16,
// 2 UTF-8, 8 Shift_JIS); false when the converter refuses them.
bool ConvertCharsets(const void* bytes, size_t size, uint32_t from, uint32_t to, std::string* out);
// Bytes of a NUL-terminated text of the mode, terminator excluded.
size_t ModeTextBytes(const void* text, int32_t mode);
// "!RESULT".
std::string FailedField(int32_t result);
// Lower-case hex of the SHA-256 of the bytes.
std::string Sha256Hex(const void* bytes, size_t size);

// The events of one posted request. `onEvent` runs inside the callback for
// each of its events (their payloads live only there) and answers true for
// the request's last one; `post` issues the operation and returns its
// request id. PostAndWait waits until that last event or timeoutMs: true
// with *last a copy of it, false when nothing was posted (id 0) or it did
// not come. *elapsedUs (may be null) gets the microseconds from the post to
// the last event.
using EventHandler = std::function<bool(const mailapi::MailApiEvent& event)>;
bool PostAndWait(const std::function<uint32_t()>& post, const EventHandler& onEvent,
                 mailapi::MailApiEvent* last, int timeoutMs = 60000, int64_t* elapsedUs = nullptr);
// The same for a synchronous or direct call: its result and *elapsedUs.
int32_t TimedCall(const std::function<int32_t()>& call, int64_t* elapsedUs);

// Prints "time US" when the step has --time.
void PrintTime(const Step& step, int64_t elapsedUs);
bool HasFlag(const Step& step, const char* flag);
// An option's value, or `fallback` when the step does not have it.
std::string OptionValue(const Step& step, const char* option, const std::string& fallback);

}  // namespace mailapitool
