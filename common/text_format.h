// UTF-16 texts for display: a localized message template with numbered
// placeholders, sizes with their unit, and an error code appended to a
// message.
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"

namespace common {

// Maps a letter after a percent sign to a NUL-terminated UTF-16 text.
using TemplateLetterHook = const char16_t* (*)(char16_t letter);

// Replaces the process-wide letter hook (none at start; null removes it).
void SetTemplateLetterHook(TemplateLetterHook hook);

// Expands template: "%1" to "%9" become the arguments, "%%" one percent sign,
// a percent sign before a letter the letter hook's text (nothing without a
// hook); a percent sign before anything else (also "0") vanishes with that
// unit, and a percent sign at the very end is dropped. A template without any
// percent sign comes back as a copy. Unused arguments are empty texts; a null
// template or argument reads as empty.
OruWString ExpandMessageTemplate(const char16_t* templ, const char16_t* argument1 = u"",
                                 const char16_t* argument2 = u"", const char16_t* argument3 = u"",
                                 const char16_t* argument4 = u"", const char16_t* argument5 = u"",
                                 const char16_t* argument6 = u"", const char16_t* argument7 = u"",
                                 const char16_t* argument8 = u"", const char16_t* argument9 = u"");

// "%llu KB" up to 9999 KB, then "%llu MB" up to 9999 MB, then "%llu GB",
// each rounded up.
OruWString FormatByteSize(uint64_t bytes);
// "%d KB" up to 9999, then "%d MB" up to 9999 MB, then "%d GB", rounded down.
OruWString FormatKilobyteSize(uint32_t kilobytes);
// Appends a line break and "(%08X)" of code to text.
void AppendErrorCode(OruWString& text, uint32_t code);

}  // namespace common
