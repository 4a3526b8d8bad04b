// The envelope files beside "sendMsg.eml": their records byte by byte, their
// mode, and every way a write can fail.
#include "mailapi/envelope_files.h"

#include "mailapi/message_builder.h"
#include "mailapi/service_records.h"

#include "platform/testing/write_failure_seam.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace mailapi {
namespace {

constexpr int32_t kUtf8 = MAILAPI_STRING_MODE_UTF8;
// The code a writer must return when the write failure seam cuts it off. The cast is needed
// because the value does not fit a positive int32_t.
constexpr int32_t kNoSpace = static_cast<int32_t>(0x8001001C);

class EnvelopeTest : public testing::Test {
  protected:
    void SetUp() override {
        // QEL_ROOT must be set before the tests run, since a std::string cannot be assigned from a
        // null pointer.
        root_ = std::getenv("QEL_ROOT");
        std::filesystem::create_directories(root_ + "/ux0/p7");
        builder_ = std::make_unique<MailApiMessageBuilder>();
        BuilderClear(builder_.get());
    }
    // A test that stops at a failed ASSERT skips its own clearing, and the armed failure would
    // then hit the next test.
    void TearDown() override { qeltest::ClearWriteFailures(); }

    // Host and Device name the same file from two sides: the tests look at it through the host
    // path, the writers get the "ux0:" path.
    std::string Host(const char* name) const { return root_ + "/ux0/p7/" + name; }
    static std::string Device(const char* name) { return std::string("ux0:/p7/") + name; }

