/*
 * Builds display texts in UTF-16. Template expansion walks the template once, copying literal runs
 * and replacing each two-unit placeholder from the arguments or from the letter hook, the only
 * state shared between calls. The size functions choose a unit by threshold and format the
 * quotient into a small stack buffer.
 */
#include "common/text_format.h"

#include <atomic>

namespace common {

namespace {

std::atomic<TemplateLetterHook> gLetterHook{nullptr};

const char16_t* OrEmpty(const char16_t* text) {
    return text != nullptr ? text : u"";
}

// Holds every value the size and error-code formats can produce.
constexpr size_t kUnitBuffer = 16;

// Adding d - 1 to n first would wrap for n near the top of the range; testing the remainder
// cannot. d must not be 0.
uint64_t DivideRoundingUp(uint64_t n, uint64_t d) {
    return n / d + (n % d != 0 ? 1 : 0);
}

}  // namespace

void SetTemplateLetterHook(TemplateLetterHook hook) {
    // Release pairs with the acquire load in ExpandMessageTemplate, so data written before the
    // hook is set is visible to the thread that calls it.
    gLetterHook.store(hook, std::memory_order_release);
}

OruWString ExpandMessageTemplate(const char16_t* templ, const char16_t* argument1,
                                 const char16_t* argument2, const char16_t* argument3,
                                 const char16_t* argument4, const char16_t* argument5,
                                 const char16_t* argument6, const char16_t* argument7,
                                 const char16_t* argument8, const char16_t* argument9) {
    const char16_t* arguments[9] = {argument1, argument2, argument3, argument4, argument5,
                                    argument6, argument7, argument8, argument9};
    const char16_t* cursor = OrEmpty(templ);
    OruWString result;
    // Inserted text is never scanned again: an argument holding "%2" appears literally.
    for (;;) {
        const char16_t* percent = cursor;
        while (*percent != 0 && *percent != u'%') {
            ++percent;
        }
        (void)result.Append(cursor, static_cast<int32_t>(percent - cursor));
        if (*percent == 0) {
            return result;
        }
        const char16_t unit = percent[1];
        // This must come before the step of two units below, which would otherwise jump past the
        // terminator.
        if (unit == 0) {
            return result;
        }
        if (unit == u'%') {
            (void)result.Append(u"%", 1);
        } else if (unit >= u'1' && unit <= u'9') {
            (void)result.Append(OrEmpty(arguments[unit - u'1']));
        } else if ((unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z')) {
            // One load serves both the null test and the call, so removing the hook meanwhile
            // cannot cause a call through null.
            const TemplateLetterHook hook = gLetterHook.load(std::memory_order_acquire);
            if (hook != nullptr) {
                (void)result.Append(OrEmpty(hook(unit)));
            }
        }
        cursor = percent + 2;
    }
}

OruWString FormatByteSize(uint64_t bytes) {
    char16_t buffer[kUnitBuffer] = {};
    // The limits are exact byte counts, so the rounded-up number never exceeds 9999 in KB or MB:
    // 10238976 bytes give "9999 KB", one byte more gives "10 MB".
    if (bytes <= 10238976u) {  // 9999 KB
        (void)Oru_FormatText(buffer, kUnitBuffer, u"%llu KB",
                             static_cast<unsigned long long>(DivideRoundingUp(bytes, 1024u)));
    } else if (bytes <= 10484711424u) {  // 9999 MB
        (void)Oru_FormatText(buffer, kUnitBuffer, u"%llu MB",
                             static_cast<unsigned long long>(DivideRoundingUp(bytes, 1048576u)));
    } else {
        (void)Oru_FormatText(buffer, kUnitBuffer, u"%llu GB",
                             static_cast<unsigned long long>(DivideRoundingUp(bytes, 1073741824u)));
    }
    return OruWString(buffer);
}

OruWString FormatKilobyteSize(uint32_t kilobytes) {
    char16_t buffer[kUnitBuffer] = {};
    // Rounding down makes the number drop at a unit change: 9999 gives "9999 KB", 10000 gives "9
    // MB".
    if (kilobytes <= 9999u) {
        (void)Oru_FormatText(buffer, kUnitBuffer, u"%d KB", static_cast<int>(kilobytes));
    } else if (kilobytes <= 10238976u) {
        (void)Oru_FormatText(buffer, kUnitBuffer, u"%d MB", static_cast<int>(kilobytes / 1024u));
    } else {
        (void)Oru_FormatText(buffer, kUnitBuffer, u"%d GB", static_cast<int>(kilobytes / 1048576u));
    }
    return OruWString(buffer);
}

void AppendErrorCode(OruWString& text, uint32_t code) {
    char16_t buffer[kUnitBuffer] = {};
    (void)Oru_FormatText(buffer, kUnitBuffer, u"\n(%08X)", static_cast<unsigned>(code));
    (void)text.Append(buffer);
}

}  // namespace common
