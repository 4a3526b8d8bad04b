// Splits one row of the cache store's CSV answers (rows end with CR LF,
// fields are separated by commas, a field may be quoted) in place.
#pragma once

namespace mailapi {

// Splits the row at `row` into at most n fields:
// - a field that starts with a double quote holds the text after it, copied
//   down in place: a doubled quote becomes one, a single quote ends it, and
//   whatever follows up to the next comma, CR or LF is skipped; a quote that
//   is never closed runs to the end of the text;
// - an unquoted field runs up to the next comma, CR or LF;
// - the character that ends a field becomes 0 (a LF right after a CR too).
// fields[k] gets the start of field k; slots after the row's last field are
// null. When n fields were stored before the row ended, the rest of the row
// is skipped. Returns the start of the next row: behind the row's CR LF (or
// lone CR or LF), or the text's terminating zero. The text must be
// NUL-terminated and writable; nothing past its terminator is read.
char* SplitCsvFields(char* row, int n, char** fields);

}  // namespace mailapi
