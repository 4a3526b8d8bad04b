/*
 * Checks a test seam that makes writes to a chosen file fail once a byte limit is reached. Each
 * test sets a rule by name, writes through the ordinary file calls and compares the byte counts,
 * error codes and file sizes that come back. The rules outlive the call that sets them and are
 * shared by both write paths, so the fixture clears them after each test. The last test covers the
 * rule table itself: which names it takes and how many rules it holds.
 */
#include "platform/testing/write_failure_seam.h"

#include "platform/iofilemgr/iofilemgr.h"
#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWriteCreateTruncate = 0x2 | 0x200 | 0x400;
// Write results are signed, so the unsigned error code is cast once here and compares directly
// with what the write returned.
const int32_t kNoSpace = static_cast<int32_t>(0x80010000u | ENOSPC);

// Writes the chunks through LibKernel/Iofilemgr; the result of each write.
std::vector<int32_t> WriteChunks(const char* path, const std::vector<uint32_t>& chunks) {
    std::vector<int32_t> results;
    const int32_t file = LibKernel_OpenFile(path, kWriteCreateTruncate, 0);
    EXPECT_GT(file, 0) << path;
    // Each chunk is read from this one buffer, so a chunk size in the cases must stay at or below
    // 4096.
    std::string bytes(4096, 'x');
    for (uint32_t size : chunks) {
        results.push_back(Iofilemgr_Write(file, bytes.data(), size));
    }
    (void)Iofilemgr_Close(file);
    return results;
}

uint64_t SizeOf(const char* path) {
    LibKernelFileStat stat{};
    // A failed stat gives UINT64_MAX rather than 0, so a missing file can't pass for the empty
    // file that a limit of 0 leaves behind.
    return LibKernel_GetFileStat(path, &stat) == 0 ? stat.size : UINT64_MAX;
}

class WriteFailureTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(LibKernel_MakeDir("ux0:seam", 0), 0); }
    void TearDown() override { qeltest::ClearWriteFailures(); }
};

TEST_F(WriteFailureTest, TheNamedFileTakesItsBytesThenRefusesWithNoSpace) {
    const struct {
        const char* rule;  // device path or plain name
        // Bytes the file takes in total, not per write: with 100 and chunks of 60, the first write
        // returns 60, the second is cut to 40 and the third is refused.
        uint64_t limit;
        std::vector<uint32_t> chunks;
        std::vector<int32_t> results;
        uint64_t size;
    } cases[] = {
        {"ux0:seam/a.bin", 0, {10}, {kNoSpace}, 0},
        {"ux0:seam/a.bin", 100, {60, 60, 60}, {60, 40, kNoSpace}, 100},
        {"ux0:seam/a.bin", 100, {100, 1}, {100, kNoSpace}, 100},
        {"ux0:seam/a.bin", 100, {50, 0, 50}, {50, 0, 50}, 100},
        {"a.bin", 7, {5, 5}, {5, 2}, 7},
        {"ux0:seam/other.bin", 0, {10, 10}, {10, 10}, 20},
    };
    for (const auto& c : cases) {
        // Several cases reuse a name and a limit; clearing first starts each one with a fresh byte
        // count.
        qeltest::ClearWriteFailures();
        ASSERT_TRUE(qeltest::FailWritesAfter(c.rule, c.limit)) << c.rule;
        EXPECT_EQ(WriteChunks("ux0:seam/a.bin", c.chunks), c.results) << c.rule << " " << c.limit;
        EXPECT_EQ(SizeOf("ux0:seam/a.bin"), c.size) << c.rule << " " << c.limit;
    }
}

TEST_F(WriteFailureTest, OruLocalFilesFailAlikeAndClearingEndsTheFault) {
    ASSERT_TRUE(qeltest::FailWritesAfter("ux0:seam/local.bin", 3));
    OruSharedRef<OruLocalFile> file;
    ASSERT_EQ(OruLocalFile::Open(&file, "ux0:seam/local.bin",
                                 OruLocalFile::kFlagWrite | OruLocalFile::kFlagCreate),
              0);
    // Three of the six bytes fit under the limit, so this write is cut short and only the next one
    // is refused.
    uint32_t done = 0;
    (void)file->Write("abcdef", 6, &done);
    EXPECT_EQ(done, 3u);
    EXPECT_NE(file->Write("g", 1, &done), 0);
    EXPECT_EQ(done, 0u);
    // The count is 1, not 2: the shortened write is not counted as refused.
    EXPECT_EQ(qeltest::RefusedWriteCount("ux0:seam/local.bin"), 1u);
    (void)file->Close();

    qeltest::ClearWriteFailures();
    // Ten bytes are well over the old limit of 3, so a full write shows the rule is gone.
    EXPECT_EQ(WriteChunks("ux0:seam/local.bin", {10}), std::vector<int32_t>{10});
    EXPECT_EQ(qeltest::RefusedWriteCount("ux0:seam/local.bin"), 0u);
}

TEST_F(WriteFailureTest, RefusesNamesThatAreNeitherFormAndATableBeyondEight) {
    EXPECT_FALSE(qeltest::FailWritesAfter(nullptr, 1));
    EXPECT_FALSE(qeltest::FailWritesAfter("seam/a.bin", 1));
    EXPECT_FALSE(qeltest::FailWritesAfter("ux0:../a.bin", 1));
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(qeltest::FailWritesAfter(("f" + std::to_string(k)).c_str(), 1));
    }
    // Works although the table is full, because a known name reuses its entry; the new name after
    // it finds no room.
    EXPECT_TRUE(qeltest::FailWritesAfter("f3", 2));  // replaces its rule
    EXPECT_FALSE(qeltest::FailWritesAfter("f8", 1));
}

}  // namespace
