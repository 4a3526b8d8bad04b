#include "mailapi/csv_fields.h"

namespace mailapi {

namespace {

bool EndsField(char c) {
    return c == ',' || c == '\r' || c == '\n' || c == '\0';
}

// Behind the row end at `end` (CR, LF or CR LF, each set to 0), or `end`
// itself at the end of the text.
char* PastRowEnd(char* end) {
    if (*end == '\0') {
        return end;
    }
    const bool cr = *end == '\r';
    *end++ = '\0';
    if (cr && *end == '\n') {
        *end++ = '\0';
    }
    return end;
}

// Skips what is left of a row whose n fields are stored.
char* SkipRest(char* p) {
    while (*p != '\0' && *p != '\r' && *p != '\n') {
        ++p;
    }
    return PastRowEnd(p);
}

// Reads one field at p in place; returns the character that ended it (its
// position in *end) and leaves the field's text NUL-terminated when it was
// quoted.
char* ReadField(char* p, char** start) {
    if (*p != '"') {
        *start = p;
        while (!EndsField(*p)) {
            ++p;
        }
        return p;
    }
    char* write = p + 1;
    char* read = p + 1;
    *start = write;
    while (*read != '\0') {
        if (*read == '"') {
            if (read[1] == '"') {
                *write++ = '"';
                read += 2;
                continue;
            }
            ++read;  // the closing quote
            break;
        }
        *write++ = *read++;
    }
    while (!EndsField(*read)) {
        ++read;
    }
    // The copy is never ahead of the reading, so the terminator goes where
    // the text ends unless that is the ending character itself.
    if (write != read) {
        *write = '\0';
    }
    return read;
}

}  // namespace

char* SplitCsvFields(char* row, int n, char** fields) {
    if (n <= 0) {
        return SkipRest(row);
    }
    int stored = 0;
    char* p = row;
    for (;;) {
        char* start = nullptr;
        char* end = ReadField(p, &start);
        fields[stored++] = start;
        if (*end != ',') {
            p = PastRowEnd(end);
            break;
        }
        *end = '\0';
        p = end + 1;
        if (stored == n) {
            p = SkipRest(p);
            break;
        }
    }
    for (int k = stored; k < n; ++k) {
        fields[k] = nullptr;
    }
    return p;
}

}  // namespace mailapi
