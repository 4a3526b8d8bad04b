// EncodeHeaderValue and WriteAddressListHeader over arbitrary 16-bit text at
// arbitrary columns: no crash, no hang, and an encoded value never runs past
// column 76 nor leaves a continuation line without its leading tab. Two
// display names of any content make a list of printable ASCII that reads back
// as two addresses.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mime/address_reader.h"
#include "mime/address_writer.h"
#include "mime/data_stream.h"
#include "mime/header_encoder.h"

namespace {

void CheckLines(const std::string& text, uint32_t startColumn) {
    size_t start = 0;
    uint32_t column = startColumn;
    for (bool first = true;; first = false) {
        const size_t end = text.find("\r\n", start);
        const size_t length = (end == std::string::npos ? text.size() : end) - start;
        if (!first && (length == 0 || text[start] != '\t'))
            std::abort();
        if (column + length > 76)
            std::abort();
        if (end == std::string::npos)
            return;
        start = end + 2;
        column = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint32_t startColumn = data[0] % 90;
    const bool quote = (data[1] & 1) != 0;
    std::u16string value;
    for (size_t i = 2; i + 1 < size && value.size() < 4000; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit != 0)
            value.push_back(unit);
    }

    std::vector<uint8_t> block(1 << 16);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    mime::DataStream stream;
    if (mime::StreamOpen(&stream, &out, nullptr) != 1)
        std::abort();
    uint32_t column = 0;
    const int32_t rc = mime::EncodeHeaderValue(&stream, &column, value.c_str(), startColumn, quote);
    const std::string text(reinterpret_cast<const char*>(block.data()), stream.written);
    mime::StreamClose(&stream);
    bool plain = true;
    for (char16_t u : value)
        plain = plain && u <= 126 && u != u'\r' && u != u'\n';
    if (rc == 1 && !plain && startColumn < 76)
        CheckLines(text, startColumn);
    if (rc == 1 && !plain && text.find('\n') != std::string::npos &&
        text.find("\r\n\t") == std::string::npos) {
        std::abort();
    }

    // The same text as two display names.
    const std::u16string first = value.substr(0, value.size() / 2);
    const std::u16string second = value.substr(value.size() / 2);
    const char16_t* names[] = {first.c_str(), second.c_str()};
    const char* addresses[] = {"a@example.com", "b@example.com"};
    mime::DataDescriptor list{};
    list.kind = mime::kDataMemory;
    list.capacity = static_cast<uint32_t>(block.size());
    list.data = block.data();
    if (mime::WriteAddressListHeader(&list, names, addresses, 2, nullptr) != 1)
        return 0;
    // Whatever the names hold, the list is printable ASCII and folds, and it
    // reads back as exactly two addresses.
    const std::string written(reinterpret_cast<const char*>(block.data()), list.length);
    for (size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        const bool fold = written.compare(i, 3, "\r\n\t") == 0 ||
                          (i >= 1 && written.compare(i - 1, 3, "\r\n\t") == 0) ||
                          (i >= 2 && written.compare(i - 2, 3, "\r\n\t") == 0);
        if (!fold && (c < 0x20 || c > 0x7E))
            std::abort();
    }
    mime::DataDescriptor in{};
    in.kind = mime::kDataMemory;
    in.length = list.length;
    in.data = block.data();
    uint32_t count = 0;
    if (mime::CountAddresses(&count, &in) != 1 || count != 2)
        std::abort();
    return 0;
}
