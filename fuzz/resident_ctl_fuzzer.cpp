// The ctl request decoder and command parser on arbitrary bytes.
#include "platform/resident/ctl_protocol.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<std::string> args;
    if (resident::DecodeCtlRequest(bytes, &args)) {
        resident::CtlCommand command;
        std::string error;
        (void)resident::ParseCtlCommand(args, &command, &error);
        // Whatever the decoder accepts must encode to the very same bytes, so a request with spare
        // or altered bytes may not decode successfully.
        if (resident::EncodeCtlRequest(args) != bytes) {
            __builtin_trap();
        }
    }
    // The same bytes as NUL-separated arguments, framed.
    std::vector<std::string> split;
    size_t start = 0;
    // Running to i == size closes the last argument without reading data[size]. Empty input gives
    // one empty argument, and a trailing NUL adds an empty one.
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            split.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
            start = i + 1;
        }
    }
    resident::CtlCommand command;
    std::string error;
    (void)resident::ParseCtlCommand(split, &command, &error);
    return 0;
}
