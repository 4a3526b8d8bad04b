// The GetMessageDetail job over the fake mail API: the preview whole and cut
// after its last whole character, the data part (first octet stream, cut or
// exactly filling its buffer), mark-used, and nothing written past either
// buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_job_fixture.h"

namespace mailer_test {
namespace {

using mailer::kGetMessageDetailFinished;

// The filler for both buffers before the job runs. None of the bytes the tests expect to be stored
// has this value, so a byte that still reads 0xAA was not written.
constexpr uint8_t kGuard = 0xAA;
// Starting value of both lengths. It lies above every capacity used here, so a length the job
// never stored can be told from a stored 0, as in the case with no room for the preview.
constexpr uint32_t kUntouched = 0xFFFFFFFFu;
// Extra bytes allocated behind each buffer but not counted in the capacity given to the job. A
// write past the capacity by up to 32 bytes therefore lands in memory the test owns and shows up
// as a changed filler byte.
constexpr size_t kGuardBytes = 32;
// One, two, three and four bytes a character: a, e-acute, euro, a smiley.
const std::string kPreview = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b";

struct Outcome {
    SeenEvent finished;
    std::vector<uint8_t> preview;  // the bytes copied, by the length stored
    std::vector<uint8_t> data;
    uint32_t previewLength = kUntouched;
    uint32_t dataLength = kUntouched;
    bool guardsIntact = true;
};

// Runs one GetMessageDetail job per call of Detail and gathers what it left in the caller's
// buffers, so that the tests compare plain values after the buffers are gone.
class GetMessageDetailTest : public ContentJobTest {
  protected:
    void SetUp() override {
        ContentJobTest::SetUp();
        Fake().SetDefault(30, Answer(0, 0, 9));
    }

