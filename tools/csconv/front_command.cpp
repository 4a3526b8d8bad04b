// csconv front FROM-ID TO-ID [--cap N]
//
// Runs ConvertText from standard input (a memory descriptor of charset FROM-ID) into a memory
// output of charset TO-ID and capacity N bytes (default: room for any conversion of the input),
// writes exactly the output length's bytes to standard output (no terminator), prints the
// return code on standard error and exits 0 when ConvertText returned 1, else 1. Usage errors
// exit 2.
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

int FrontUsage() {
    std::fprintf(stderr, "usage: csconv front FROM-ID TO-ID [--cap N]\n");
    return 2;
}

}  // namespace

int RunFrontCommand(int argc, char** argv) {
    if (argc != 4 && argc != 6)
        return FrontUsage();
    unsigned long from = 0;
    unsigned long to = 0;
    if (!ParseNumber(argv[2], 0xFFFFFFFFul, &from) || !ParseNumber(argv[3], 0xFFFFFFFFul, &to)) {
        return FrontUsage();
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
            return FrontUsage();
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
    const int32_t rc = charconv::ConvertText(&out, &in);
    const size_t length = out.length <= capacity ? out.length : 0;
    if (length != 0 && std::fwrite(output.data(), 1, length, stdout) != length)
        return 1;
    std::fflush(stdout);
    std::fprintf(stderr, "%d\n", rc);
    return rc == 1 ? 0 : 1;
}
