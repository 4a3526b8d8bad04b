/*
 * Measures the data a descriptor names and copies it through a stream. The size decides how many
 * bytes the copy asks for, and the stream's count becomes the output's length, so a counting
 * output learns the size it needs.
 */
#include "mime/data_descriptor.h"

#include "mime/data_stream.h"
#include "mime/mime_status.h"
#include "mime/stream_file.h"

namespace mime {

int64_t GetDataSize(const DataDescriptor* descriptor) {
    if (descriptor == nullptr)
        return kMimeFailed;
    if (descriptor->kind == kDataMemory)
        return descriptor->length;
    if (descriptor->kind != kDataFile)
        return 0;
    if (descriptor->length != 0)
        return descriptor->length;
    uint32_t size = 0;
    if (GetFileSize(&size, static_cast<const char*>(descriptor->data)) != kMimeOk)
        return kMimeFailed;
    return size;
}

int32_t GetFileSize(uint32_t* size, const char* path) {
    if (size == nullptr || path == nullptr)
        return kMimeFailed;
    uint64_t full = 0;
    if (detail::FileStatSize(path, &full) != kMimeOk)
        return kMimeFailed;
    *size = static_cast<uint32_t>(full);
    return kMimeOk;
}

int32_t CopyDescriptorData(DataDescriptor* output, const DataDescriptor* input) {
    int64_t size = GetDataSize(input);
    if (size < 0 || output == nullptr)
        return kMimeFailed;
    DataStream stream;
    int32_t rc = StreamOpen(&stream, output, input);
    if (rc != kMimeOk) {
        output->length = 0;
        return rc;
    }
    int32_t copied = StreamCopy(&stream, static_cast<uint32_t>(size));
    output->length = stream.written;
    // A failed close counts as a failed copy, though the length already tells the bytes taken.
    int32_t closed = StreamClose(&stream);
    if (copied < 0 || closed != kMimeOk)
        return kMimeFailed;
    // A 10-byte input copied into a block of 6 stops after 6 and ends here with -3.
    return copied < size ? kMimeOutputShort : kMimeOk;
}

}  // namespace mime
