// Reads lines "HEX CAPACITY" (a UTF-8 text in hex and a buffer size) and
// prints, a line each, how many of its bytes the GetMessageDetail job copies
// into a preview buffer of that size.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mailer/job_get_message_detail.h"

int main() {
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream fields(line);
        std::string hex;
        unsigned long capacity = 0;
        if (!(fields >> hex >> capacity)) {
            std::fprintf(stderr, "bad line: %s\n", line.c_str());
            return 2;
        }
        if (hex == "-") {
            hex.clear();
        }
        if (hex.size() % 2 != 0) {
            std::fprintf(stderr, "bad line: %s\n", line.c_str());
            return 2;
        }
        std::string text;
        for (size_t i = 0; i < hex.size(); i += 2) {
            text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        std::printf("%u\n", mailer::PreviewCopyLength(text.data(),
                                                      static_cast<uint32_t>(text.size()),
                                                      static_cast<uint32_t>(capacity)));
    }
    return 0;
}
