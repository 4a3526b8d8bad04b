/*
 * Splits a raw address list at its separating commas, takes a single address apart, and checks
 * address text. Counting, listing and picking one address share the same comma walk, so an index
 * means the same address in all three, empty ones included. The addr-spec and display-name readers
 * expect one address, such as one cut out by that walk, and find its angle brackets with two
 * quote-aware scans. These readers load their text into a local block first, so no state is kept
 * between calls. The address check works directly on a NUL-terminated string.
 */
#include "mime/address_reader.h"

#include "mime/data_stream.h"
#include "mime/encoded_words.h"
#include "mime/header_reader.h"
#include "mime/mime_status.h"
#include "mime/reader_support.h"

namespace mime {

namespace {

using detail::Block;

// Longest text CheckMailAddress accepts. It also bounds the scan: a 385th byte other than NUL ends
// it with a failure.
constexpr uint32_t kMaxChecked = 384;
constexpr uint32_t kMaxQuoteScan = 65535;

// Walks an address list and calls `visit(start, end)` for each address; stops
// when it returns false.
template <typename Visit>
void ForEachAddress(const uint8_t* p, uint32_t n, Visit visit) {
    // The order of the tests sets the precedence: an escaped byte is passed over in any state, a
    // quote inside a comment is plain text, and so is a parenthesis inside quotes. For `"a,b" x,
    // c` the comma at 2 is quoted and the one at 7 separates, which gives the ranges 0 to 7 and 8
    // to 10, the second with its leading blank.
    bool quoted = false;
    bool comment = false;
    bool escaped = false;
    uint32_t start = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\') {
            escaped = true;
            continue;
        }
        if (comment) {
            if (c == ')')
                comment = false;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '(') {
            comment = true;
            continue;
        }
        if (c == ',') {
            if (!visit(start, i))
                return;
            start = i + 1;
        }
    }
    // No comma closes the last address, so it is reported here. A trailing comma therefore yields
    // an empty address: "a," gives 0 to 1 and 2 to 2.
    visit(start, n);
}

// True when the n bytes hold only spaces and tabs (or nothing).
bool IsBlank(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\t')
            return false;
    return true;
}

// Moves `begin` and `end` inward past spaces, tabs, CRs and LFs.
template <typename Char>
void TrimWhite(Char*& begin, Char*& end) {
    // On all-blank text the first loop carries `begin` up to `end` and the second does nothing, so
    // callers can test for an empty result with begin == end.
    while (begin < end && detail::IsWhite(static_cast<uint8_t>(*begin)))
        ++begin;
    while (end > begin && detail::IsWhite(static_cast<uint8_t>(end[-1])))
        --end;
}

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHostName(const char* p, const char* end) {
    // The empty range is tested first, so `*p` isn't read at `end`.
    if (p == end || *p == '.')
        return false;
    for (; p < end; ++p)
        if (!IsAlnum(*p) && *p != '-' && *p != '.')
            return false;
    return true;
}

}  // namespace

int32_t CountAddresses(uint32_t* count, const DataDescriptor* value) {
    // With no list and capacity 0 the walk just counts, so both functions agree on the number and
    // on the error codes.
    return ListAddresses(nullptr, 0, count, value);
}

int32_t ListAddresses(DataDescriptor* list, uint32_t capacity, uint32_t* count,
                      const DataDescriptor* value) {
    if (value == nullptr)
        return kMimeNoInput;
    if (count == nullptr)
        return kMimeNoResultPointer;
    Block text;
    uint32_t n = 0;
    int32_t rc = detail::ReadAll(&text, &n, value, UINT32_MAX - 2);
    if (rc != kMimeOk)
        return rc;
    uint32_t addresses = 0;
    // The walk reports a final range even for empty text, so without this test a blank value would
    // count as one address.
    if (!IsBlank(text.data(), n)) {
        ForEachAddress(text.data(), n, [&](uint32_t start, uint32_t end) {
            // Addresses beyond the capacity are still counted, so *count can exceed the number of
            // entries filled; a caller must bound its loop by both.
            if (list != nullptr && addresses < capacity) {
                DataDescriptor& one = list[addresses];
                // No bytes are copied; the entry is a narrowed view of the value. With a value at
                // offset 100, an address at 8 to 10 gets offset 108 and length 2.
                one = *value;
                one.offset = value->offset + start;
                one.length = end - start;
                if (one.length == 0)
                    one.kind = kDataNone;
            }
            ++addresses;
            return true;
        });
    }
    *count = addresses;
    return kMimeOk;
}

