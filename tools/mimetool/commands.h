// Subcommands of mimetool. Each takes the arguments after its own name and
// returns the process's exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mimetool {

using Args = std::vector<std::string>;

// Reads all of standard input; false when it can't be read.
bool ReadStdin(std::vector<uint8_t>* data);
bool WriteStdout(const uint8_t* data, size_t n);
// Prints "error CODE (NAME)" and, when given, ": DETAIL" to standard error;
// returns exit code 1.
int Fail(int32_t code, const std::string& detail = "");
// Prints one line naming the problem and pointing at --help; returns exit
// code 2.
int Usage(const std::string& problem);

// A device path ("ux0:mail/a.eml": a colon before any slash) as opposed to a
// host path.
inline bool IsDevicePath(const std::string& path) {
    size_t colon = path.find(':');
    return colon != std::string::npos && colon > 0 && path.find('/') > colon;
}

// Appends all of a host file to `bytes` (a std::string or byte vector); false
// when it can't be opened or read.
template <typename Bytes>
bool ReadHostFile(const std::string& path, Bytes* bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

int RunEncode(const Args& args);
int RunDecode(const Args& args);
int RunHeader(const Args& args);
int RunParam(const Args& args);
int RunParts(const Args& args);
int RunBody(const Args& args);
int RunWords(const Args& args);
int RunAddresses(const Args& args);
int RunCompose(const Args& args);

}  // namespace mimetool
