// Small helpers shared by the stream and codec tests: descriptors over test
// data, files under the test's own $QEL_ROOT, and one-call codec runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mime/data_descriptor.h"
#include "mime/data_stream.h"

namespace mime::test {

// The device path every file test uses; it lies under the test's $QEL_ROOT.
std::string DevicePath(const std::string& name);
std::string HostPath(const std::string& devicePath);
void WriteHostFile(const std::string& devicePath, const std::string& bytes);
std::string ReadHostFile(const std::string& devicePath);
// All bytes of the host file at `hostPath`; empty when it can't be read.
std::string ReadFileBytes(const std::string& hostPath);
bool HostFileExists(const std::string& devicePath);

// The descriptor points into the string, which must outlive it.
DataDescriptor MemoryInput(const std::string& bytes, uint32_t tag = 0);
DataDescriptor MemoryInput(std::string&& bytes, uint32_t tag = 0) = delete;
DataDescriptor MemoryOutput(std::vector<uint8_t>* block);
DataDescriptor FileInput(const std::string& devicePath, uint32_t offset = 0, uint32_t length = 0,
                         uint32_t tag = 0);
DataDescriptor FileOutput(const std::string& devicePath, uint32_t offset = 0);

std::string RandomBytes(size_t n, uint32_t seed);

using StreamCodec = std::function<int32_t(uint32_t* count, DataStream* stream)>;

struct CodecRun {
    int32_t rc = 0;
    uint32_t count = 0;  // what the codec stored
    std::string out;     // bytes in the output block
};

// Runs the codec over a memory input into a memory block of `capacity` bytes
// (0: ample). Empty input uses an input of kind 0.
CodecRun RunOnStream(const StreamCodec& codec, const std::string& input, uint32_t capacity = 0);
// The same into a counting output; returns the count the codec stored and
// checks it against the stream's write count.
CodecRun CountOnStream(const StreamCodec& codec, const std::string& input);

}  // namespace mime::test