    // The message is stored under the same key the job is asked for, and before the proxy is made.
    // The checks inside are EXPECT ones because gtest's fatal ASSERT macros cannot be used in a
    // function that returns a value.
    Outcome Detail(const FakeMessage& message, uint32_t previewCapacity, uint32_t dataCapacity,
                   uint8_t markUsed) {
        Content().SetMessage("5001", message);
        MakeContentProxy();
        // Even a capacity of 0 leaves a vector of 32 bytes, so the job gets a real pointer
        // together with a length that forbids any write.
        std::vector<uint8_t> preview(previewCapacity + kGuardBytes, kGuard);
        std::vector<uint8_t> data(dataCapacity + kGuardBytes, kGuard);
        Outcome outcome;
        EXPECT_TRUE(Proxy()
                        .GetMessageDetail(OruString("5001"),
                                          reinterpret_cast<char*>(preview.data()),
                                          previewCapacity, &outcome.previewLength, data.data(),
                                          dataCapacity, &outcome.dataLength, markUsed)
                        .IsOk());
        // The call above only starts the job, which writes through the raw pointers later. The
        // buffers and lengths may be read only once the finished event has come.
        EXPECT_TRUE(recorder_.WaitFor(kGetMessageDetailFinished));
        outcome.finished = recorder_.Last(kGetMessageDetailFinished);
        // Copies the stored part of a buffer. A length above the capacity, which includes the
        // untouched value, gives an empty vector instead of a range running past the end.
        auto kept = [](const std::vector<uint8_t>& buffer, uint32_t length, uint32_t capacity) {
            return std::vector<uint8_t>(buffer.begin(),
                                        buffer.begin() + (length <= capacity ? length : 0));
        };
        outcome.preview = kept(preview, outcome.previewLength, previewCapacity);
        outcome.data = kept(data, outcome.dataLength, dataCapacity);
        // Nothing past what was stored: the bytes after the copied ones, up
        // to the guard's end, keep the fill (a preview carries no NUL).
        auto intact = [](const std::vector<uint8_t>& buffer, uint32_t from) {
            // With a capacity of 8 and a stored length of 6, the buffer has 40 bytes and indexes 6
            // to 39 must still hold the filler. That covers the two unused bytes inside the
            // capacity as well as the guard.
            for (size_t i = from; i < buffer.size(); ++i) {
                if (buffer[i] != kGuard) {
                    return false;
                }
            }
            return true;
        };
        // A length that was never stored moves the check to index 0: the job must then have left
        // the whole buffer alone.
        outcome.guardsIntact =
            intact(preview, outcome.previewLength == kUntouched ? 0 : outcome.previewLength) &&
            intact(data, outcome.dataLength == kUntouched ? 0 : outcome.dataLength);
        return outcome;
    }
};

// The key has to stay equal to the one Detail stores and requests. Flag 0x02 is already set, so
// the only flag a test can expect to be added is the one for used data.
FakeMessage MessageWith(const std::string& preview, const std::vector<FakePart>& parts) {
    FakeMessage message;
    message.info = MakeInfo("5001", 7, 0x02, preview);
    message.parts = parts;
    return message;
}

TEST_F(GetMessageDetailTest, PreviewAndDataIntoTheCallersBuffers) {
    const std::vector<uint8_t> data(300, 0x5C);
    // Type 5 is the octet stream here. Two are given so that the expected length of 300, not 19,
    // proves that the first one is taken.
    const std::vector<FakePart> withData = {FakePart{0, Bytes("text")}, FakePart{5, data},
                                            FakePart{5, Bytes("second octet stream")}};
    struct Case {
        const char* what;
        uint32_t previewCapacity;
        uint32_t dataCapacity;
        uint8_t markUsed;
        std::vector<FakePart> parts;
        size_t previewBytes;  // of kPreview
        uint32_t dataLength;
        int32_t result;
        uint32_t errorOpcode;
        int32_t errorCode;
        bool marked;
    };
    // In kPreview the characters start at bytes 0, 1, 3, 6 and 10, for 11 bytes in all. A capacity
    // of 8 ends inside the smiley (bytes 6 to 9), so 6 bytes remain; a capacity of 2 ends inside
    // the e-acute, so 1 remains. A cut preview is still a success. Cut data is not: 300 bytes into
    // 299 store 299 bytes but end the job with -2 and leave the message unmarked.
    const Case cases[] = {
        {"both fit", 64, 512, 1, withData, kPreview.size(), 300, 0, 0, 0, true},
        {"the preview exactly fits", 11, 512, 0, withData, 11, 300, 0, 0, 0, false},
        {"the preview cut inside the smiley", 8, 512, 0, withData, 6, 300, 0, 0, 0, false},
        {"the preview cut after the euro", 6, 512, 0, withData, 6, 300, 0, 0, 0, false},
        {"the preview cut inside the e-acute", 2, 512, 0, withData, 1, 300, 0, 0, 0, false},
        {"no room for the preview", 0, 512, 0, withData, 0, 300, 0, 0, 0, false},
        {"the data exactly fills its buffer", 64, 300, 1, withData, 11, 300, 0, 0, 0, true},
        {"the data cut: a failure, nothing marked", 64, 299, 1, withData, 11, 299, -2, 47, 2,
         false},
        {"no octet stream: the data length untouched, still marked", 64, 512, 1,
         {FakePart{0, Bytes("text")}, FakePart{4, Bytes("png")}}, 11, kUntouched, 0, 0, 0, true},
        {"no parts at all", 64, 512, 0, {}, 11, kUntouched, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset also forgets the default made in SetUp, so opcode 30 has to be given its answer
        // again for every case.
        Fake().Reset();
        Fake().SetDefault(30, Answer(0, 0, 9));
        const Outcome got =
            Detail(MessageWith(kPreview, c.parts), c.previewCapacity, c.dataCapacity, c.markUsed);
        EXPECT_EQ(got.finished.result, c.result);
        EXPECT_EQ(got.finished.errorOpcode, c.errorOpcode);
        EXPECT_EQ(got.finished.errorCode, c.errorCode);
        EXPECT_EQ(got.previewLength, c.previewBytes);
        EXPECT_EQ(got.preview, Bytes(kPreview.substr(0, c.previewBytes)));
        EXPECT_EQ(got.dataLength, c.dataLength);
        // With an untouched length there is nothing to compare, and adding 0xFFFFFFFF to begin()
        // would leave the vector.
        if (c.dataLength != kUntouched) {
            EXPECT_EQ(got.data, std::vector<uint8_t>(data.begin(), data.begin() + c.dataLength));
        }
        EXPECT_TRUE(got.guardsIntact) << "a byte past what was stored changed";
        EXPECT_EQ(CountCalls("MailSetFlag"), c.marked ? 1u : 0u);
        if (c.marked) {
            // The flag is set as the last step before the session is stopped, which makes it the
            // second call from the end.
            EXPECT_EQ(Fake().Calls()[Fake().Calls().size() - 2].argument, 0x80)
                << "ATTACHMENT_USED";
        }
        EXPECT_EQ(Calls().back(), "StopSession");
    }
}

// Makes one step of the job fail at a time and expects the job to end with -2, to report the
// opcode and result of exactly that step, and to mark nothing although markUsed is 1.
TEST_F(GetMessageDetailTest, APartThatCannotBeReadFailsTheJob) {
    struct Case {
        const char* what;
        uint32_t opcode;
        int32_t result;
    };
    const Case cases[] = {
        {"no message information", 23, -6},
        {"the parts cannot be counted", 40, -60},
        {"a part's type cannot be read", 41, -7},
        {"the data part cannot be read", 47, -60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        Fake().SetDefault(30, Answer(0, 0, 9));
        // The script is used up by the first call of that opcode; the other opcodes keep their
        // defaults, so the job gets as far as the chosen step.
        Fake().Script(c.opcode, Answer(c.result));
        const Outcome got =
            Detail(MessageWith("ok", {FakePart{5, Bytes("xyz")}}), 16, 16, 1);
        EXPECT_EQ(got.finished.result, -2);
        EXPECT_EQ(got.finished.errorOpcode, c.opcode);
        EXPECT_EQ(got.finished.errorCode, c.result);
        EXPECT_EQ(CountCalls("MailSetFlag"), 0u);
        // A failure at any of these steps must still close the session the job opened.
        EXPECT_EQ(Calls().back(), "StopSession");
        // The preview was copied before the parts were read.
        EXPECT_EQ(got.previewLength, c.opcode == 23 ? kUntouched : 2u);
        EXPECT_TRUE(got.guardsIntact);
    }
}

}  // namespace
}  // namespace mailer_test
