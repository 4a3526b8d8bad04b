// The part walk over arbitrary messages. An input whose first byte is odd is
// put behind a multipart header, so the walk reaches the delimiter lines.
#include <string>

#include "fuzz/reader_fuzz_support.h"
#include "mime/body_text.h"
#include "mime/part_reader.h"

// Builds one message from the raw bytes and runs the counting, listing, decoding and lookup calls
// on it, all through the same descriptor. The message string owns the bytes that descriptor points
// at, so it has to stay unchanged until the last call. A broken bound traps; most return codes are
// ignored, since failing on malformed input is a valid answer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string message;
    if (size > 0 && (data[0] & 1) != 0)
        message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    message.append(reinterpret_cast<const char*>(data), size);
    mime::DataDescriptor in =
        fuzzsupport::Input(reinterpret_cast<const uint8_t*>(message.data()), message.size());
    uint32_t parts = 0;
    uint32_t attachments = 0;
    int32_t rc = mime::CountParts(&parts, &attachments, &in);
    // A message that lacks its closing delimiter still has to give consistent counts, so that code
    // is checked like success.
    if ((rc == mime::kMimeOk || rc == mime::kMimeNoClosingDelimiter) &&
        (attachments > parts || parts > mime::kMaxParts))
        __builtin_trap();
    mime::DataDescriptor list[8] = {};
    uint32_t count = 0;
    (void)mime::ListParts(list, 8, &count, &in);
    // The limit of 8 is the size of the list and holds whatever count comes back.
    for (uint32_t i = 0; i < count && i < 8; ++i) {
        if (list[i].kind != mime::kDataNone && (list[i].offset + list[i].length > message.size()))
            __builtin_trap();
        fuzzsupport::CountThenWrite(
            [&](mime::DataDescriptor* out) { return mime::DecodePartBody(out, &list[i]); }, 4,
            false);
    }
    for (uint32_t i = 0; i < attachments && i < 4; ++i) {
        fuzzsupport::CountThenWrite(
            [&](mime::DataDescriptor* out) { return mime::GetAttachmentName(out, &in, i); }, 2);
        fuzzsupport::CountThenWrite(
            [&](mime::DataDescriptor* out) { return mime::ExtractAttachment(out, &in, i); }, 4,
            false);
    }
    for (uint32_t n = 0; n < 3; ++n) {
        // Each lookup starts from a fresh copy of the whole message, so no result carries over to
        // the next n.
        mime::DataDescriptor part = in;
        if (mime::FindMultipartPart(&part, &in, n) == mime::kMimeOk &&
            part.offset + part.length > message.size())
            __builtin_trap();
    }
    std::vector<uint8_t> block(4096);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    out.charset = 2;
    (void)mime::GetDisplayBodyText(&out, &in, 7);
    return 0;
}
