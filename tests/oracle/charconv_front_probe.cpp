// Runs ConvertText over many mailbox names at once, for the comparison with iconv and uconv.
//
//   charconv_front_probe encode   UTF-16LE names separated by U+007C -> modified UTF-7 names
//   charconv_front_probe decode   modified UTF-7 names separated by "|" -> UTF-16LE names
//
// Each name is converted on its own (the separator closes every base64 run, so the joined
// output equals what a tool writes for the joined input). A name that fails is left empty and
// reported on standard error as "name INDEX: CODE"; the exit status is then 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "charconv/mail_front_end.h"

namespace {

std::string Convert(uint32_t from, uint32_t to, const std::string& piece, int32_t* rc) {
    std::string copy = piece;
    copy.push_back('\0');
    copy.push_back('\0');
    mime::DataDescriptor in{};
    in.kind = mime::kDataMemory;
    in.charset = from;
    in.length = static_cast<uint32_t>(piece.size());
    in.data = copy.data();
    std::vector<char16_t> block(8 * piece.size() + 16);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.charset = to;
    out.capacity = static_cast<uint32_t>(block.size() * 2);
    out.data = block.data();
    *rc = charconv::ConvertText(&out, &in);
    if (*rc != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(block.data()), out.length);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "encode") != 0 && std::strcmp(argv[1], "decode") != 0)) {
        std::fprintf(stderr, "usage: charconv_front_probe encode|decode\n");
        return 2;
    }
    const bool encode = std::strcmp(argv[1], "encode") == 0;
    std::string input;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        input.append(chunk, n);

    const std::string separator = encode ? std::string("|\0", 2) : std::string("|");
    const std::string outSeparator = encode ? std::string("|") : std::string("|\0", 2);
    const size_t step = separator.size();
    std::string output;
    int status = 0;
    size_t index = 0;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end + step <= input.size() && input.compare(end, step, separator) != 0)
            end += step;
        if (end + step > input.size())
            end = input.size();
        int32_t rc = 1;
        const std::string piece = input.substr(start, end - start);
        output += encode ? Convert(1, 6, piece, &rc) : Convert(6, 1, piece, &rc);
        if (rc != 1) {
            std::fprintf(stderr, "name %zu: %d\n", index, rc);
            status = 1;
        }
        if (end >= input.size())
            break;
        output += outSeparator;
        start = end + step;
        ++index;
    }
    std::fwrite(output.data(), 1, output.size(), stdout);
    return status;
}
