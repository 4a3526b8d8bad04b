// OruString and OruWString: {text, length} over buffers of the object
// allocator, with one shared empty value per width that is never freed. Both
// classes keep the same two members, so each operation is written once below
// over the unit type and the classes hand it their members.
#include "platform/oru/oru.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/oru/utf_internal.h"

namespace {

using qelplatform::TextLength;

// Stores text as a pointer and a length, where the pointer is never null and leads either to one
// of these static arrays or to a NUL-terminated heap buffer owned by one string. Both classes
// forward to the same templates: SetText and AppendText build a new buffer with JoinTexts, and
// ClearText frees the old one, telling the static array by its address. Constructors first
// delegate to the default constructor, because the helpers read and may free the current members.
// Moves hand over the buffer through TakeText without allocating.
char gEmptyNarrow[1] = {'\0'};
char16_t gEmptyWide[1] = {u'\0'};

template <class Char>
Char* SharedEmptyOf() {
    // The choice must be made at compile time: the two arrays have different types, and only one
    // matches the return type.
    if constexpr (std::is_same_v<Char, char>) {
        return gEmptyNarrow;
    } else {
        return gEmptyWide;
    }
}

// A NUL-terminated buffer holding `head` then `tail`; null when the result
// would not fit an int32_t length or memory runs out.
template <class Char>
Char* JoinTexts(const Char* head, size_t headLength, const Char* tail, size_t tailLength) {
    size_t total = headLength + tailLength;
    // Leaves room for the terminator: the largest accepted total is 2147483646, so total + 1 still
    // fits an int32_t.
    if (total > static_cast<size_t>(INT32_MAX) - 1) {
        return nullptr;
    }
    auto* buffer = static_cast<Char*>(Oru_OperatorNew((total + 1) * sizeof(Char)));
    if (buffer == nullptr) {
        return nullptr;
    }
    // SetText passes a null head with length 0, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (headLength > 0) {
        std::memcpy(buffer, head, headLength * sizeof(Char));
    }
    if (tailLength > 0) {
        std::memcpy(buffer + headLength, tail, tailLength * sizeof(Char));
    }
    buffer[total] = Char(0);
    return buffer;
}

template <class Char>
void ClearText(Char*& text, int32_t& length) {
    // The static array did not come from the allocator, so it must never reach Oru_OperatorDelete.
    if (text != SharedEmptyOf<Char>()) {
        Oru_OperatorDelete(text);
    }
    text = SharedEmptyOf<Char>();
    length = 0;
}

// Frees the target's buffer and takes the source's, leaving the source the
// shared empty value.
template <class Char>
void TakeText(Char*& text, int32_t& length, Char*& fromText, int32_t& fromLength) {
    // The target's buffer has to go first, or the next line would lose its only pointer. Source
    // and target must be different strings, which the move assignments check.
    ClearText(text, length);
    text = std::exchange(fromText, SharedEmptyOf<Char>());
    length = std::exchange(fromLength, 0);
}

// Out of memory leaves the string empty.
template <class Char>
bool SetText(Char*& text, int32_t& length, const Char* source, int32_t sourceLength) {
    size_t n = TextLength(source, sourceLength);
    if (n == 0) {
        ClearText(text, length);
        return true;
    }
    // Copy first: `source` may point into our own buffer.
    Char* copy = JoinTexts<Char>(nullptr, 0, source, n);
    // The old text goes before the null test, which is why a failed copy leaves the string empty
    // rather than unchanged.
    ClearText(text, length);
    if (copy == nullptr) {
        return false;
    }
    text = copy;
    length = static_cast<int32_t>(n);
    return true;
}

// Out of memory leaves the string as it was.
template <class Char>
bool AppendText(Char*& text, int32_t& length, const Char* source, int32_t sourceLength) {
    size_t n = TextLength(source, sourceLength);
    if (n == 0) {
        return true;
    }
    // Join first: `source` may point into our own buffer.
    Char* joined = JoinTexts<Char>(text, static_cast<size_t>(length), source, n);
    if (joined == nullptr) {
        return false;
    }
    // Must be worked out before ClearText sets length to 0. Appending "de" to "abc" gives 3 + 2 =
    // 5 here, but would give 2 afterwards.
    size_t total = static_cast<size_t>(length) + n;
    ClearText(text, length);
    text = joined;
    length = static_cast<int32_t>(total);
    return true;
}

