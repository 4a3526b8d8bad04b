// Fuzzes the attachment directory that a 0x8C answer names into the local
// directory and its derived paths, under mount points of every length: a
// directory the start takes gives every path whole (directory, '/', file
// name, within 255 bytes), and a text it refuses gives none; no path is
// ever cut.
#include "mailapi/attachment_directory.h"
#include "mailapi/derived_paths.h"
#include "mailapi/service_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kMountPoints[] = {"wd0:", "w:", "wd0123456789ab:"};

// Every derived path is the directory, '/' and its name, or all are empty.
void CheckPaths(const char* directory, int32_t rc, const mailapi::DerivedPaths& paths) {
    const struct {
        const char* name;
        const char* path;
    } files[] = {{"photo.jpg", paths.photo},     {"indexIcon.png", paths.indexIcon},
                 {"sendMsg.eml", paths.message}, {"connect.dat", paths.connect},
                 {"from.dat", paths.from},       {"rcpt.dat", paths.rcpt}};
    for (const auto& file : files) {
        const size_t length = strnlen(file.path, mailapi::kPathSize);
        if (length >= mailapi::kPathSize) {
            std::abort();
        }
        if (rc != 0) {
            if (length != 0) {
                std::abort();
            }
            continue;
        }
        if (std::string(file.path) != std::string(directory) + "/" + file.name) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const char* mount = kMountPoints[data[0] % 3];
    std::vector<uint8_t> fetched(data + 1, data + size);
    const mailapi::ServiceAnswer answer{fetched.empty() ? nullptr : fetched.data(),
                                        static_cast<uint32_t>(fetched.size())};
    char directory[mailapi::kDirectoryAnswerSize];
    (void)mailapi::ReadDirectoryAnswer(answer, directory);

    mailapi::DerivedPaths paths{};
    CheckPaths(directory, mailapi::BuildDerivedPaths(directory, &paths), paths);

    char local[mailapi::kPathSize];
    if (mailapi::BuildLocalAttachmentDirectory(directory, mount, local) == 0) {
        // What the start accepts always has all its paths.
        const int32_t rc = mailapi::BuildDerivedPaths(local, &paths);
        if (rc != 0) {
            std::abort();
        }
        CheckPaths(local, rc, paths);
    }
    return 0;
}
