/*
 * Cuts texts into parts, checks characters and joins lists for the cache store. The plain
 * splitters end in one two-delimiter walk, and both CSV parsers call one row reader that moves a
 * position they own. Parts are appended to the output without clearing it, so a caller that wants
 * only the new ones passes an empty list. When a CSV parse answers 0, whatever was appended before
 * the bad field stays there.
 */
#include "store/cache_text.h"

#include <algorithm>
#include <cstring>

namespace store {

void SplitTextTwoDelimiters(const char* delimiterA, const char* delimiterB, const Text& text,
                            List<Text>& out) {
    // An empty delimiter counts as absent: it would match at every position with length 0, and the
    // walk would never advance.
    bool useA = delimiterA != nullptr && *delimiterA != '\0';
    bool useB = delimiterB != nullptr && *delimiterB != '\0';
    if ((!useA && !useB) || text.empty()) {
        return;
    }
    size_t lengthA = useA ? std::strlen(delimiterA) : 0;
    size_t lengthB = useB ? std::strlen(delimiterB) : 0;
    size_t pos = 0;
    for (;;) {
        size_t hitA = useA ? text.find(delimiterA, pos, lengthA) : Text::npos;
        size_t hitB = useB ? text.find(delimiterB, pos, lengthB) : Text::npos;
        // npos is the largest size_t, so the minimum is the nearer hit and equals npos only when
        // neither delimiter is left.
        size_t hit = std::min(hitA, hitB);
        if (hit == Text::npos) {
            out.push_back(text.substr(pos));
            return;
        }
        // On a tie delimiterA wins. With "," as A and ",," as B, "a,,b" is cut twice by A and
        // gives "a", "" and "b".
        size_t length = hit == hitA ? lengthA : lengthB;
        out.push_back(text.substr(pos, hit - pos));
        pos = hit + length;
        if (pos == text.size()) {
            out.push_back(Text());
            return;
        }
    }
}

void SplitText(const char* delimiter, const Text& text, List<Text>& out) {
    SplitTextTwoDelimiters(delimiter, nullptr, text, out);
}

void SplitCommaList(const Text& text, List<Text>& out) {
    SplitText(",", text, out);
}

namespace {

// Reads one row of CSV fields from pos; stops behind the CR LF that ends it.
// Answers false on a malformed field.
bool ReadCsvRow(const Text& text, size_t& pos, List<Text>& out) {
    Text field;
    bool quoted = false;
    bool fieldStart = true;
    while (pos < text.size()) {
        char c = text[pos];
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside a quoted field stands for one quote, so "a""b" in quotes
                // reads as a"b. This must be tested before the quote is taken as the closing one.
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    field += '"';
                    pos += 2;
                    continue;
                }
                quoted = false;
                ++pos;
                // RFC 4180 section 2: a closing quote is followed by a
                // separator or the end.
                if (pos < text.size() && text[pos] != ',' &&
                    !(text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')) {
                    return false;
                }
                continue;
            }
            field += c;
            ++pos;
            continue;
        }
        if (c == ',') {
            out.push_back(std::move(field));
            field.clear();
            fieldStart = true;
            ++pos;
            continue;
        }
        // Only the pair CR LF ends a row; a lone CR or LF falls through and becomes part of the
        // unquoted field.
        if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            pos += 2;
            out.push_back(std::move(field));
            return true;
        }
        if (c == '"') {
            if (!fieldStart) {
                return false;
            }
            quoted = true;
            fieldStart = false;
            ++pos;
            continue;
        }
        fieldStart = false;
        field += c;
        ++pos;
    }
    if (quoted) {
        return false;
    }
    // The last row may lack its CR LF. The pending field is still added, even when empty: "a,"
    // gives "a" and "".
    out.push_back(std::move(field));
    return true;
}

}  // namespace

// Rows are flattened into one list, so "a,b\r\nc" gives three fields and the row boundary is lost.
// An empty text answers 1 with no fields.
int ParseCsvFields(const Text& text, List<Text>& out) {
    size_t pos = 0;
    while (pos < text.size()) {
        if (!ReadCsvRow(text, pos, out)) {
            return 0;
        }
    }
    return 1;
}

int ParseCsvAnswer(const Text& text, List<List<Text>>& rows) {
    // Two leading lines: "COUNT n" and the column names.
    size_t first = text.find("\r\n");
    if (first == Text::npos || text.compare(0, 6, "COUNT ") != 0) {
        return 0;
    }
    // For "COUNT 1\r\nUID\r\n7\r\n" first is 7 and second is 12, so rows start at 14 and one row
    // holding "7" results. The number after COUNT is not read.
    size_t second = text.find("\r\n", first + 2);
    if (second == Text::npos) {
        return 0;
    }
    size_t pos = second + 2;
    while (pos < text.size()) {
        List<Text> row;
        if (!ReadCsvRow(text, pos, row)) {
            return 0;
        }
        rows.push_back(std::move(row));
    }
    return 1;
}

// An empty text answers 1, so a caller that needs a number has to test for emptiness as well.
int IsAllDigits(const Text& text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    return 1;
}

int IsAllBlank(const Text& text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return 0;
        }
    }
    return 1;
}

int CompareStrings(const Text& a, const Text& b) {
    return a.compare(b);
}

// Sorting puts equal texts side by side, so comparing with the last kept one finds every
// duplicate: "b", "", "a", "b" becomes "a,b". The input list is used up and comes back empty.
int SortUniqueJoin(List<Text>& strings, Text& out) {
    std::sort(strings.begin(), strings.end(),
              [](const Text& a, const Text& b) { return CompareStrings(a, b) < 0; });
    bool first = true;
    const Text* kept = nullptr;
    for (const Text& s : strings) {
        if (s.empty() || (kept != nullptr && *kept == s)) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        out += s;
        first = false;
        kept = &s;
    }
    strings.clear();
    strings.shrink_to_fit();
    return 1;
}

}  // namespace store
