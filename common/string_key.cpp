/*
 * Equality and order both come from one byte-wise comparison, so two keys are equal exactly when
 * neither is less than the other.
 */
#include "common/string_key.h"

namespace common {

int CompareTexts(const char* a, const char* b) noexcept {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a != nullptr ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b != nullptr ? b : "");
    // Testing only x for the NUL is enough, since a shorter y differs there.
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

bool StringKey::operator==(const StringKey& other) const noexcept {
    return CompareTexts(key_.GetText(), other.key_.GetText()) == 0;
}

bool StringKey::operator<(const StringKey& other) const noexcept {
    return CompareTexts(key_.GetText(), other.key_.GetText()) < 0;
}

}  // namespace common
