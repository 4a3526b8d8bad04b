// Checks of mailstore's command line: tick values, texts and the store folder.
#pragma once

#include <cstdint>
#include <string>

namespace mailstore {

// A tick (decimal microseconds since 0001-01-01 00:00 UTC) or an RFC 3339
// date ("2026-12-01T09:30:00Z", or with a numeric offset); false for neither.
bool ParseTickOrDate(const std::string& text, uint64_t* tick);

// Why a text can't go into a message: empty when it can; otherwise "is not
// valid UTF-8" or that it holds a character above U+FFFF, which the
// program's 16-bit text can't hold.
std::string TextProblem(const std::string& text);

// Why DIR can't be a store folder: empty when it is a folder or doesn't exist
// yet; otherwise that it is a file (or something else), not a folder.
std::string FolderProblem(const std::string& directory);

}  // namespace mailstore
