// The plain body text of a message for display, and the 16-bit text helpers
// it uses.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

// Display text holds at most this many units (the 4,096-byte block).
inline constexpr uint32_t kMaxDisplayUnits = 2048;

enum WhitespaceFlags : uint32_t {
    kCollapseLineEnds = 1,  // CR and LF become spaces
    kCollapseTabs = 2,      // tabs become spaces
    kCollapseRuns = 4,      // a white-space unit after a white-space unit is dropped
};

// The message's plain text: the message itself when it is text/plain (or has
// no Content-Type), else the first non-empty text/plain part of a multipart
// body (one level deep), decoded to at most 2,048 units, with the white space
// flags applied. A text that holds a character its charset can't convert
// shows the text before that character. Written in the output's charset: 1 UTF-16, 2 UTF-8 (any other
// value is set to 1 first). No text part: 1 with the output untouched; no
// text: 1 with length 0. A memory output receives at most its capacity (a
// file output too, when it has one); the output's length is the bytes
// written. 1; -1 a step failed; -9, -10, -100.
[[nodiscard]] int32_t GetDisplayBodyText(DataDescriptor* output, const DataDescriptor* message,
                                         uint32_t flags);
// The same, cut at `cap` units (0: no cap); a cap above 2,048 units is -7.
[[nodiscard]] int32_t GetDisplayBodyTextCapped(DataDescriptor* output,
                                               const DataDescriptor* message, uint32_t flags,
                                               uint32_t cap);

// Rewrites the descriptor's 16-bit text (memory, `length` bytes) in place with
// the WhitespaceFlags and sets its length. Flags 0 change nothing. 1; -7
// without descriptor; -1 not a memory block.
[[nodiscard]] int32_t CollapseWhitespace16(DataDescriptor* text, uint32_t flags);

// Offset and length of the content of the first element `name` of the
// NUL-terminated HTML text: from after the ">" of its start tag to the next
// "</name" (blanks allowed after "<"), or to the end. 1, or -1 when there is
// no such element or a pointer is null.
[[nodiscard]] int32_t FindHtmlElement(uint32_t* start, uint32_t* length, const char* html,
                                      const char* name);

// The text of a text/html part, reduced for display (no operation of the
// reader uses it; GetDisplayBodyText shows text/plain only): the body decoded
// with DecodePartBody and brought to at most 4,096 bytes of UTF-8, the content
// of its "body" element (the whole text when there is none), with comments
// ("<!--" to "-->") and tags dropped and "\r\n" written for each "<br" and
// "<hr" tag, converted to 16-bit text of at most 4,096 bytes (output charset
// 1). 1; -15 not a text/html part; -1 a step failed; -9, -10, -100.
[[nodiscard]] int32_t ReduceHtmlBody(DataDescriptor* output, const DataDescriptor* part);

}  // namespace mime