int32_t GetAddressAt(DataDescriptor* output, const DataDescriptor* value, uint32_t n) {
    Block text;
    uint32_t size = 0;
    int32_t rc = detail::ReadOperand(&text, &size, value, output, UINT32_MAX - 2);
    if (rc != kMimeOk)
        return rc;
    if (IsBlank(text.data(), size))
        return kMimeNoAddress;  // a blank list holds no address
    uint32_t index = 0;
    bool found = false;
    uint32_t start = 0;
    uint32_t end = 0;
    ForEachAddress(text.data(), size, [&](uint32_t s, uint32_t e) {
        // The old index is compared, so n counts from 0. In "a,b" with n = 1 the second call
        // matches and stores 2 to 3; returning false ends the walk.
        if (index++ == n) {
            start = s;
            end = e;
            found = true;
            return false;
        }
        return true;
    });
    if (!found)
        return kMimeNoAddress;
    const uint32_t length = end - start;
    // An empty address keeps its place in the numbering but can't be returned: in "a,,b", n = 1
    // gives kMimeFailed, while n = 3 gives kMimeNoAddress.
    if (length == 0)
        return kMimeFailed;
    if (detail::SameData(output, value)) {
        output->offset = value->offset + start;
        output->length = length;
        return kMimeOk;
    }
    int32_t put = detail::WriteToOutput(output, text.data() + start, length);
    if (put < 0)
        return kMimeFailed;
    output->length = static_cast<uint32_t>(put);
    return static_cast<uint32_t>(put) < length ? kMimeOutputFull : kMimeOk;
}

int32_t GetAddrSpec(DataDescriptor* output, const DataDescriptor* address) {
    Block text;
    uint32_t n = 0;
    int32_t rc = detail::ReadOperand(&text, &n, address, output, kMaxAddressRead);
    if (rc != kMimeOk)
        return rc;
    // Empty input is a failure, unlike "<>", which holds an empty addr-spec and succeeds with
    // length 0.
    if (n == 0)
        return kMimeFailed;
    const char* p = text.chars();
    // RFC 5322 section 3.4: name-addr = [display-name] angle-addr.
    const char* open = FindCharOutsideQuotes(p, '"', '<');
    const char* close = FindCharOutsideQuotesBackward(p, '"', '>');
    const char* begin = open != nullptr ? open + 1 : p;
    const char* end = close != nullptr ? close : p + std::strlen(p);
    // A ">" standing before the "<" counts as an empty addr-spec: in "a> <b" `begin` is 4 and
    // `end` is 1.
    if (end < begin)
        end = begin;
    TrimWhite(begin, end);
    char addrSpec[kMaxAddrSpec + 1];
    uint32_t length = 0;
    for (const char* q = begin; q < end; ++q) {
        auto c = static_cast<uint8_t>(*q);
        if (c < 0x20 || c > 0x7E)
            continue;
        // Tested after the filter, so dropped bytes don't count towards the limit, and the array's
        // last slot stays free for the NUL.
        if (length == kMaxAddrSpec)
            return kMimeFailed;
        addrSpec[length++] = static_cast<char>(c);
    }
    addrSpec[length] = '\0';
    int32_t put = detail::WriteToOutput(output, addrSpec, length + 1);
    if (put < 0)
        return kMimeFailed;
    // `put` includes the NUL if everything fitted: "x@y" writes 4 bytes and gets length 3. If just
    // 3 fit, the length is still 3, but the result is kMimeOutputShort.
    output->length = static_cast<uint32_t>(put) > length ? length : static_cast<uint32_t>(put);
    return static_cast<uint32_t>(put) < length + 1 ? kMimeOutputShort : kMimeOk;
}

