// Text helpers of the cache store: splitting answers, reading CSV fields and
// the member-list normalisation.
#pragma once

#include "store/store_types.h"

namespace store {

// Splits text at every occurrence of the whole delimiter (never empty). A
// null delimiter or an empty text adds nothing; "a,,b" gives three texts and
// "a,b," ends with an empty one.
void SplitText(const char* delimiter, const Text& text, List<Text>& out);
void SplitCommaList(const Text& text, List<Text>& out);
// The same walk, cutting at whichever delimiter occurs first.
void SplitTextTwoDelimiters(const char* delimiterA, const char* delimiterB, const Text& text,
                            List<Text>& out);

// Reads fields of the CSV answer form (RFC 4180 quoting; "," or CR LF ends a
// field). Answers 1, or 0 for a quote inside an unquoted field or an
// unterminated quoted field.
int ParseCsvFields(const Text& text, List<Text>& out);

// The CSV answer split into rows of fields, past its two leading lines.
// Answers 1, or 0 when the text is not an answer of that form.
int ParseCsvAnswer(const Text& text, List<List<Text>>& rows);

int IsAllDigits(const Text& text);
int IsAllBlank(const Text& text);
int CompareStrings(const Text& a, const Text& b);

// Sorts byte-wise, keeps the first of every run of equal texts, drops empty
// ones and joins the rest with ",".
int SortUniqueJoin(List<Text>& strings, Text& out);

}  // namespace store
