// header, param, parts, body, words and addresses: the MIME reader over a
// message file or standard input. FILE is a device path ("ux0:mail/a.eml",
// read as a file region) or a host path (read into memory first).
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "mime/address_reader.h"
#include "mime/body_text.h"
#include "mime/data_descriptor.h"
#include "mime/encoded_words.h"
#include "mime/header_reader.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/part_reader.h"
#include "mime/transfer_codec.h"
#include "platform/kernel/kernel.h"
#include "tools/mimetool/commands.h"

namespace mimetool {
namespace {

using mime::DataDescriptor;

// The descriptor points into `bytes` for a host file and into `path` for a device file. A copied
// Message would still point into the first one, so it is filled in place and passed by reference.
struct Message {
    std::vector<uint8_t> bytes;
    std::string path;
    DataDescriptor descriptor{};
};

bool Load(const std::string& path, Message* message) {
    message->descriptor = DataDescriptor{};
    message->descriptor.tag = mime::kTagMessage;
    if (IsDevicePath(path)) {
        // Refuses a missing path and anything that isn't a regular file, such as a folder, before
        // a reader is given the region.
        LibKernelFileStat stat{};
        if (LibKernel_GetFileStat(path.c_str(), &stat) != 0 ||
            (stat.mode & kLibKernelStatRegular) == 0) {
            return false;
        }
        // The path is copied first, so the descriptor points to a string that lives as long as the
        // message does.
        message->path = path;
        message->descriptor.kind = mime::kDataFile;
        message->descriptor.data = message->path.data();
        return true;
    }
    if (!ReadHostFile(path, &message->bytes))
        return false;
    message->descriptor.kind = mime::kDataMemory;
    // Set only after the whole file is read, since `bytes` may move while it grows.
    message->descriptor.data = message->bytes.data();
    message->descriptor.length = static_cast<uint32_t>(message->bytes.size());
    return true;
}

// The capacity is the block's present size, so the block must be sized beforehand and not resized
// while the descriptor is in use.
DataDescriptor MemoryOut(std::vector<uint8_t>* block, uint32_t charset = 0) {
    DataDescriptor d{};
    d.kind = mime::kDataMemory;
    d.charset = charset;
    d.capacity = static_cast<uint32_t>(block->size());
    d.data = block->data();
    return d;
}

// Borrows the bytes, which must outlive the descriptor. Empty input is marked as no data, so a
// null pointer is never presented as memory.
DataDescriptor MemoryIn(const std::vector<uint8_t>& bytes) {
    DataDescriptor d{};
    d.kind = bytes.empty() ? mime::kDataNone : mime::kDataMemory;
    d.length = static_cast<uint32_t>(bytes.size());
    d.data = const_cast<uint8_t*>(bytes.data());
    return d;
}

// UTF-16 units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(const uint8_t* data, size_t bytes) {
    std::string out;
    // An odd last byte isn't a whole unit and is ignored: 5 bytes give 2 units.
    size_t n = bytes / 2;
    auto unit = [&](size_t i) {
        char16_t u;
        // Copied rather than read through a cast pointer, because a byte buffer needn't be aligned
        // for 16-bit access.
        std::memcpy(&u, data + 2 * i, 2);
        return static_cast<uint32_t>(u);
    };
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = unit(i);
        // A high surrogate joins with a low one right after it. D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, and the extra step of i skips the low half.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // The value decides the number of bytes, and each byte after the first carries six bits:
        // U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC and U+1F600 becomes F0 9F 98 80.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool Print(const std::string& text) {
    return WriteStdout(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Runs `op` counting first, then into a block of the counted size plus
// `extra`; the bytes written are left in `out`.
template <typename Op>
int32_t TwoPass(std::vector<uint8_t>* out, uint32_t charset, uint32_t extra, Op op) {
    // `op` runs twice and must give the same result for the same input. With a count of 5 and
    // `extra` of 1 the block has 6 bytes; if the second run reports 5, the spare one is cut off.
    DataDescriptor counting{};
    counting.charset = charset;
    int32_t rc = op(&counting);
    if (rc != mime::kMimeOk)
        return rc;
    out->clear();
    if (counting.length + extra == 0)
        return rc;  // nothing to write, and no block to write it into
    out->assign(counting.length + extra, 0);
    DataDescriptor block = MemoryOut(out, charset);
    rc = op(&block);
    // Done even if the second run failed, so `out` holds no more than was reported. The comparison
    // keeps a reported length beyond the block from enlarging it.
    out->resize(block.length < out->size() ? block.length : out->size());
    return rc;
}

// Separates the header section from the message, then looks the field up in that section alone.
// The spare byte is room beyond the counted value.
int32_t HeaderValue(const Message& message, const std::string& name, std::vector<uint8_t>* value) {
    DataDescriptor section = message.descriptor;
    int32_t rc = mime::SplitHeaderSection(&section, &message.descriptor);
    if (rc != mime::kMimeOk)
        return rc;
    return TwoPass(value, 0, 1, [&](DataDescriptor* out) {
        return mime::GetHeaderField(out, &section, name.c_str(), 0);
    });
}

// The 8-bit name of the table's row for `id`; empty when no row has it.
template <typename Row, size_t N>
const char* NameOf(const Row (&table)[N], uint32_t id) {
    // The first row with the id wins.
    for (const Row& row : table)
        if (row.id == id)
            return row.name;
    return "";
}

// Gives 64 lower-case digits for the 32-byte digest. Each byte is padded to two digits, 0x0A as
// "0a", and `two` has room for them and the NUL.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    std::string hex;
    char two[3];
    for (unsigned char b : digest) {
        std::snprintf(two, sizeof(two), "%02x", b);
        hex += two;
    }
    return hex;
}

// One line of `parts`. A leaf part whose body doesn't decode shows "-" for its
// size and hash, and its code is stored in *failure.
std::string PartLine(uint32_t index, const DataDescriptor& part, int32_t* failure) {
    // A value that can't be determined leaves its column empty but keeps its tab, so the columns
    // stay in place. A part without data is never handed to the MIME reader.
    std::string line = std::to_string(index) + "\t";
    uint32_t media = 0;
    int32_t rc =
        part.kind == mime::kDataNone ? mime::kMimeFailed : mime::GetMediaType(&media, &part);
    // A default content type is also accepted, and its media type is shown like a stated one.
    bool known = rc == mime::kMimeOk || rc == mime::kMimeDefaultContentType;
    line += known ? NameOf(mime::kMediaTypeTable, media) : "";
    line += "\t";
    uint32_t encoding = 0;
    bool haveEncoding = part.kind != mime::kDataNone &&
                        mime::GetTransferEncoding(&encoding, &part) == mime::kMimeOk;
    line += haveEncoding ? NameOf(mime::kTransferEncodingTable, encoding) : "";
    line += "\t";
    bool attachment = part.kind != mime::kDataNone && mime::IsAttachmentPart(&part) == 1;
    line += attachment ? "1\t" : "0\t";
    if (attachment) {
        std::vector<uint8_t> name;
        // A file name that can't be read leaves the column empty and doesn't count as a failure of
        // the part. The two spare bytes are one 16-bit unit.
        if (TwoPass(&name, 0, 2, [&](DataDescriptor* out) {
                return mime::GetAttachmentFileName(out, &part);
            }) == mime::kMimeOk)
            line += Utf8(name.data(), name.size());
    }
    line += "\t";
    std::vector<uint8_t> body;
    uint32_t headerSize = 0;
    const bool multipart = known && (media & mime::kMediaMultipartBit) != 0;
    rc = mime::kMimeOk;
    if (part.kind != mime::kDataNone && mime::GetHeaderSize(&headerSize, &part) == mime::kMimeOk) {
        int64_t total = mime::GetDataSize(&part);
        DataDescriptor source = part;
        // Narrows a copy of the descriptor to the body. A part of 500 bytes with a 120-byte header
        // starts 120 bytes further on and has 380 left.
        source.offset += headerSize;
        source.length = static_cast<uint32_t>(total - headerSize);
        source.tag = haveEncoding ? encoding : 0;
        // An empty body needs no decoding, and a multipart body is a container rather than
        // content. Both keep rc at success and show a size of 0.
        if (source.length > 0 && !multipart)
            rc = TwoPass(&body, 0, 0,
                         [&](DataDescriptor* out) { return mime::DecodeTransfer(out, &source); });
    }
    if (rc != mime::kMimeOk) {
        *failure = rc;
        return line + "-\t-\n";
    }
    line += std::to_string(body.size()) + "\t";
    // A multipart part ends with an empty hash column; an empty leaf part gets the hash of zero
    // bytes.
    if (!multipart)
        line += Sha256Hex(body);
    return line + "\n";
}

// Runs `command` on the message file named by the first of exactly `count`
// arguments.
template <typename Command>
int WithMessage(const char* name, const Args& args, size_t count, Command command) {
    // The exact count is what lets the commands use args[1] and args[2] without checking again.
    if (args.size() != count) {
        return Usage(std::string(name) + " takes " + std::to_string(count) + " argument" +
                     (count == 1 ? "" : "s"));
    }
    // Lives here until the command returns, so descriptors derived from it stay valid throughout.
    Message message;
    if (!Load(args[0], &message))
        return Fail(mime::kMimeFailed, "can't read " + args[0]);
    return command(message);
}

// Runs `command` on all of standard input; such a command takes no arguments.
template <typename Command>
int WithStdin(const char* name, const Args& args, Command command) {
    if (!args.empty())
        return Usage(std::string(name) + " reads standard input and takes no arguments");
    std::vector<uint8_t> input;
    if (!ReadStdin(&input))
        return Fail(mime::kMimeFailed, "can't read standard input");
    // The input is handed over, so a command that edits it can take it by value without a copy.
    return command(std::move(input));
}

// Writes `bytes` and a line break to standard output; the exit code.
int PrintLine(std::vector<uint8_t>* bytes) {
    // Adds the break to the caller's own vector, so that value and break go out together. A failed
    // write gives exit code 1 without a message.
    bytes->push_back('\n');
    return WriteStdout(bytes->data(), bytes->size()) ? 0 : 1;
}

}  // namespace

int RunHeader(const Args& args) {
    return WithMessage("header", args, 2, [&](const Message& message) {
        std::vector<uint8_t> value;
        // The value is printed as the bytes found; encoded words in it are left for the words
        // command.
        int32_t rc = HeaderValue(message, args[1], &value);
        if (rc != mime::kMimeOk)
            return Fail(rc);
        return PrintLine(&value);
    });
}

int RunParam(const Args& args) {
    return WithMessage("param", args, 3, [&](const Message& message) {
        std::vector<uint8_t> value;
        int32_t rc = HeaderValue(message, args[1], &value);
        if (rc != mime::kMimeOk)
            return Fail(rc);
        // Borrows `value`, which must stay unchanged through both passes. The parameter is
        // searched for in the field's value, not in the message.
        DataDescriptor in = MemoryIn(value);
        std::vector<uint8_t> param;
        rc = TwoPass(&param, 0, 1, [&](DataDescriptor* out) {
            return mime::GetHeaderParameter(out, &in, args[2].c_str());
        });
        if (rc != mime::kMimeOk)
            return Fail(rc);
        return PrintLine(&param);
    });
}

int RunParts(const Args& args) {
    return WithMessage("parts", args, 1, [&](const Message& message) {
        std::vector<DataDescriptor> list(mime::kMaxParts);
        uint32_t count = 0;
        int32_t rc = mime::ListParts(list.data(), mime::kMaxParts, &count, &message.descriptor);
        // A missing closing delimiter doesn't stop the listing: the parts found are printed and
        // the code is reported at the end.
        if (rc != mime::kMimeOk && rc != mime::kMimeNoClosingDelimiter)
            return Fail(rc);
        std::string out;
        int32_t failure = mime::kMimeOk;
        uint32_t failed = 0;
        // The second bound keeps the index inside `list` even if more parts are counted than it
        // can hold.
        for (uint32_t i = 0; i < count && i < mime::kMaxParts; ++i) {
            int32_t partFailure = mime::kMimeOk;
            out += PartLine(i, list[i], &partFailure);
            // Only the first failure is kept for the exit report; later parts still get their
            // lines.
            if (partFailure != mime::kMimeOk && failure == mime::kMimeOk) {
                failure = partFailure;
                failed = i;
            }
        }
        // The lines are written before any failure is reported, so one bad part doesn't hide the
        // rest. A part that doesn't decode is reported ahead of a missing delimiter.
        if (!Print(out))
            return 1;
        if (failure != mime::kMimeOk)
            return Fail(failure, "part " + std::to_string(failed) + " doesn't decode");
        return rc == mime::kMimeOk ? 0 : Fail(rc);
    });
}

int RunBody(const Args& args) {
    return WithMessage("body", args, 1, [&](const Message& message) {
        std::vector<uint8_t> text;
        int32_t rc = TwoPass(&text, mime::kCharsetUtf8, 1, [&](DataDescriptor* out) {
            return mime::GetDisplayBodyText(out, &message.descriptor, 0);
        });
        if (rc != mime::kMimeOk)
            return Fail(rc);
        // The text is written as it stands, with no line break added.
        return WriteStdout(text.data(), text.size()) ? 0 : 1;
    });
}

int RunWords(const Args& args) {
    return WithStdin("words", args, [](const std::vector<uint8_t>& input) {
        DataDescriptor in = MemoryIn(input);
        std::vector<uint8_t> text;
        // The decoded text consists of 16-bit units, hence two spare bytes and the conversion
        // before printing.
        int32_t rc = TwoPass(
            &text, 0, 2, [&](DataDescriptor* out) { return mime::DecodeEncodedWords(out, &in); });
        if (rc != mime::kMimeOk)
            return Fail(rc);
        return Print(Utf8(text.data(), text.size()) + "\n") ? 0 : 1;
    });
}

int RunAddresses(const Args& args) {
    return WithStdin("addresses", args, [](std::vector<uint8_t> input) {
        if (!input.empty() && input.back() == '\n')
            input.pop_back();
        if (!input.empty() && input.back() == '\r')
            input.pop_back();
        DataDescriptor value = MemoryIn(input);
        // One walk finds every address; each is then read on its own.
        uint32_t count = 0;
        int32_t rc = mime::ListAddresses(nullptr, 0, &count, &value);
        if (rc != mime::kMimeOk)
            return Fail(rc);
        // The first walk only counted, so the list has exactly the room the second walk needs. Its
        // entries are used while `input` is still alive and unchanged.
        std::vector<DataDescriptor> list(count);
        rc = mime::ListAddresses(list.data(), count, &count, &value);
        if (rc != mime::kMimeOk)
            return Fail(rc);
        std::string out;
        for (uint32_t i = 0; i < count; ++i) {
            const DataDescriptor& one = list[i];
            if (one.kind == mime::kDataNone)
                return Fail(mime::kMimeFailed, "address " + std::to_string(i) + " is empty");
            std::vector<uint8_t> name;
            rc = TwoPass(&name, 0, 2,
                         [&](DataDescriptor* o) { return mime::GetDisplayName(o, &one); });
            // Having no display name is normal: the name is cleared and the line starts with the
            // tab. Any other failure ends the command.
            if (rc != mime::kMimeOk && rc != mime::kMimeNoDisplayName)
                return Fail(rc, "address " + std::to_string(i));
            if (rc != mime::kMimeOk)
                name.clear();
            std::vector<uint8_t> addrSpec;
            rc = TwoPass(&addrSpec, 0, 1,
                         [&](DataDescriptor* o) { return mime::GetAddrSpec(o, &one); });
            if (rc != mime::kMimeOk)
                return Fail(rc, "address " + std::to_string(i));
            // The name is 16-bit text and has to be converted, while the address is already bytes
            // and is copied as it is.
            out += Utf8(name.data(), name.size()) + "\t" +
                   std::string(addrSpec.begin(), addrSpec.end()) + "\n";
        }
        return Print(out) ? 0 : 1;
    });
}

}  // namespace mimetool
