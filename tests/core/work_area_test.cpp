/*
 * Exercises the dialog work area accessors against a byte vector registered as the host's block
 * for one slot. A test presets or inspects bytes at the layout's offsets, calls an accessor, and
 * compares what arrived on the other side, so wrong offsets and stray writes both show. The block
 * must be registered before an accessor runs and withdrawn before the vector is destroyed. The
 * qeltest seam injects lock failures or a missing area and counts the locks still held, which
 * shows whether acquire and release pair up.
 */
#include "core/work_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/commondialog/commondialog.h"
#include "platform/commondialog/commondialog_host.h"
#include "platform/testing/commondialog_seam.h"

namespace core {
namespace {

// The host's block for slot 5, filled with a marker so that every byte an
// accessor must not touch can be seen to stay.
class WorkAreaTest : public testing::Test {
  protected:
    void SetUp() override {
        area_.assign(kWorkAreaSize, 0xEE);
        ASSERT_EQ(CommonDialogHost_SetWorkArea(kDialogSlot, area_.data(), area_.size()), 0);
    }
    // Injected failures are reset before the block is withdrawn, so they do not carry over into
    // the next test. The lock count comes last: an accessor that leaves the slot locked fails the
    // test that called it.
    void TearDown() override {
        qeltest::SetCommonDialogLockResult(0);
        qeltest::SetCommonDialogAreaMissing(false);
        (void)CommonDialogHost_SetWorkArea(kDialogSlot, nullptr, 0);
        EXPECT_EQ(qeltest::HeldCommonDialogLocks(), 0);
    }
    uint8_t* At(size_t offset) { return area_.data() + offset; }
    uint32_t Word(size_t offset) { return LoadU32(At(offset)); }
    // Checks the half-open range from..to, so an empty range passes. A stray write of 0xEE itself
    // would go unnoticed.
    bool Untouched(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (area_[i] != 0xEE) {
                return false;
            }
        }
        return true;
    }

