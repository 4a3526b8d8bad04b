/*
 * Looks codes and code points up in sorted pair tables by bisection, and in a plain 16-bit table
 * by scanning from hinted positions. The caller owns the tables and they are only read. The two
 * compressed lookups share a helper that finds the entry opening a run, then uses the link entry
 * behind it to learn where the run ends.
 */
#include "charconv/range_tables.h"

namespace charconv {

namespace {

// The last non-link entry whose key is not above `code`, or `last` when there is none. Link
// entries (key 0) always follow the entry they extend, so bisection steps back over them.
const CodePair* FindRun(const CodePair* first, const CodePair* last, uint32_t code) {
    const CodePair* lo = first;
    const CodePair* hi = last;  // the answer lies in [lo, hi)
    const CodePair* found = last;
    while (lo < hi) {
        const CodePair* mid = lo + (hi - lo) / 2;
        const CodePair* key = mid;
        while (key > lo && key->key == 0) {
            --key;
        }
        // Only links lie between lo and mid. The entry they extend was already judged, so the
        // search goes on to the right.
        if (key->key == 0) {
            lo = mid + 1;
            continue;
        }
        if (key->key <= code) {
            found = key;
            lo = mid + 1;
        } else {
            // Stops at the key entry, not at mid, because the links between them belong to the key
            // that is too large.
            hi = key;
        }
    }
    return found;
}

uint32_t Compressed(const CodePair* first, const CodePair* last, uint32_t code, bool wrap16) {
    const CodePair* run = FindRun(first, last, code);
    if (run == last) {
        return 0;
    }
    if (run->key == code) {
        return run->value;
    }
    const CodePair* link = run + 1;
    // A link below the run's value would make the length subtraction wrap.
    if (link == last || link->key != 0 || link->value < run->value) {
        return 0;
    }
    // With {0x100, 0x20} and {0, 0x25} the run ends at 0x105, and code 0x103 gives 0x23.
    uint32_t runEnd = run->key + (link->value - run->value);
    if (wrap16) {
        runEnd &= 0xFFFF;
    }
    if (code > runEnd) {
        return 0;
    }
    return run->value + (code - run->key);
}

}  // namespace

uint32_t FindInRangeTable(const CodePair* first, const CodePair* last, uint32_t code,
                          uint32_t end) {
    // Rejecting codes below the first key lets the bisection assume that lo's key is never above
    // the code.
    if (first == last || code < first->key || code >= end) {
        return 0;
    }
    const CodePair* lo = first;
    const CodePair* hi = last;
    while (hi - lo > 1) {
        const CodePair* mid = lo + (hi - lo) / 2;
        if (mid->key <= code) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo->value == 0 ? 0 : lo->value + (code - lo->key);
}

int32_t FindInRangeTableReverse(const CodePair* first, const CodePair* last, uint32_t codePoint,
                                uint32_t end) {
    // Values of the mapped runs grow with their keys in every table that uses this form, so
    // bisection on the value works; unmapped runs are stepped over.
    const CodePair* lo = first;
    const CodePair* hi = last;
    while (lo < hi) {
        const CodePair* mid = lo + (hi - lo) / 2;
        const CodePair* probe = mid;
        while (probe < hi && probe->value == 0) {
            ++probe;
        }
        // Nothing from mid to hi is mapped, so only the left part can hold the answer.
        if (probe == hi) {
            hi = mid;
            continue;
        }
        // A run's length comes from the next key, mapped or not. With {0x10, 0x400} before {0x20,
        // 0}, the span is 0x10 and 0x405 gives 0x15.
        const uint32_t runEnd = probe + 1 < last ? (probe + 1)->key : end;
        const uint32_t span = runEnd - probe->key;
        if (codePoint < probe->value) {
            hi = mid;
        } else if (codePoint >= probe->value + span) {
            lo = probe + 1;
        } else {
            return static_cast<int32_t>(probe->key + (codePoint - probe->value));
        }
    }
    return -1;
}

uint32_t FindInCompressedPairs(const CodePair* first, const CodePair* last, uint32_t code) {
    return Compressed(first, last, code, false);
}

uint32_t FindInCompressedPairs16(const CodePair* first, const CodePair* last, uint32_t code) {
    return Compressed(first, last, code, true);
}

int32_t FindCodeByHints(const uint16_t* table, uint32_t first, uint32_t last,
                        const uint16_t* hints, uint32_t codePoint) {
    if (table == nullptr || hints == nullptr) {
        return -1;
    }
    for (const uint16_t* h = hints; *h != 0; ++h) {
        const uint32_t start = *h;
        // A hint outside the range is skipped and the later ones are still tried.
        if (start < first || start > last) {
            continue;
        }
        const uint32_t high = table[start] >> 8;
        for (uint32_t i = start; i <= last && (table[i] >> 8) == high; ++i) {
            if (table[i] == codePoint) {
                return static_cast<int32_t>(i);
            }
        }
    }
    return -1;
}

uint32_t FindPairValue(const CodePair* first, const CodePair* last, uint32_t key) {
    const CodePair* lo = first;
    const CodePair* hi = last;
    // Ends at the first entry whose key is not below the wanted one, so among equal keys the first
    // wins.
    while (lo < hi) {
        const CodePair* mid = lo + (hi - lo) / 2;
        if (mid->key < key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo != last && lo->key == key ? lo->value : 0;
}

}  // namespace charconv
