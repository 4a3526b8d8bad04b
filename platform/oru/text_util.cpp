// Small C-string helpers and the pseudo-random generator of the framework.
#include "platform/oru/oru.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex gRandLock;
uint32_t gRandState = 1;

}  // namespace

int32_t Oru_atoi(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulate the magnitude with a ceiling so that long digit runs cannot
    // overflow; the ceiling is one past INT32_MAX to reach INT32_MIN exactly.
    constexpr int64_t kCeiling = int64_t(INT32_MAX) + 1;
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > kCeiling) {
            value = kCeiling;
        }
        ++p;
    }
    if (negative) {
        return static_cast<int32_t>(-value);
    }
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

size_t Oru_strlen(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

char* Oru_strchr(const char* text, int c) {
    if (text == nullptr) {
        return nullptr;
    }
    return const_cast<char*>(std::strchr(text, c));
}

int Oru_strcmp(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    }
    return std::strcmp(a, b);
}

int Oru_toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

void Oru_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
    if (base == nullptr || count < 2 || size == 0 || compare == nullptr) {
        return;
    }
    std::qsort(base, count, size, compare);
}

void Oru_srand(uint32_t seed) {
    std::lock_guard<std::mutex> hold(gRandLock);
    gRandState = seed;
}

// The classic linear congruential generator (multiplier 214013, increment
// 2531011) with bits 16 to 30 of the state as its 15-bit result.
int32_t Oru_rand() {
    std::lock_guard<std::mutex> hold(gRandLock);
    gRandState = gRandState * 214013u + 2531011u;
    return static_cast<int32_t>((gRandState >> 16) & 0x7FFF);
}

void Oru_UnknownD41FD265() {}