    std::vector<uint8_t> area_;
};

TEST_F(WorkAreaTest, ReadsEachFieldAtItsOffset) {
    // A byte holding its own index makes an expected word spell out its offset: 0x53525150 is the
    // little-endian word at byte 80 (0x50), and 0x6F6E6D6C the one at byte 108 (0x6C).
    for (size_t i = 0; i < 140; ++i) {
        *At(i) = static_cast<uint8_t>(i);
    }
    StoreU32(At(kWorkStatusOffset), 3);
    // The first byte ends up lowest in the returned word: 255, 128, 0, 7 reads as 0x070080FF.
    const uint8_t colour[4] = {255, 128, 0, 7};
    std::memcpy(At(kWorkColourOffset), colour, 4);

    const DialogParam param = GetDialogParam();
    EXPECT_EQ(std::memcmp(param.bytes, area_.data(), 140), 0);
    EXPECT_EQ(param.GetMode(), 0x53525150);
    EXPECT_EQ(param.GetDataRequest(), 0x6F6E6D6Cu);
    EXPECT_EQ(GetDialogBgColor(), 0x070080FFu);
    EXPECT_EQ(GetDialogStatus(), 3);
    SetDialogStatus(-2);
    EXPECT_EQ(Word(kWorkStatusOffset), 0xFFFFFFFEu);
    // The owner tag is cleared after each access.
    EXPECT_EQ(*At(kWorkOwnerTagOffset), 0);
}

TEST_F(WorkAreaTest, DestinationTableGoesInAndOutWhole) {
    HxIdTable table{};
    std::memcpy(BytesOf(table.records[0]), "abcdefghijklmnop", 16);  // 16 characters, no terminator
    BytesOf(table.records[0])[kHxIdMarkOffset] = 'x';
    // With 16 records of 36 bytes making up the 576 checked below, this is the table's last byte,
    // so a copy that stops short is caught.
    BytesOf(table.records[15])[35] = 0x5A;
    SetHxId(table);
    EXPECT_EQ(std::memcmp(At(kWorkHxIdOffset), &table, sizeof table), 0);
    EXPECT_TRUE(Untouched(kWorkHxIdOffset + 576, kWorkBodyOffset));

    HxIdTable back{};
    GetHxId(&back);
    EXPECT_EQ(std::memcmp(&back, &table, sizeof table), 0);
}

TEST_F(WorkAreaTest, BodyLengths) {
    struct Case {
        uint32_t written;   // units written into the field (non-zero), then a zero when room is left
        uint32_t reported;  // GetMailBody's answer
        uint32_t copied;
    } cases[] = {{0, 0, 0}, {5, 5, 5}, {512, 512, 512}, {513, 513, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // The marker would read as non-zero units and lengthen the text, so the field is zeroed
        // before the case's units go in.
        std::memset(At(kWorkBodyOffset), 0, kBodyBytes);
        for (uint32_t i = 0; i < c.written; ++i) {
            StoreU16(At(kWorkBodyOffset + 2 * i), static_cast<uint16_t>(0x3041 + i % 50));
        }
        MailBodyBuffer body;
        // A full field of 513 units is reported as 513 although 512 are copied; the buffer's unit
        // 512 then holds the terminator.
        EXPECT_EQ(GetMailBody(&body), c.reported);
        for (uint32_t i = 0; i < c.copied; ++i) {
            ASSERT_EQ(body.units[i], static_cast<char16_t>(0x3041 + i % 50));
        }
        EXPECT_EQ(body.units[c.copied], 0);
    }
}

TEST_F(WorkAreaTest, SetMailBodyKeepsTheTerminator) {
    std::vector<char16_t> text(600, u'a');
    SetMailBody(text.data(), 600);
    for (size_t i = 0; i < 512; ++i) {
        ASSERT_EQ(LoadU16(At(kWorkBodyOffset + 2 * i)), u'a');
    }
    EXPECT_EQ(LoadU16(At(kWorkBodyOffset + 1024)), 0);
    // The long text before this left 'a' in units 0 to 511, so a zero at unit 2 and at unit 511
    // (byte 1022) proves the old tail is gone.
    SetMailBody(u"hi", 2);
    EXPECT_EQ(LoadU16(At(kWorkBodyOffset)), u'h');
    EXPECT_EQ(LoadU16(At(kWorkBodyOffset + 4)), 0);  // the rest is zeroed
    EXPECT_EQ(LoadU16(At(kWorkBodyOffset + 1022)), 0);
    EXPECT_TRUE(Untouched(kWorkBodyOffset + kBodyBytes, kWorkColourOffset));
}

TEST_F(WorkAreaTest, SetResultWritesTheResultPartOnly) {
    StoreU32(At(DialogParam::kModeOffset), 4);
    StoreU32(At(DialogParam::kSubModeOffset), 2);
    StoreU32(At(DialogParam::kCallerWordOffset), 0xCAFE);
    DialogResult result;
    std::memset(result.bytes, 0x11, sizeof result.bytes);
    result.SetWord(DialogResult::kModeOffset, 99);  // not taken: the area's own mode is
    result.SetResultCode(-1);
    result.SetFinishCode(0x80102C00);
    result.SetWord(DialogResult::kDestinationCountOffset, 3);
    result.SetWord(DialogResult::kPreviewLengthOffset, 40);
    result.SetWord(DialogResult::kDataLengthOffset, 50);
    SetResult(result);

    EXPECT_EQ(Word(kWorkResultMode), 4u);
    EXPECT_EQ(Word(kWorkResultSubMode), 2u);
    EXPECT_EQ(Word(kWorkResultCallerWord), 0xCAFEu);
    // The first 12 bytes of the result are the three words taken from the area instead, so the
    // copied record starts after them.
    EXPECT_EQ(std::memcmp(At(kWorkResultRecord), result.bytes + 12, 300), 0);
    EXPECT_EQ(Word(kWorkResultCode), 0xFFFFFFFFu);
    EXPECT_EQ(Word(kWorkResultFinishCode), 0x80102C00u);
    EXPECT_EQ(Word(kWorkResultDestinationCount), 3u);
    EXPECT_TRUE(Untouched(464, 468));
    EXPECT_EQ(Word(kWorkResultPreviewLength), 40u);
    EXPECT_EQ(Word(kWorkResultDataLength), 50u);
    EXPECT_TRUE(Untouched(476, kWorkStatusOffset));
    // The range stops short of the owner tag, which acquiring and releasing the area write to.
    EXPECT_TRUE(Untouched(kWorkStatusOffset, kWorkAreaSize - kOwnerTagSize));
}

TEST_F(WorkAreaTest, HostFailuresSkipTheAccess) {
    qeltest::SetCommonDialogLockResult(static_cast<int32_t>(0x80B30004u));
    StoreU32(At(kWorkStatusOffset), 3);
    uint8_t* area = nullptr;
    EXPECT_EQ(AcquireWorkArea(&area, "x").GetCode(), static_cast<int32_t>(0x80B30004u));
    EXPECT_EQ(area, nullptr);
    // With no area to read, the getter answers 0 and not the stored 3; the setter below drops its
    // 9.
    EXPECT_EQ(GetDialogStatus(), 0);
    SetDialogStatus(9);
    EXPECT_EQ(Word(kWorkStatusOffset), 3u);
    EXPECT_EQ(GetDialogParam().GetMode(), 0);

    qeltest::SetCommonDialogLockResult(0);
    // Here the lock succeeds and the area lookup fails. The caller gets no area to release, so
    // acquire has to undo the lock itself.
    qeltest::SetCommonDialogAreaMissing(true);
    EXPECT_EQ(AcquireWorkArea(&area, "x").GetCode(), kWorkAreaMissing);
    EXPECT_EQ(qeltest::HeldCommonDialogLocks(), 0);  // unlocked again
}

TEST_F(WorkAreaTest, OwnerTagAndRelease) {
    uint8_t* area = nullptr;
    const char longName[] = "a-name-of-seventy-characters-that-does-not-fit-into-the-owner-tag-xyz";
    ASSERT_TRUE(AcquireWorkArea(&area, longName).IsOk());
    EXPECT_EQ(std::memcmp(At(kWorkOwnerTagOffset), longName, 63), 0);
    EXPECT_EQ(*At(kWorkOwnerTagOffset + 63), 0);
    EXPECT_EQ(qeltest::HeldCommonDialogLocks(), 1);
    EXPECT_TRUE(ReleaseWorkArea(area, longName).IsOk());
    EXPECT_EQ(qeltest::HeldCommonDialogLocks(), 0);

    // Someone overwrote the tag: the release says so, keeps the tag as
    // found, and still gives the slot back.
    ASSERT_TRUE(AcquireWorkArea(&area, "GetHxId").IsOk());
    // Eight bytes take in the terminator of the seven-letter name.
    std::memcpy(At(kWorkOwnerTagOffset), "SetHxId", 8);
    EXPECT_EQ(ReleaseWorkArea(area, "GetHxId").GetCode(), kWorkAreaTagMismatch);
    EXPECT_EQ(std::memcmp(At(kWorkOwnerTagOffset), "SetHxId", 8), 0);
    EXPECT_EQ(qeltest::HeldCommonDialogLocks(), 0);
    // The status still holds the marker, so a getter locked out of the slot would answer 0 and
    // fail here.
    EXPECT_EQ(GetDialogStatus(), static_cast<int32_t>(Word(kWorkStatusOffset)));
}

}  // namespace
}  // namespace core
