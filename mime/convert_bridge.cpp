// The reader's one way into the charset front end.
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/reader_support.h"

#if __has_include("charconv/mail_front_end.h")
#include "charconv/mail_front_end.h"

namespace mime::detail {

int32_t ConvertTextData(DataDescriptor* output, const DataDescriptor* input) {
    return charconv::ConvertText(output, input);
}

}  // namespace mime::detail

#else
// Until the front end is part of the build: UTF-8 and US-ASCII to and from the
// 16-bit text, with the front end's contract (memory input up to its length or
// first NUL; memory output within its capacity; any other output counts).
namespace mime::detail {
namespace {

struct Sink {
    DataDescriptor* out;
    uint8_t* at;
    uint32_t room;
    uint32_t n = 0;
    bool full = false;
    bool Put(const void* p, uint32_t k) {
        if (at != nullptr) {
            if (n + k > room) {
                full = true;
                return false;
            }
            std::memcpy(at + n, p, k);
        }
        n += k;
        return true;
    }
};

}  // namespace

int32_t ConvertTextData(DataDescriptor* output, const DataDescriptor* input) {
    if (input == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    if (input->kind != kDataMemory || input->data == nullptr)
        return kMimeFailed;
    const uint32_t from = input->charset;
    const uint32_t to = output->charset;
    const bool decode = to == kCharsetUtf16 && (from == kCharsetUtf8 || from == kCharsetUsAscii);
    const bool encode = from == kCharsetUtf16 && (to == kCharsetUtf8 || to == kCharsetUsAscii);
    if (!decode && !encode) {
        output->length = 0;
        return -2;
    }
    Sink sink{output, nullptr, 0};
    if (output->kind == kDataMemory) {
        if (output->data == nullptr || output->capacity == 0)
            return kMimeOutputFull;
        sink.at = static_cast<uint8_t*>(output->data) + output->offset;
        sink.room = output->capacity;
    }
    const uint8_t* p = static_cast<const uint8_t*>(input->data) + input->offset;
    const uint32_t n = input->length;
    int32_t rc = kMimeOk;
    if (decode) {
        for (uint32_t i = 0; i < n && p[i] != 0 && rc == kMimeOk;) {
            uint32_t c = p[i];
            uint32_t k = 1;
            if (c >= 0x80) {
                if (from == kCharsetUsAscii || c < 0xC2 || c >= 0xF0) {
                    rc = kMimeUnconvertible;
                    break;
                }
                k = c >= 0xE0 ? 3 : 2;
                if (i + k > n) {
                    rc = kMimeUnconvertible;
                    break;
                }
                c &= k == 3 ? 0x0F : 0x1F;
                for (uint32_t j = 1; j < k; ++j) {
                    if ((p[i + j] & 0xC0) != 0x80) {
                        rc = kMimeUnconvertible;
                        break;
                    }
                    c = (c << 6) | (p[i + j] & 0x3F);
                }
                if (rc != kMimeOk || (k == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000)))) {
                    rc = kMimeUnconvertible;
                    break;
                }
            }
            char16_t unit = static_cast<char16_t>(c);
            if (!sink.Put(&unit, 2))
                rc = kMimeOutputFull;
            i += k;
        }
    } else {
        const uint32_t units = n / 2;
        for (uint32_t i = 0; i < units && rc == kMimeOk; ++i) {
            char16_t u;
            std::memcpy(&u, p + 2 * i, 2);
            if (u == 0)
                break;
            uint8_t b[3];
            uint32_t k = 0;
            if (u < 0x80) {
                b[k++] = static_cast<uint8_t>(u);
            } else if (to == kCharsetUsAscii || (u >= 0xD800 && u < 0xE000)) {
                rc = kMimeUnconvertible;
                break;
            } else if (u < 0x800) {
                b[k++] = static_cast<uint8_t>(0xC0 | (u >> 6));
                b[k++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
            } else {
                b[k++] = static_cast<uint8_t>(0xE0 | (u >> 12));
                b[k++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
                b[k++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
            }
            if (!sink.Put(b, k))
                rc = kMimeOutputFull;
        }
    }
    if (rc == kMimeOk && sink.at != nullptr && sink.n + (decode ? 2 : 1) <= sink.room)
        std::memset(sink.at + sink.n, 0, decode ? 2 : 1);
    output->length = sink.n;
    return rc;
}

}  // namespace mime::detail
#endif