// Orders by unit value up to the first difference or NUL and ignores the stored lengths. "ab"
// against "abc" meets 0 against 'c' and gives -1. The units are compared unsigned, so a byte such
// as 0xE9 sorts after 'z' even where char is signed.
template <class Char>
int32_t CompareUnits(const Char* a, const Char* b) {
    for (;; ++a, ++b) {
        using U = std::make_unsigned_t<Char>;
        U ca = static_cast<U>(*a);
        U cb = static_cast<U>(*b);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

// The length test comes first, so memcmp never reads past the shorter buffer. Units after an
// embedded NUL count here, unlike in CompareUnits.
template <class Char>
bool SameText(const Char* a, int32_t aLength, const Char* b, int32_t bLength) {
    return aLength == bLength &&
           std::memcmp(a, b, static_cast<size_t>(aLength) * sizeof(Char)) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// OruString
// ---------------------------------------------------------------------------

const char* OruString::SharedEmpty() { return gEmptyNarrow; }

OruString::OruString() : text_(gEmptyNarrow), length_(0) {}

OruString::OruString(const char* text) : OruString() { Set(text, -1); }

OruString::OruString(const char* text, int32_t length) : OruString() { Set(text, length); }

OruString::OruString(const OruString& other) : OruString() { Set(other.text_, other.length_); }

OruString::OruString(OruString&& other) noexcept : OruString() {
    TakeText(text_, length_, other.text_, other.length_);
}

OruString::~OruString() { Clear(); }

OruString& OruString::operator=(const OruString& other) {
    // Two empty strings share one array, so the pointer test also skips assigning empty to empty.
    if (this != &other && text_ != other.text_) {
        Set(other.text_, other.length_);
    }
    return *this;
}

OruString& OruString::operator=(OruString&& other) noexcept {
    // Without this test a self-move would free the buffer in TakeText and leave the string empty.
    if (this != &other) {
        TakeText(text_, length_, other.text_, other.length_);
    }
    return *this;
}

OruString& OruString::operator=(const char* text) {
    // Assigning the string's own pointer changes nothing. A pointer further into the buffer does
    // go to Set, which copies before it frees.
    if (text != text_) {
        Set(text, -1);
    }
    return *this;
}

bool OruString::Set(const char* text, int32_t length) { return SetText(text_, length_, text, length); }

bool OruString::Append(const char* text, int32_t length) {
    return AppendText(text_, length_, text, length);
}

void OruString::Clear() { ClearText(text_, length_); }

// An address test is enough, because each path that empties a string points it back at the shared
// array.
bool OruString::IsSharedEmpty() const { return text_ == gEmptyNarrow; }

int32_t OruString::Compare(const OruString& other) const { return CompareUnits(text_, other.text_); }

bool OruString::operator==(const OruString& other) const {
    return SameText(text_, length_, other.text_, other.length_);
}

bool OruString::operator==(const char* text) const {
    // Null equals no string, not even an empty one. Unlike the OruString overload, strcmp stops at
    // the first NUL.
    return text != nullptr && std::strcmp(text_, text) == 0;
}

// ---------------------------------------------------------------------------
// OruWString
// ---------------------------------------------------------------------------

const char16_t* OruWString::SharedEmpty() { return gEmptyWide; }

OruWString::OruWString() : text_(gEmptyWide), length_(0) {}

OruWString::OruWString(const char16_t* text) : OruWString() { Set(text, -1); }

OruWString::OruWString(const char16_t* text, int32_t length) : OruWString() { Set(text, length); }

OruWString::OruWString(const OruWString& other) : OruWString() { Set(other.text_, other.length_); }

OruWString::OruWString(OruWString&& other) noexcept : OruWString() {
    TakeText(text_, length_, other.text_, other.length_);
}

OruWString::~OruWString() { Clear(); }

OruWString& OruWString::operator=(const OruWString& other) {
    if (this != &other && text_ != other.text_) {
        Set(other.text_, other.length_);
    }
    return *this;
}

OruWString& OruWString::operator=(OruWString&& other) noexcept {
    // As in OruString, a self-move would otherwise discard the text.
    if (this != &other) {
        TakeText(text_, length_, other.text_, other.length_);
    }
    return *this;
}

OruWString& OruWString::operator=(const char16_t* text) {
    if (text != text_) {
        Set(text, -1);
    }
    return *this;
}

bool OruWString::Set(const char16_t* text, int32_t length) { return SetText(text_, length_, text, length); }

bool OruWString::Append(const char16_t* text, int32_t length) {
    return AppendText(text_, length_, text, length);
}

void OruWString::Clear() { ClearText(text_, length_); }

bool OruWString::IsSharedEmpty() const { return text_ == gEmptyWide; }

// Compares 16-bit units, not code points: U+1F600 starts with the unit 0xD83D and so sorts before
// U+FF01.
int32_t OruWString::Compare(const OruWString& other) const { return CompareUnits(text_, other.text_); }

bool OruWString::operator==(const OruWString& other) const {
    return SameText(text_, length_, other.text_, other.length_);
}