int32_t GetDisplayName(DataDescriptor* output, const DataDescriptor* address) {
    Block text;
    uint32_t n = 0;
    int32_t rc = detail::ReadOperand(&text, &n, address, output, kMaxAddressRead);
    if (rc != kMimeOk)
        return rc;
    char* p = text.chars();
    const char* open = FindCharOutsideQuotes(p, '"', '<');
    if (open == nullptr)
        return kMimeNoDisplayName;
    char* begin = p;
    // Rebuilds the position of "<" as a writable pointer, since the name is terminated and
    // stripped in place inside the block.
    char* end = p + (open - p);
    TrimWhite(begin, end);
    // A missing name, as in "<x@y>", ends here. An explicit `""` passes this test, is stripped to
    // nothing below and succeeds as an empty name.
    if (begin == end) {
        output->length = 0;
        return kMimeNoDisplayName;
    }
    *end = '\0';
    StripQuotesAndComments(begin);
    DataDescriptor in = detail::MemoryInput(begin, static_cast<uint32_t>(std::strlen(begin)));
    if (in.length == 0) {
        // Only quotes or a comment: an empty name, written as its 0 unit.
        char16_t zero = 0;
        DataStream s;
        if (StreamOpen(&s, output, nullptr) != kMimeOk)
            return kMimeFailed;
        int32_t put = StreamWrite(&s, &zero, 2);
        StreamClose(&s);
        output->length = 0;
        output->charset = 1;
        return put == 2 ? kMimeOk : kMimeOutputFull;
    }
    return DecodeEncodedWords(output, &in);
}

const char* FindCharOutsideQuotes(const char* text, char quote, char byte) {
    if (text == nullptr)
        return nullptr;
    bool quoted = false;
    for (uint32_t i = 0; text[i] != '\0' && i < kMaxQuoteScan; ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '\\') {
                // Stepping over the byte after a final backslash would carry the scan past the
                // NUL.
                if (text[i + 1] == '\0')
                    return nullptr;
                ++i;
            } else if (c == quote) {
                quoted = false;
            }
            continue;
        }
        if (c == quote) {
            quoted = true;
            continue;
        }
        if (c == byte)
            return text + i;
    }
    return nullptr;
}

const char* FindCharOutsideQuotesBackward(const char* text, char quote, char byte) {
    if (text == nullptr)
        return nullptr;
    size_t n = std::strlen(text);
    // Each quote met flips the state, starting from the end. In `<x> ">"` the ">" at 5 lies
    // between two quotes and is passed over, so the result is the one at 2.
    bool quoted = false;
    while (n > 0) {
        char c = text[--n];
        if (c == quote)
            quoted = !quoted;
        else if (!quoted && c == byte)
            return text + n;
    }
    return nullptr;
}

int32_t CheckMailAddress(const char* text, uint32_t mode) {
    if (text == nullptr)
        return kMimeFailed;
    size_t n = 0;
    const char* at = nullptr;
    for (; text[n] != '\0'; ++n) {
        if (n >= kMaxChecked)
            return kMimeFailed;
        // Where char is signed, bytes of 0x80 and above are negative; the cast makes them fail the
        // upper bound.
        auto c = static_cast<uint8_t>(text[n]);
        if (c < 0x20 || c > 0x7E)
            return kMimeFailed;
        if (c == '@') {
            if (at != nullptr)
                return kMimeFailed;
            at = text + n;
        }
    }
    if (n == 0)
        return kMimeFailed;
    const char* end = text + n;
    switch (mode) {
        case kCheckLocalPart:
            return at == nullptr ? kMimeOk : kMimeFailed;
        case kCheckDomain:
            return at == nullptr && IsHostName(text, end) ? kMimeOk : kMimeFailed;
        case kCheckAddress:
            break;
        default:
            return kMimeFailed;
    }
    // Text without "@" passes as a bare local name, for example "postmaster".
    if (at == nullptr)
        return kMimeOk;
    if (at == text || at + 1 == end)
        return kMimeFailed;
    const char* domain = at + 1;
    // Brackets are let through here because the literal form needs them; in a domain that doesn't
    // begin with "[", IsHostName below rejects them.
    for (const char* q = domain; q < end; ++q)
        if (!IsAlnum(*q) && *q != '-' && *q != '.' && *q != '[' && *q != ']')
            return kMimeFailed;
    if (*domain == '[') {
        // RFC 5321 section 4.1.3: an address literal.
        const char* close = nullptr;
        // Taking the last "]" puts an earlier one inside the stretch checked next, where it fails.
        for (const char* q = domain; q < end; ++q)
            if (*q == ']')
                close = q;
        if (close == nullptr)
            return kMimeFailed;
        for (const char* q = domain + 1; q < close; ++q)
            if (!(*q >= '0' && *q <= '9') && *q != '.' && *q != ':')
                return kMimeFailed;
        return kMimeOk;
    }
    return IsHostName(domain, end) ? kMimeOk : kMimeFailed;
}

}  // namespace mime
