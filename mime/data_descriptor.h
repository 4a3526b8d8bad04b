// DataDescriptor: names a memory block or a region of a file without owning
// it. Callers build descriptors on their own stacks or inside their records and
// zero the words they don't use. Every MIME and conversion operation takes an
// output and an input descriptor; an output of kind kDataNone only counts, so a
// caller can size a buffer with a first call and repeat it into a block of
// that size.
#pragma once

#include <cstdint>

namespace mime {

enum DataKind : uint32_t {
    kDataNone = 0,    // an output that only counts; an input without data
    kDataMemory = 1,  // data: the memory block
    kDataFile = 2,    // data: the file's NUL-terminated path ("<device>:<rest>")
};

// Values of the tag word that describe content. By operation the tag word also
// holds a TransferEncoding, a MediaType or a part-source kind.
enum ContentTag : uint32_t {
    kTagMessage = 0x4001,        // a whole message
    kTagHeaderSection = 0x4002,  // header lines (in the reader ending with the empty line)
    kTagBodyPart = 0x4004,       // a body part located inside a multipart body
    kTagPartHeader = 0x4005,     // the header section of a body part
};

struct DataDescriptor {
    uint32_t kind;         // DataKind
    uint32_t tag;          // what the data is; meaning depends on the operation
    uint32_t charset;      // CharsetId of text data
    uint32_t length;       // bytes in the region; on an output, set to the bytes written
    uint32_t offset;       // start of the region: bytes into the block, or the file position
    uint32_t capacity;     // bytes a memory output may receive from the offset on
    const char16_t* name;  // 16-bit file name of a source part handed to the writer, else null
    void* data;            // memory block, or the file's path (const char*)
    uint32_t reserved;     // 0
};

// Bytes of data the descriptor holds: memory, the length word; file, the length
// word or, when it is 0, the file's size (-1 when that can't be read); other
// kinds 0; a null descriptor -1.
[[nodiscard]] int64_t GetDataSize(const DataDescriptor* descriptor);

// Stores the low 32 bits of the file's size; 1, or -1 when the file's status
// can't be read (or a pointer is null).
[[nodiscard]] int32_t GetFileSize(uint32_t* size, const char* path);

// Copies all of the input's data (GetDataSize) into the output and sets the
// output's length to the bytes copied. 1; -1 when the size can't be had or the
// copy fails; -3 when fewer bytes than the input's size were copied; the
// stream's open code when the descriptors can't be opened.
[[nodiscard]] int32_t CopyDescriptorData(DataDescriptor* output, const DataDescriptor* input);

}  // namespace mime
