// The paths under the local attachment directory that the start makes once:
// "photo.jpg" and "indexIcon.png" (the mailer saves pictures there), and the
// four files of a send, "sendMsg.eml", "connect.dat", "from.dat" and
// "rcpt.dat". Each is "%s/%s" of the directory and the file name and is
// never cut: a directory for which one of them would not fit its 256 bytes
// fails the start.
#pragma once

#include "mailapi/attachment_directory.h"

#include <cstdint>

namespace mailapi {

struct DerivedPaths {
    char photo[kPathSize];
    char indexIcon[kPathSize];
    char message[kPathSize];  // "sendMsg.eml"
    char connect[kPathSize];
    char from[kPathSize];
    char rcpt[kPathSize];
};

// The names of the send's files as the send request names them.
inline constexpr char kMessageFileName[] = "sendMsg.eml";
inline constexpr char kConnectFileName[] = "connect.dat";
inline constexpr char kFromFileName[] = "from.dat";
inline constexpr char kRcptFileName[] = "rcpt.dat";

// Fills every path of the directory: 0, or -1 (all paths "") when the
// directory is null or empty or one path would pass 255 bytes.
[[nodiscard]] int32_t BuildDerivedPaths(const char* directory, DerivedPaths* paths);

// The start's paths (PrepareAttachmentDirectory makes them with the local
// directory, ReleaseAttachmentDirectory forgets them): "" while not made.
[[nodiscard]] int32_t MakeDerivedPaths(const char* directory);
void ForgetDerivedPaths();
[[nodiscard]] const DerivedPaths& StartPaths();

}  // namespace mailapi