    // A file that cannot be opened also reads as "", so an empty result alone does not show that
    // the file exists.
    std::string Read(const char* name) const {
        std::ifstream file(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    uint32_t Mode(const char* name) const {
        // The mask keeps a real mode at 0777 or below, so 0xFFFF for a missing file can never
        // equal an expected mode.
        struct stat st {};
        return ::stat(Host(name).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
    }
    static uint32_t Word(const std::string& bytes, size_t offset) {
        return AnswerWord(ServiceAnswer{reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<uint32_t>(bytes.size())},
                          offset);
    }
    // The NUL-terminated address of a record at `offset`.
    static std::string Address(const std::string& bytes, size_t offset) {
        return std::string(bytes.c_str() + offset + kEnvelopeAddressOffset);
    }
    // True when every byte of the range is zero.
    static bool Zero(const std::string& bytes, size_t from, size_t to) {
        // When nothing but zeros follows, the search gives npos, which is above every `to`. A
        // range beyond the end therefore passes too, which is why the tests assert the size first.
        return bytes.find_first_not_of('\0', from) >= to;
    }

    // The kinds are 0 for To, 1 for Cc and 2 for Bcc. A failed ASSERT here leaves only this
    // helper, and the calling test goes on.
    void Add(int32_t kind, const char* address) {
        ASSERT_EQ(BuilderAddRecipient(builder_.get(), kind, address, "Name", kUtf8), MAILAPI_OK);
    }

    std::string root_;
    std::unique_ptr<MailApiMessageBuilder> builder_;
};

TEST_F(EnvelopeTest, ConnectFileIsEmptyUnlessGrouped) {
    // With 0 as the second argument the file is created but holds no record, although a directory
    // and a number are given. With -1 it gets two.
    ASSERT_EQ(WriteConnectFile(Device("connect.dat").c_str(), 0, "ur0:temp/attach/p7", 7), 0);
    EXPECT_EQ(Read("connect.dat"), "");
    ASSERT_EQ(WriteConnectFile(Device("connect.dat").c_str(), -1, "ur0:temp/attach/p7", 4321), 0);
    const std::string bytes = Read("connect.dat");
    ASSERT_EQ(bytes.size(), 2 * kConnectRecordSize);
    EXPECT_EQ(Word(bytes, 0), 0u);
    EXPECT_EQ(Word(bytes, 4), 4u);
    EXPECT_TRUE(Zero(bytes, 8, kConnectRecordSize));
    const size_t second = kConnectRecordSize;
    EXPECT_EQ(Word(bytes, second), 0u);
    EXPECT_EQ(Word(bytes, second + 4), 3u);
    EXPECT_EQ(std::string(bytes.c_str() + second + 8), "ur0:temp/attach/p7");
    // The directory text is 18 characters long. The rest of its field, up to the word at 1044,
    // must be zero and not leftover memory.
    EXPECT_TRUE(Zero(bytes, second + 8 + 18, second + 1044));
    EXPECT_EQ(Word(bytes, second + 1044), 4321u);
    EXPECT_TRUE(Zero(bytes, second + 1048, bytes.size()));
}

TEST_F(EnvelopeTest, FromAndRcptRecordsInTheirOrder) {
    // Leaves two characters for "@x", so the address has exactly the greatest length and its
    // terminator must still fit into the record.
    const std::string longest(kMaxAddressLength - 2, 'f');
    ASSERT_EQ(WriteFromFile(Device("from.dat").c_str(), (longest + "@x").c_str()), 0);
    const std::string from = Read("from.dat");
    ASSERT_EQ(from.size(), kFromRecordSize);
    EXPECT_TRUE(Zero(from, 0, 8));
    EXPECT_EQ(Address(from, 0), longest + "@x");
    EXPECT_TRUE(Zero(from, 8 + 255, from.size()));

    // Two To and one Bcc: 2,292 bytes, To first.
    Add(2, "bcc@example.com");
    // The To recipients are added after the Bcc yet must come before it: the file is ordered by
    // kind, and by order of adding within a kind.
    Add(0, "to1@example.com");
    Add(0, "to2@example.com");
    ASSERT_EQ(WriteRcptFile(Device("rcpt.dat").c_str(), builder_.get()), 0);
    std::string rcpt = Read("rcpt.dat");
    ASSERT_EQ(rcpt.size(), 2292u);
    EXPECT_EQ(Address(rcpt, 0), "to1@example.com");
    EXPECT_EQ(Address(rcpt, kRcptRecordSize), "to2@example.com");
    EXPECT_EQ(Address(rcpt, 2 * kRcptRecordSize), "bcc@example.com");
    for (size_t k = 0; k < 3; ++k) {
        const size_t at = k * kRcptRecordSize;
        EXPECT_TRUE(Zero(rcpt, at, at + 8));
        // Each of the three addresses is 15 characters long, so everything from byte 23 of a
        // record to its end is padding.
        EXPECT_TRUE(Zero(rcpt, at + 8 + 15, at + kRcptRecordSize));
    }
    // Added last, the Cc must land between To and Bcc. The second write goes to the same path and
    // must replace the three records, giving four and not seven.
    Add(1, "cc@example.com");
    ASSERT_EQ(WriteRcptFile(Device("rcpt.dat").c_str(), builder_.get()), 0);
    rcpt = Read("rcpt.dat");
    ASSERT_EQ(rcpt.size(), 4 * kRcptRecordSize);
    EXPECT_EQ(Address(rcpt, 2 * kRcptRecordSize), "cc@example.com");
    EXPECT_EQ(Address(rcpt, 3 * kRcptRecordSize), "bcc@example.com");
}

// They name the recipients and the console: owner read/write only, also
// when a file was there with another mode.
TEST_F(EnvelopeTest, FilesAreOwnerOnlyEvenWhenTheyExisted) {
    for (const char* name : {"connect.dat", "from.dat", "rcpt.dat", "sendMsg.eml"}) {
        // The old content shows whether the file is emptied, and the wide mode shows whether it is
        // narrowed. A mode given only at creation would leave an existing file at 0666.
        std::ofstream(Host(name)) << "old content that is longer than nothing";
        ::chmod(Host(name).c_str(), 0666);
    }
    Add(0, "to@example.com");
    ASSERT_EQ(WriteConnectFile(Device("connect.dat").c_str(), 0, "d", 1), 0);
    ASSERT_EQ(WriteFromFile(Device("from.dat").c_str(), "a@b"), 0);
    ASSERT_EQ(WriteRcptFile(Device("rcpt.dat").c_str(), builder_.get()), 0);
    ASSERT_EQ(CreatePrivateFile(Device("sendMsg.eml").c_str()), 0);
    for (const char* name : {"connect.dat", "from.dat", "rcpt.dat", "sendMsg.eml"}) {
        EXPECT_EQ(Mode(name), 0600u) << name;
    }
    EXPECT_EQ(Read("connect.dat"), "");
    EXPECT_EQ(Read("sendMsg.eml"), "");
    EXPECT_EQ(Read("from.dat").size(), kFromRecordSize);
}

// A full disk after any number of bytes, or a file that cannot be opened,
// ends the writer with the failure's code; "rcpt.dat" too.
TEST_F(EnvelopeTest, EveryWriteFailureIsReported) {
    // Kinds 0, 1 and 2 take turns, so the file of 17 records, 12,988 bytes, holds all three.
    for (uint32_t k = 0; k < 17; ++k) {
        Add(k % 3, ("r" + std::to_string(k) + "@example.com").c_str());
    }
    const struct {
        const char* name;
        // The number of bytes that still succeed. For "rcpt.dat", 764 stops right after the first
        // record, 5000 inside the seventh, and 17 * 764 - 1 one byte before the end.
        uint64_t after;
    } cases[] = {
        {"connect.dat", 0}, {"connect.dat", 1055}, {"connect.dat", 2111},
        {"from.dat", 0},    {"from.dat", 367},     {"rcpt.dat", 0},
        {"rcpt.dat", 764},  {"rcpt.dat", 5000},    {"rcpt.dat", 17 * 764 - 1},
    };
    auto write = [this](const std::string& name) {
        const std::string path = Device(name.c_str());
        if (name == "connect.dat") {
            return WriteConnectFile(path.c_str(), -1, "ur0:temp/attach/p7", 7);
        }
        if (name == "from.dat") {
            return WriteFromFile(path.c_str(), "a@b");
        }
        return WriteRcptFile(path.c_str(), builder_.get());
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(qeltest::FailWritesAfter(c.name, c.after));
        EXPECT_EQ(write(c.name), kNoSpace) << c.name << " after " << c.after;
        // The bytes written before the failure stay in the file, so the caller is left with a cut
        // file and has only the code to tell.
        EXPECT_EQ(Read(c.name).size(), c.after) << c.name;
        qeltest::ClearWriteFailures();
        // The same write succeeds once the failure is lifted, so a failed write must leave nothing
        // behind that blocks the next one.
        EXPECT_EQ(write(c.name), 0) << c.name;
    }
    // A folder where the file should be: the open's code.
    for (const char* name : {"connect.dat", "from.dat", "rcpt.dat"}) {
        // The file from the loop above has to go first, because a folder cannot be created over
        // it.
        std::filesystem::remove(Host(name));
        std::filesystem::create_directories(Host(name));
        EXPECT_LT(write(name), 0) << name;
        EXPECT_NE(write(name), kNoSpace) << name;
    }
    // "from.dat" is a folder by now, so this has to stay after the loop.
    EXPECT_LT(CreatePrivateFile("ux0:/p7/from.dat"), 0);
}

}  // namespace
}  // namespace mailapi
