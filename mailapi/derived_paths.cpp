/*
 * Builds six file paths under one directory and keeps one shared set of them. BuildDerivedPaths
 * fills whatever struct it is given, and MakeDerivedPaths gives it g_paths. The accessors hand out
 * references and pointers into that same storage, so making or forgetting the paths changes the
 * text behind pointers obtained earlier.
 */
#include "mailapi/derived_paths.h"

#include "mailapi/mail_api.h"

#include <cstring>

namespace mailapi {

namespace {

// Written by the initialisation and terminate handlers, which never run at
// the same time; read by the Send worker and the mailer while started.
DerivedPaths g_paths{};

bool Join(const char* directory, const char* name, char (&out)[kPathSize]) {
    const size_t length = std::strlen(directory);
    const size_t nameLength = std::strlen(name);
    // The 1 counts the slash, and kPathSize - 1 leaves room for the terminator. With 256 bytes,
    // "indexIcon.png" (13 characters) allows a directory of at most 241: 241 + 1 + 13 = 255.
    if (length + 1 + nameLength > kPathSize - 1) {
        return false;
    }
    std::memcpy(out, directory, length);
    out[length] = '/';
    std::memcpy(out + length + 1, name, nameLength + 1);
    return true;
}

}  // namespace

int32_t BuildDerivedPaths(const char* directory, DerivedPaths* paths) {
    *paths = DerivedPaths{};
    if (directory == nullptr || directory[0] == '\0') {
        return MAILAPI_ERROR_GENERAL;
    }
    const struct {
        const char* name;
        char (&out)[kPathSize];
    } files[] = {
        {"photo.jpg", paths->photo},       {"indexIcon.png", paths->indexIcon},
        {kMessageFileName, paths->message}, {kConnectFileName, paths->connect},
        {kFromFileName, paths->from},       {kRcptFileName, paths->rcpt},
    };
    for (const auto& file : files) {
        // Each out refers to an array inside *paths, so earlier paths are already written when a
        // later one does not fit; they are emptied again so that no partial set remains.
        if (!Join(directory, file.name, file.out)) {
            *paths = DerivedPaths{};
            return MAILAPI_ERROR_GENERAL;
        }
    }
    return MAILAPI_OK;
}

int32_t MakeDerivedPaths(const char* directory) {
    return BuildDerivedPaths(directory, &g_paths);
}

void ForgetDerivedPaths() {
    g_paths = DerivedPaths{};
}

const DerivedPaths& StartPaths() {
    return g_paths;
}

const char* MailApiPhotoPath() {
    return g_paths.photo;
}

const char* MailApiIndexIconPath() {
    return g_paths.indexIcon;
}

}  // namespace mailapi
