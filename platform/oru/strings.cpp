// OruString and OruWString: {text, length} over buffers of the object
// allocator, with one shared empty value per width that is never freed.
#include "platform/oru/oru.h"

#include <cstring>
#include <type_traits>

namespace {

char gEmptyNarrow[1] = {'\0'};
char16_t gEmptyWide[1] = {u'\0'};

size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n] != u'\0') {
        ++n;
    }
    return n;
}

template <class Char>
Char* CopyText(const Char* text, size_t length) {
    if (length > static_cast<size_t>(INT32_MAX) - 1) {
        return nullptr;
    }
    auto* buffer = static_cast<Char*>(Oru_OperatorNew((length + 1) * sizeof(Char)));
    if (buffer == nullptr) {
        return nullptr;
    }
    if (length > 0) {
        std::memcpy(buffer, text, length * sizeof(Char));
    }
    buffer[length] = Char(0);
    return buffer;
}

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

}  // namespace

// ---------------------------------------------------------------------------
// OruString
// ---------------------------------------------------------------------------

const char* OruString::SharedEmpty() { return gEmptyNarrow; }

OruString::OruString() : text_(gEmptyNarrow), length_(0) {}

OruString::OruString(const char* text) : OruString() { Set(text, -1); }

OruString::OruString(const char* text, int32_t length) : OruString() { Set(text, length); }

OruString::OruString(const OruString& other) : OruString() { Set(other.text_, other.length_); }

OruString::OruString(OruString&& other) noexcept : text_(other.text_), length_(other.length_) {
    other.text_ = gEmptyNarrow;
    other.length_ = 0;
}

OruString::~OruString() { Clear(); }

OruString& OruString::operator=(const OruString& other) {
    if (this != &other && text_ != other.text_) {
        Set(other.text_, other.length_);
    }
    return *this;
}

OruString& OruString::operator=(OruString&& other) noexcept {
    if (this != &other) {
        Clear();
        text_ = other.text_;
        length_ = other.length_;
        other.text_ = gEmptyNarrow;
        other.length_ = 0;
    }
    return *this;
}

OruString& OruString::operator=(const char* text) {
    if (text != text_) {
        Set(text, -1);
    }
    return *this;
}

bool OruString::Set(const char* text, int32_t length) {
    size_t n = 0;
    if (text != nullptr) {
        n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    }
    if (n == 0) {
        Clear();
        return true;
    }
    // Copy first: `text` may point into our own buffer.
    char* copy = CopyText(text, n);
    Clear();
    if (copy == nullptr) {
        return false;
    }
    text_ = copy;
    length_ = static_cast<int32_t>(n);
    return true;
}

bool OruString::Append(const char* text, int32_t length) {
    size_t n = 0;
    if (text != nullptr) {
        n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    }
    if (n == 0) {
        return true;
    }
    size_t total = static_cast<size_t>(length_) + n;
    if (total > static_cast<size_t>(INT32_MAX) - 1) {
        return false;
    }
    auto* buffer = static_cast<char*>(Oru_OperatorNew(total + 1));
    if (buffer == nullptr) {
        return false;
    }
    std::memcpy(buffer, text_, static_cast<size_t>(length_));
    std::memcpy(buffer + length_, text, n);
    buffer[total] = '\0';
    Clear();
    text_ = buffer;
    length_ = static_cast<int32_t>(total);
    return true;
}

void OruString::Clear() {
    if (text_ != gEmptyNarrow) {
        Oru_OperatorDelete(text_);
    }
    text_ = gEmptyNarrow;
    length_ = 0;
}

bool OruString::IsSharedEmpty() const { return text_ == gEmptyNarrow; }

int32_t OruString::Compare(const OruString& other) const {
    return CompareUnits(text_, other.text_);
}

bool OruString::operator==(const OruString& other) const {
    return length_ == other.length_ &&
           std::memcmp(text_, other.text_, static_cast<size_t>(length_)) == 0;
}

bool OruString::operator==(const char* text) const {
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

OruWString::OruWString(OruWString&& other) noexcept : text_(other.text_), length_(other.length_) {
    other.text_ = gEmptyWide;
    other.length_ = 0;
}

OruWString::~OruWString() { Clear(); }

OruWString& OruWString::operator=(const OruWString& other) {
    if (this != &other && text_ != other.text_) {
        Set(other.text_, other.length_);
    }
    return *this;
}

OruWString& OruWString::operator=(OruWString&& other) noexcept {
    if (this != &other) {
        Clear();
        text_ = other.text_;
        length_ = other.length_;
        other.text_ = gEmptyWide;
        other.length_ = 0;
    }
    return *this;
}

OruWString& OruWString::operator=(const char16_t* text) {
    if (text != text_) {
        Set(text, -1);
    }
    return *this;
}

bool OruWString::Set(const char16_t* text, int32_t length) {
    size_t n = 0;
    if (text != nullptr) {
        n = length < 0 ? WideLength(text) : static_cast<size_t>(length);
    }
    if (n == 0) {
        Clear();
        return true;
    }
    char16_t* copy = CopyText(text, n);
    Clear();
    if (copy == nullptr) {
        return false;
    }
    text_ = copy;
    length_ = static_cast<int32_t>(n);
    return true;
}

bool OruWString::Append(const char16_t* text, int32_t length) {
    size_t n = 0;
    if (text != nullptr) {
        n = length < 0 ? WideLength(text) : static_cast<size_t>(length);
    }
    if (n == 0) {
        return true;
    }
    size_t total = static_cast<size_t>(length_) + n;
    if (total > static_cast<size_t>(INT32_MAX) - 1) {
        return false;
    }
    auto* buffer = static_cast<char16_t*>(Oru_OperatorNew((total + 1) * sizeof(char16_t)));
    if (buffer == nullptr) {
        return false;
    }
    std::memcpy(buffer, text_, static_cast<size_t>(length_) * sizeof(char16_t));
    std::memcpy(buffer + length_, text, n * sizeof(char16_t));
    buffer[total] = u'\0';
    Clear();
    text_ = buffer;
    length_ = static_cast<int32_t>(total);
    return true;
}

void OruWString::Clear() {
    if (text_ != gEmptyWide) {
        Oru_OperatorDelete(text_);
    }
    text_ = gEmptyWide;
    length_ = 0;
}

bool OruWString::IsSharedEmpty() const { return text_ == gEmptyWide; }

int32_t OruWString::Compare(const OruWString& other) const {
    return CompareUnits(text_, other.text_);
}

bool OruWString::operator==(const OruWString& other) const {
    return length_ == other.length_ &&
           std::memcmp(text_, other.text_, static_cast<size_t>(length_) * sizeof(char16_t)) == 0;
}
