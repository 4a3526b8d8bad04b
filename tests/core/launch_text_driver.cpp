// Prints the launch text of each input line "KIND TITLE COMM KEY" (the three
// texts as hex bytes, "-" for empty), one line each, for the comparison
// with Python's urllib (tests/oracle/dialog_launch_text.py).
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "core/game_launch.h"

namespace {

std::string FromHex(const std::string& hex) {
    std::string out;
    if (hex == "-") {
        return out;
    }
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        int kind = 0;
        std::string title, comm, key;
        in >> kind >> title >> comm >> key;
        core::MessageParam m;
        m.SetKind(kind);
        const std::string t = FromHex(title), c = FromHex(comm), k = FromHex(key);
        m.SetTitleId(OruString(t.data(), static_cast<int32_t>(t.size())));
        m.SetCommunicationId(OruString(c.data(), static_cast<int32_t>(c.size())));
        m.SetKey(common::StringKey(OruString(k.data(), static_cast<int32_t>(k.size()))));
        const OruString text = core::FormatLaunchText(m);
        std::printf("%s\n", text.GetText());
    }
    return 0;
}
