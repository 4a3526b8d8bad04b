// csconv front FROM-ID TO-ID [--cap N]
//
// Runs the front end's conversion from standard input (a memory descriptor of charset FROM-ID)
// into a memory output of charset TO-ID and capacity N bytes (default: room for any conversion
// of the input), writes exactly the output length's bytes to standard output (no terminator),
// and exits 0 when the conversion returned 1; otherwise "error CODE (NAME)" goes to standard
// error and the exit status is 1. Usage errors exit 2.
#include "tools/csconv/front_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "charconv/mail_front_end.h"

namespace {

bool ParseNumber(const char* text, unsigned long limit, unsigned long* value) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (*text == '\0' || *end != '\0' || text[0] == '-' || n > limit)
        return false;
    *value = n;
    return true;
}

int FrontUsage(const char* problem) {
    std::fprintf(stderr, "csconv: front %s (see csconv --help)\n", problem);
    return 2;
}

}  // namespace

int RunFrontCommand(int argc, char** argv) {
    if (argc != 4 && argc != 6)
        return FrontUsage("takes FROM-ID TO-ID and an optional --cap N");
    unsigned long from = 0;
    unsigned long to = 0;
    if (!ParseNumber(argv[2], 0xFFFFFFFFul, &from) || !ParseNumber(argv[3], 0xFFFFFFFFul, &to)) {
        return FrontUsage("takes two CharsetIds, as decimal numbers");
    }
    std::vector<unsigned char> input;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        input.insert(input.end(), chunk, chunk + n);
    if (input.size() > 0x7FFFFFFF) {
        std::fprintf(stderr, "csconv: input too long\n");
        return 2;
    }
    // Every pair writes at most 8 bytes for one input byte (ISO-2022-JP: escapes around
    // each character); a little more leaves room for the terminator.
    unsigned long capacity = 8ul * input.size() + 64;
    if (argc == 6) {
        if (std::strcmp(argv[4], "--cap") != 0 || !ParseNumber(argv[5], 0xFFFFFFFFul, &capacity)) {
            return FrontUsage("takes --cap N, N a number of bytes");
        }
    }
    input.push_back(0);  // a block to point at, also for empty input; not part of the text
    std::vector<unsigned char> output(capacity + 1);

    mime::DataDescriptor in{};
    in.kind = mime::kDataMemory;
    in.charset = static_cast<uint32_t>(from);
    in.length = static_cast<uint32_t>(input.size() - 1);
    in.data = input.data();
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.charset = static_cast<uint32_t>(to);
    out.capacity = static_cast<uint32_t>(capacity);
    out.data = output.data();
    uint32_t consumed = 0;
    charconv::ConversionContext context;
    const int32_t rc = charconv::ConvertCharset(&consumed, &out, &in, &context);
    const size_t length = out.length <= capacity ? out.length : 0;
    if (length != 0 && std::fwrite(output.data(), 1, length, stdout) != length)
        return 1;
    std::fflush(stdout);
    if (rc != 1) {
        std::fprintf(stderr, "error %d (%s)\n", rc, charconv::FrontStatusName(rc));
        return 1;
    }
    // The front end's text ends at its first NUL (a zero unit for the program's text).
    NoteEarlyNul(static_cast<uint64_t>(consumed) * (from == 1 ? 2 : 1), in.length);
    return 0;
}

void NoteEarlyNul(uint64_t consumedBytes, uint64_t inputBytes) {
    if (consumedBytes < inputBytes) {
        std::fprintf(stderr,
                     "csconv: the text ended at a NUL at byte %llu; the %llu bytes from there "
                     "were not converted\n",
                     static_cast<unsigned long long>(consumedBytes),
                     static_cast<unsigned long long>(inputBytes - consumedBytes));
    }
}
