/*
 * Runs a codec over in-memory streams and gathers its return code, count and output, and maps
 * device paths to host files so that tests can prepare and inspect them. The descriptor builders
 * only borrow the strings and blocks passed to them, so those must outlive any stream opened on
 * the descriptor.
 */
#include "tests/mime/stream_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace mime::test {

std::string DevicePath(const std::string& name) {
    return "ur0:streams/" + name;
}

// The device name becomes a directory: without QEL_ROOT, "ur0:streams/a" maps to
// "/tmp/ur0/streams/a". Slashes after the colon are dropped, so "ur0:/streams/a" gives the same
// path.
std::string HostPath(const std::string& devicePath) {
    const char* root = std::getenv("QEL_ROOT");
    size_t colon = devicePath.find(':');
    std::string rest = devicePath.substr(colon + 1);
    while (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    return std::string(root != nullptr ? root : "/tmp") + "/" + devicePath.substr(0, colon) + "/" +
           rest;
}

void WriteHostFile(const std::string& devicePath, const std::string& bytes) {
    std::filesystem::path path = HostPath(devicePath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadHostFile(const std::string& devicePath) {
    return ReadFileBytes(HostPath(devicePath));
}

// A file that can't be opened reads as an empty string; HostFileExists tells the two cases apart.
std::string ReadFileBytes(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool HostFileExists(const std::string& devicePath) {
    return std::filesystem::exists(HostPath(devicePath));
}

DataDescriptor MemoryInput(const std::string& bytes, uint32_t tag) {
    DataDescriptor d{};
    d.kind = kDataMemory;
    d.tag = tag;
    d.length = static_cast<uint32_t>(bytes.size());
    d.data = const_cast<char*>(bytes.data());
    return d;
}

// The capacity is the block's size at this moment; resizing the block later can leave the pointer
// dangling.
DataDescriptor MemoryOutput(std::vector<uint8_t>* block) {
    DataDescriptor d{};
    d.kind = kDataMemory;
    d.capacity = static_cast<uint32_t>(block->size());
    d.data = block->data();
    return d;
}

DataDescriptor FileInput(const std::string& devicePath, uint32_t offset, uint32_t length,
                         uint32_t tag) {
    DataDescriptor d{};
    d.kind = kDataFile;
    d.tag = tag;
    d.offset = offset;
    d.length = length;
    // For a file, data points at the path's characters, so a temporary string passed here is gone
    // after the full expression.
    d.data = const_cast<char*>(devicePath.c_str());
    return d;
}

DataDescriptor FileOutput(const std::string& devicePath, uint32_t offset) {
    DataDescriptor d{};
    d.kind = kDataFile;
    d.offset = offset;
    d.data = const_cast<char*>(devicePath.c_str());
    return d;
}

std::string RandomBytes(size_t n, uint32_t seed) {
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

namespace {

// Runs the codec from a memory input (kind 0 when empty) into the output and
// checks that the count it stored is the stream's write count.
CodecRun RunInto(const StreamCodec& codec, DataDescriptor* out, const std::string& input,
                 const std::vector<uint8_t>* block) {
    DataDescriptor in = MemoryInput(input);
    if (input.empty())
        in.kind = kDataNone;
    DataStream stream;
    CodecRun run;
    run.rc = StreamOpen(&stream, out, &in);
    EXPECT_EQ(run.rc, 1);
    if (run.rc != 1)
        return run;
    // A marker value, so a codec that never stores its count fails the comparison below.
    run.count = 0xDEADBEEF;
    run.rc = codec(&run.count, &stream);
    EXPECT_EQ(run.count, stream.written);
    // Takes just the bytes written, leaving out the unused rest of the block.
    if (block != nullptr)
        run.out.assign(reinterpret_cast<const char*>(block->data()), stream.written);
    StreamClose(&stream);
    return run;
}

}  // namespace

CodecRun RunOnStream(const StreamCodec& codec, const std::string& input, uint32_t capacity) {
    // Capacity 0 means ample room: 100 input bytes get 464. An escape turns one byte into three,
    // and the fourth leaves space for soft line breaks.
    std::vector<uint8_t> block(capacity != 0 ? capacity : input.size() * 4 + 64);
    DataDescriptor out = MemoryOutput(&block);
    return RunInto(codec, &out, input, &block);
}

// The zeroed descriptor offers no buffer, so the result carries the count while out stays empty.
CodecRun CountOnStream(const StreamCodec& codec, const std::string& input) {
    DataDescriptor out{};
    return RunInto(codec, &out, input, nullptr);
}

}  // namespace mime::test
