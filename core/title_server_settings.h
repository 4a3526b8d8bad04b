// The title-metadata server's settings, read from the device file
// "ur0:data/msgdialog/title_server.conf": lines "name value", blanks between,
// '#' lines ignored:
//   host_label  the first label of the host ("tmdb.")
//   host_suffix the rest of the host and the path root, ending in "/vexa-tmdb/"
//   path_key    the 64-byte key of the download path, as 128 hex digits
#pragma once

#include <cstdint>

namespace core {

inline constexpr const char* kTitleServerSettingsPath = "ur0:data/msgdialog/title_server.conf";
inline constexpr const char* kTitleServerPathRoot = "/vexa-tmdb/";

struct TitleServerSettings {
    char hostLabel[64];
    char hostSuffix[128];
    uint8_t pathKey[64];
};

// Reads the settings. False when the file is missing or unreadable, or any of
// the three is missing or malformed (a suffix not ending in the path root, a
// key that is not 128 hex digits, a text too long for its field); *out is
// zeroed then.
[[nodiscard]] bool LoadTitleServerSettings(TitleServerSettings* out);
// The same from a text (the file's content).
[[nodiscard]] bool ParseTitleServerSettings(const char* text, uint32_t length,
                                            TitleServerSettings* out);

}  // namespace core
