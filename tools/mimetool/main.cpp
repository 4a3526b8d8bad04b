// mimetool COMMAND ...: runs one operation of the MIME layer over standard
// input and writes its result to standard output. On failure it prints
// "error CODE" (the MimeStatus) to standard error and exits 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tools/mimetool/commands.h"

namespace mimetool {

bool ReadStdin(std::vector<uint8_t>* data) {
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = read(STDIN_FILENO, chunk, sizeof(chunk));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        data->insert(data->end(), chunk, chunk + got);
    }
}

bool WriteStdout(const uint8_t* data, size_t n) {
    while (n > 0) {
        ssize_t put = write(STDOUT_FILENO, data, n);
        if (put <= 0)
            return false;
        data += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

int Fail(int32_t code) {
    std::fprintf(stderr, "error %d\n", code);
    return 1;
}

int FailAt(int32_t code, const std::string& where) {
    std::fprintf(stderr, "error %d in %s\n", code, where.c_str());
    return 1;
}

int Usage() {
    std::fputs(
        "usage: mimetool encode base64|base64-nobreak|mbase64|qp < in > out\n"
        "       mimetool decode base64|mbase64|qp|qp-header|percent|uu < in > out\n"
        "       mimetool header FILE NAME | param FILE NAME PARAM | parts FILE | body FILE\n"
        "       mimetool words < value | addresses < list\n"
        "       mimetool compose OUT --from ADDR --to ADDR[,ADDR...] [--subject TEXT]\n"
        "                        [--text FILE] [--attach FILE]...\n",
        stderr);
    return 2;
}

}  // namespace mimetool

int main(int argc, char** argv) {
    if (argc < 2)
        return mimetool::Usage();
    std::string command = argv[1];
    mimetool::Args args(argv + 2, argv + argc);
    if (command == "encode")
        return mimetool::RunEncode(args);
    if (command == "decode")
        return mimetool::RunDecode(args);
    if (command == "header")
        return mimetool::RunHeader(args);
    if (command == "param")
        return mimetool::RunParam(args);
    if (command == "parts")
        return mimetool::RunParts(args);
    if (command == "body")
        return mimetool::RunBody(args);
    if (command == "words")
        return mimetool::RunWords(args);
    if (command == "addresses")
        return mimetool::RunAddresses(args);
    if (command == "compose")
        return mimetool::RunCompose(args);
    return mimetool::Usage();
}
