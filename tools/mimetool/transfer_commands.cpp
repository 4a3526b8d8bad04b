// encode and decode: the transfer codecs from standard input to standard
// output. Codecs the dispatchers have an id for run through EncodeTransfer and
// DecodeTransfer; the others through their own entry point on an open stream.
// Each runs twice: first counting (an output of kind 0), then into a memory
// block of the counted size, and the two lengths must agree.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "mime/base64.h"
#include "mime/data_descriptor.h"
#include "mime/data_stream.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/quoted_printable.h"
#include "mime/transfer_codec.h"
#include "tools/mimetool/commands.h"

namespace mimetool {
namespace {

using mime::DataDescriptor;
using mime::DataStream;

// One run from the input into the output; the output's length is set.
using Operation = std::function<int32_t(DataDescriptor* output, DataDescriptor* input)>;

Operation Dispatcher(bool encode, uint32_t encoding) {
    return [encode, encoding](DataDescriptor* output, DataDescriptor* input) {
        input->tag = encoding;
        return encode ? mime::EncodeTransfer(output, input) : mime::DecodeTransfer(output, input);
    };
}

// A codec that works on an open stream.
Operation OnStream(std::function<int32_t(DataStream*)> codec) {
    return [codec](DataDescriptor* output, DataDescriptor* input) {
        DataStream stream;
        int32_t rc = mime::StreamOpen(&stream, output, input);
        if (rc != mime::kMimeOk) {
            output->length = 0;
            return rc;
        }
        rc = codec(&stream);
        output->length = stream.written;
        mime::StreamClose(&stream);
        return rc;
    };
}

int RunOperation(const Operation& operation) {
    std::vector<uint8_t> data;
    if (!ReadStdin(&data))
        return Fail(mime::kMimeFailed, "can't read standard input");
    DataDescriptor input{};
    input.kind = mime::kDataMemory;
    input.data = data.data();
    input.length = static_cast<uint32_t>(data.size());
    DataDescriptor counting{};
    int32_t rc = operation(&counting, &input);
    if (rc != mime::kMimeOk)
        return Fail(rc);
    std::vector<uint8_t> out(counting.length > 0 ? counting.length : 1);
    DataDescriptor output{};
    output.kind = mime::kDataMemory;
    output.data = out.data();
    output.capacity = static_cast<uint32_t>(out.size());
    rc = operation(&output, &input);
    if (rc != mime::kMimeOk)
        return Fail(rc);
    if (output.length != counting.length) {
        return Fail(mime::kMimeFailed, "counted " + std::to_string(counting.length) +
                                           " bytes, wrote " + std::to_string(output.length));
    }
    if (!WriteStdout(out.data(), output.length))
        return Fail(mime::kMimeFailed, "can't write standard output");
    return 0;
}

int RunCodec(const char* direction, const Args& args,
             const std::map<std::string, Operation>& codecs) {
    std::string names;
    for (const auto& [name, operation] : codecs)
        names += (names.empty() ? "" : ", ") + name;
    if (args.size() != 1)
        return Usage(std::string(direction) + " takes one codec: " + names);
    auto it = codecs.find(args[0]);
    if (it == codecs.end())
        return Usage("unknown codec \"" + args[0] + "\" for " + direction + ": " + names);
    return RunOperation(it->second);
}

}  // namespace

int RunEncode(const Args& args) {
    static const std::map<std::string, Operation> codecs = {
        {"base64", OnStream([](DataStream* s) { return mime::EncodeBase64Lines(nullptr, s, 0); })},
        {"base64-nobreak", Dispatcher(true, mime::kEncodingBase64)},
        {"mbase64",
         OnStream([](DataStream* s) { return mime::EncodeModifiedBase64(nullptr, s, 0); })},
        {"qp", Dispatcher(true, mime::kEncodingQuotedPrintable)},
    };
    return RunCodec("encode", args, codecs);
}

int RunDecode(const Args& args) {
    static const std::map<std::string, Operation> codecs = {
        {"base64", Dispatcher(false, mime::kEncodingBase64)},
        {"mbase64",
         OnStream([](DataStream* s) { return mime::DecodeModifiedBase64(nullptr, s, 0); })},
        {"qp", Dispatcher(false, mime::kEncodingQuotedPrintable)},
        {"qp-header",
         OnStream([](DataStream* s) { return mime::DecodeQuotedPrintableHeader(nullptr, s); })},
        {"percent", Dispatcher(false, mime::kEncodingPercent)},
        {"uu", Dispatcher(false, mime::kEncodingUuencode)},
    };
    return RunCodec("decode", args, codecs);
}

}  // namespace mimetool
