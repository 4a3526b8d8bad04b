/*
 * Exercises the file layer on real files below $QEL_ROOT, from the mapping of device paths up to
 * OruLocalFile. A path is mapped to a host path, then files and folders are opened, read, written,
 * listed and removed through ids, and in places stat on the host path confirms the outcome.
 * OruLocalFile is checked on the same kind of paths with its own error codes. Registered devices
 * and the open id are settings of the whole process, so the tests that change them undo it before
 * they end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/iofilemgr/iofilemgr.h"
#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"
#include "platform/testing/kernel_seam.h"

namespace {

std::string Root() { return std::getenv("QEL_ROOT"); }

// Turns a failed mapping into "<refused>", so one string column in the tables can hold either
// outcome.
std::string HostPath(const char* path) {
    char host[4096];
    if (LibKernel_GetHostPath(path, host, sizeof(host)) != 0) {
        return "<refused>";
    }
    return host;
}

TEST(DevicePathTest, MapsUnderTheRootAndRefusesEscapes) {
    // A component that is exactly ".." is refused, even in "a/..", which would stay inside the
    // device, while "..b" is an ordinary name. Empty and "." components drop out, so
    // "/temp//attach/" becomes temp/attach.
    const struct {
        const char* path;
        std::string expected;  // relative to $QEL_ROOT, or "<refused>"
    } cases[] = {
        {"ur0:mail/messages.db", "/ur0/mail/messages.db"},
        {"ur0:", "/ur0"},
        {"ur0:/temp//attach/", "/ur0/temp/attach"},
        {"ux0:./a/./b", "/ux0/a/b"},
        {"ur0:mail/../../etc/passwd", "<refused>"},
        {"ur0:..", "<refused>"},
        {"ur0:a/..", "<refused>"},
        {"ur0:a/..b", "/ur0/a/..b"},
        {"/etc/passwd", "<refused>"},
        {"mail/x", "<refused>"},
        {":x", "<refused>"},
        {"zz9:x", "<refused>"},
        {"u/r0:x", "<refused>"},
        {"averyverylongdev:x", "<refused>"},
        {"../ur0:x", "<refused>"},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected == "<refused>" ? c.expected : Root() + c.expected;
        EXPECT_EQ(HostPath(c.path), expected) << c.path;
    }
    // The mapped path ends in "/ur0/mail", which alone is nine characters, so eight bytes can't
    // hold it. The call must answer an error and not a shortened path.
    char small[8];
    EXPECT_EQ(LibKernel_GetHostPath("ur0:mail", small, sizeof(small)),
              kLibKernelErrorIllegalArgument);
}

TEST(DevicePathTest, RegisteredMountPointsBecomeDevices) {
    EXPECT_EQ(HostPath("mail0:/0000064/"), "<refused>");
    ASSERT_TRUE(qeltest::RegisterDevice("mail0:"));
    EXPECT_EQ(HostPath("mail0:/0000064/"), Root() + "/mail0/0000064");
    EXPECT_FALSE(qeltest::RegisterDevice("bad/name"));
    EXPECT_FALSE(qeltest::RegisterDevice("fifteen_chars_x"));
    // Names match whole: neither a prefix nor a longer name reaches "mail0".
    EXPECT_EQ(HostPath("mail:x"), "<refused>");
    EXPECT_EQ(HostPath("mail00:x"), "<refused>");
    // Unregistering matches whole names too: "mail" isn't registered, and mail0 must still work
    // after this.
    qeltest::UnregisterDevice("mail");
    EXPECT_EQ(HostPath("mail0:x"), Root() + "/mail0/x");
    qeltest::UnregisterDevice("mail0");
    EXPECT_EQ(HostPath("mail0:x"), "<refused>");
    // The colon is optional on either side; a fixed device is already known.
    ASSERT_TRUE(qeltest::RegisterDevice("mail1"));
    EXPECT_EQ(HostPath("mail1:x"), Root() + "/mail1/x");
    qeltest::UnregisterDevice("mail1:");
    EXPECT_EQ(HostPath("mail1:x"), "<refused>");
    EXPECT_TRUE(qeltest::RegisterDevice("ur0:"));
}

TEST(KernelFileTest, FlagsMapToPosixAndUnknownBitsAreRefused) {
    int32_t fd = LibKernel_OpenFile("ur0:f.txt", 0x1, 0);
    EXPECT_EQ(fd, kLibKernelErrorNoSuchFile) << "read without create";
    fd = LibKernel_OpenFile("ur0:f.txt", 0x10602, 0x187);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(Iofilemgr_Write(fd, "hello world", 11), 11);
    // A missing buffer is refused before the host sees the call; no bytes is no error.
    EXPECT_EQ(Iofilemgr_Write(fd, nullptr, 1), kLibKernelErrorIllegalArgument);
    EXPECT_EQ(Iofilemgr_Read(fd, nullptr, 1), kLibKernelErrorIllegalArgument);
    EXPECT_EQ(Iofilemgr_Write(fd, nullptr, 0), 0);
    char none;
    EXPECT_EQ(Iofilemgr_Read(fd, &none, 1), static_cast<int32_t>(0x80010009)) << "write-only";
    EXPECT_EQ(Iofilemgr_Close(fd), 0);

    struct stat st;
    ASSERT_EQ(::stat((Root() + "/ur0/f.txt").c_str(), &st), 0);
    // Permission arguments are ignored: 0644 (less what the umask takes).
    EXPECT_EQ(st.st_mode & 0777 & ~0644u, 0u);
    EXPECT_EQ(st.st_mode & 0600, 0600u);

    // Write, create, no truncate: bytes beyond what is written stay.
    fd = LibKernel_OpenFile("ur0:f.txt", 0x10202, 0x187);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(Iofilemgr_Write(fd, "HELLO", 5), 5);
    EXPECT_EQ(Iofilemgr_Close(fd), 0);
    fd = LibKernel_OpenFile("ur0:f.txt", 0x10001, 0x100);
    ASSERT_GT(fd, 0);
    char buffer[32] = {};
    // Asks for 32 bytes and gets the 11 there are; a short read isn't an error. The buffer was
    // zeroed, so the text is terminated for the comparison that follows.
    EXPECT_EQ(Iofilemgr_Read(fd, buffer, sizeof(buffer)), 11);
    EXPECT_STREQ(buffer, "HELLO world");
    // Origin 2 counts from the end: 11 - 5 = 6. Reading two bytes moves to 8, and origin 1 counts
    // from there, so the next seek gives 9.
    EXPECT_EQ(Iofilemgr_Seek(fd, -5, 2), 6);
    EXPECT_EQ(Iofilemgr_Read(fd, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "wo");
    EXPECT_EQ(Iofilemgr_Seek(fd, 1, 1), 9);
    EXPECT_EQ(Iofilemgr_Seek(fd, 0, 7), kLibKernelErrorIllegalArgument);
    EXPECT_LT(Iofilemgr_Seek(fd, -100, 0), 0);
    EXPECT_EQ(Iofilemgr_Write(fd, "x", 1), static_cast<int32_t>(0x80010009)) << "read-only";
    EXPECT_EQ(Iofilemgr_Close(fd), 0);

    // Truncate.
    fd = LibKernel_OpenFile("ur0:f.txt", 0x602, 0);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(Iofilemgr_Close(fd), 0);
    LibKernelFileStat fs;
    ASSERT_EQ(LibKernel_GetFileStat("ur0:f.txt", &fs), 0);
    EXPECT_EQ(fs.size, 0u);
    EXPECT_NE(fs.mode & kLibKernelStatRegular, 0u);

    // 0x0 asks for neither reading nor writing, and 0x401 joins truncation with reading only,
    // though both of its bits are accepted in other combinations. The others carry a bit that no
    // accepted open in these tests uses.
    const uint32_t refused[] = {0x0, 0x4, 0x8000, 0x20001, 0x401};
    for (uint32_t flags : refused) {
        EXPECT_EQ(LibKernel_OpenFile("ur0:f.txt", flags, 0), kLibKernelErrorIllegalArgument)
            << std::hex << flags;
    }
    EXPECT_EQ(LibKernel_OpenFile("ur0:../f.txt", 0x1, 0), kLibKernelErrorBadPath);
}

TEST(KernelFileTest, StaleAndInventedIdsTouchNothing) {
    // The id is closed at once but its number is kept, to be tried again before and after another
    // open of the same file.
    int32_t fd = LibKernel_OpenFile("ur0:g.txt", 0x603, 0);
    ASSERT_GT(fd, 0);
    ASSERT_EQ(Iofilemgr_Close(fd), 0);
    EXPECT_EQ(Iofilemgr_Close(fd), kLibKernelErrorBadFileId);
    EXPECT_EQ(Iofilemgr_Write(fd, "x", 1), kLibKernelErrorBadFileId);
    char b;
    EXPECT_EQ(Iofilemgr_Read(0, &b, 1), kLibKernelErrorBadFileId);
    EXPECT_EQ(Iofilemgr_Read(-1, &b, 1), kLibKernelErrorBadFileId);
    EXPECT_EQ(Iofilemgr_Read(2, &b, 1), kLibKernelErrorBadFileId) << "not a host descriptor";
    // A reused slot gets a new id; the old one stays refused.
    int32_t again = LibKernel_OpenFile("ur0:g.txt", 0x1, 0);
    ASSERT_GT(again, 0);
    EXPECT_NE(again, fd);
    EXPECT_EQ(Iofilemgr_Read(fd, &b, 1), kLibKernelErrorBadFileId);
    EXPECT_EQ(Iofilemgr_Close(again), 0);
}

TEST(KernelFileTest, FoldersStatusAndRemoval) {
    EXPECT_EQ(LibKernel_MakeDir("ur0:mail", 0606), 0);
    // The low part follows the Linux errno numbers: 0x11 is 17, EEXIST. Further down, 0x15 is 21,
    // EISDIR, and 0x27 is 39, ENOTEMPTY.
    EXPECT_EQ(LibKernel_MakeDir("ur0:mail", 0606), static_cast<int32_t>(0x80010011));
    EXPECT_EQ(LibKernel_MakeDir("ur0:mail/temporary", 0606), 0);
    // Only the last component is made; a missing parent is an error.
    EXPECT_EQ(LibKernel_MakeDir("ur0:missing/child", 0606), kLibKernelErrorNoSuchFile);
    struct stat st;
    ASSERT_EQ(::stat((Root() + "/ur0/mail").c_str(), &st), 0);
    // The asked 0606 would leave 0002 here, the write bit for others.
    EXPECT_EQ(st.st_mode & 0777 & ~0755u, 0u) << "0606 asked, never world-writable";
    EXPECT_EQ(st.st_mode & 0700, 0700u);
    LibKernelFileStat fs;
    ASSERT_EQ(LibKernel_GetFileStat("ur0:mail", &fs), 0);
    EXPECT_NE(fs.mode & kLibKernelStatDirectory, 0u);
    EXPECT_EQ(LibKernel_GetFileStat("ur0:mail/none", &fs), kLibKernelErrorNoSuchFile);

    int32_t fd = LibKernel_OpenFile("ur0:mail/a.eml", 0x602, 0);
    ASSERT_GT(fd, 0);
    ASSERT_EQ(Iofilemgr_Write(fd, "abc", 3), 3);
    ASSERT_EQ(Iofilemgr_Close(fd), 0);

    int32_t dir = LibKernel_OpenDir("ur0:mail");
    ASSERT_GT(dir, 0);
    LibKernelDirEntry entry;
    int found = 0;
    int32_t rc;
    // 1 means that an entry was filled in and 0 that there are no more. An error ends the loop as
    // well, so rc is checked after it. The order of entries isn't assumed, and "." or ".." would
    // fail in the else branch.
    while ((rc = LibKernel_ReadDir(dir, &entry)) == 1) {
        if (std::strcmp(entry.name, "a.eml") == 0) {
            EXPECT_EQ(entry.stat.size, 3u);
            ++found;
        } else {
            EXPECT_STREQ(entry.name, "temporary");
            EXPECT_NE(entry.stat.mode & kLibKernelStatDirectory, 0u);
            ++found;
        }
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(LibKernel_CloseDir(dir), 0);
    EXPECT_EQ(LibKernel_CloseDir(dir), kLibKernelErrorBadFileId);

    EXPECT_EQ(LibKernel_RemoveFile("ur0:mail"), static_cast<int32_t>(0x80010015)) << "a folder";
    EXPECT_EQ(LibKernel_RemoveFile("ur0:mail/a.eml"), 0);
    EXPECT_EQ(LibKernel_RemoveFile("ur0:mail/a.eml"), kLibKernelErrorNoSuchFile);
    // A folder can be removed only once it is empty, so the inner folder has to go before this
    // call can succeed.
    EXPECT_EQ(LibKernel_RemoveDir("ur0:mail"), static_cast<int32_t>(0x80010027)) << "not empty";
    EXPECT_EQ(LibKernel_RemoveDir("ur0:mail/temporary"), 0);
    EXPECT_EQ(LibKernel_RemoveDir("ur0:mail"), 0);
}

TEST(OruLocalFileTest, OpensWithTheFrameworkFlagsIntoASharedReference) {
    OruSharedRef<OruLocalFile> file;
    EXPECT_EQ(OruLocalFile::Open(&file, "ur0:trace.log", 1), kOruErrorNotFound);
    EXPECT_FALSE(file);
    ASSERT_EQ(OruLocalFile::Open(&file, "ur0:trace.log", 0x603), kOruOk);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.GetUseCount(), 1);
    uint32_t done = 0;
    ASSERT_EQ(file->Write("0123456789", 10, &done), kOruOk);
    EXPECT_EQ(done, 10u);
    uint64_t size = 0;
    ASSERT_EQ(file->GetSize(&size), kOruOk);
    EXPECT_EQ(size, 10u);
    uint64_t position = 0;
    // Four back from the end of ten bytes is 6. The read then asks for eight bytes and gets the
    // four that are left, which is why the string is built from done.
    ASSERT_EQ(file->Seek(-4, 2, &position), kOruOk);
    EXPECT_EQ(position, 6u);
    char buffer[8] = {};
    ASSERT_EQ(file->Read(buffer, sizeof(buffer), &done), kOruOk);
    EXPECT_EQ(std::string(buffer, done), "6789");
    EXPECT_EQ(file->Seek(0, 3, nullptr), kOruErrorInvalidArgument);
    ASSERT_EQ(file->Close(), kOruOk);
    // Closing ends the use of the file but not the object: the reference still holds it, and calls
    // on it answer a state error until Reset.
    EXPECT_EQ(file->Read(buffer, 1, &done), kOruErrorState);
    file.Reset();

    // 0x203 keeps the content; 0x603 truncates it.
    ASSERT_EQ(OruLocalFile::Open(&file, "ur0:trace.log", 0x203), kOruOk);
    ASSERT_EQ(file->GetSize(&size), kOruOk);
    EXPECT_EQ(size, 10u);
    ASSERT_EQ(OruLocalFile::Open(&file, "ur0:trace.log", 0x603), kOruOk);
    ASSERT_EQ(file->GetSize(&size), kOruOk);
    EXPECT_EQ(size, 0u);
    file.Reset();

    EXPECT_EQ(OruLocalFile::Open(&file, "ur0:trace.log", 0x803), kOruErrorInvalidArgument);
    EXPECT_EQ(OruLocalFile::Open(&file, "ur0:../trace.log", 1), kOruErrorInvalidArgument);
    EXPECT_EQ(OruLocalFile::Open(nullptr, "ur0:trace.log", 1), kOruErrorInvalidArgument);
}

TEST(OruLocalFileTest, RefusedTransfersReportNothingDone) {
    OruSharedRef<OruLocalFile> file;
    ASSERT_EQ(OruLocalFile::Open(&file, "ur0:r.txt", 0x603), kOruOk);
    // 99 is more than any transfer here moves, so finding 0 afterwards proves that the refused
    // call wrote the count itself. It is set again before each such check.
    uint32_t done = 99;
    EXPECT_EQ(file->Write(nullptr, 1, &done), kOruErrorInvalidArgument);
    EXPECT_EQ(done, 0u);
    done = 99;
    EXPECT_EQ(file->Write(nullptr, 0, &done), kOruOk);
    EXPECT_EQ(done, 0u);
    ASSERT_EQ(file->Write("abc", 3, nullptr), kOruOk);
    uint64_t position = 0;
    // Three bytes were written, so one back from the current position is 2, where 'c' stands. The
    // refused read that follows must not move it, or the read after that would miss the 'c'.
    ASSERT_EQ(file->Seek(-1, 1, &position), kOruOk);
    EXPECT_EQ(position, 2u);
    done = 99;
    EXPECT_EQ(file->Read(nullptr, 1, &done), kOruErrorInvalidArgument);
    EXPECT_EQ(done, 0u);
    char c = 0;
    ASSERT_EQ(file->Read(&c, 1, &done), kOruOk);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(c, 'c');
    ASSERT_EQ(file->Close(), kOruOk);
    done = 99;
    EXPECT_EQ(file->Write("x", 1, &done), kOruErrorState);
    EXPECT_EQ(done, 0u);
    file.Reset();

    // Opened for reading only: the host refuses the write.
    ASSERT_EQ(OruLocalFile::Open(&file, "ur0:r.txt", 1), kOruOk);
    done = 99;
    // The kernel calls answer a write to a read-only file with 0x80010009; this class reports it
    // as kOruErrorIo.
    EXPECT_EQ(file->Write("x", 1, &done), kOruErrorIo);
    EXPECT_EQ(done, 0u);
}

TEST(KernelIdTest, OpenIdIsASettingAndRandomWordsChange) {
    LibKernelOpenId id;
    ASSERT_EQ(LibKernel_GetOpenId(&id), 0);
    LibKernelOpenId chosen;
    // Sixteen different bytes, 0xA0 to 0xAF, so a shifted or reordered copy would show in the
    // comparison.
    for (int k = 0; k < 16; ++k) {
        chosen.data[k] = static_cast<uint8_t>(0xA0 + k);
    }
    qeltest::SetOpenId(&chosen);
    ASSERT_EQ(LibKernel_GetOpenId(&id), 0);
    EXPECT_EQ(std::memcmp(id.data, chosen.data, 16), 0);
    // Drops the chosen id, so that the next calls take QEL_OPEN_ID into account. The variable is
    // looked at again on later calls, since the changes made to it below have to take effect.
    qeltest::SetOpenId(nullptr);
    setenv("QEL_OPEN_ID", "00112233445566778899aabbccddeeff", 1);
    ASSERT_EQ(LibKernel_GetOpenId(&id), 0);
    // The 32 hex digits fill the 16 bytes from left to right: the first pair, 00, is byte 0 and
    // the last, ff, is byte 15.
    EXPECT_EQ(id.data[0], 0x00);
    EXPECT_EQ(id.data[15], 0xFF);
    setenv("QEL_OPEN_ID", "not hex", 1);
    ASSERT_EQ(LibKernel_GetOpenId(&id), 0);  // falls back to the default
    unsetenv("QEL_OPEN_ID");
    EXPECT_EQ(LibKernel_GetOpenId(nullptr), kLibKernelErrorIllegalArgument);

    // Two equal words in a row can happen by chance, so up to eight more are drawn, and one that
    // differs is enough.
    uint32_t first = LibKernel_GetRandomWord();
    bool changed = false;
    for (int k = 0; k < 8 && !changed; ++k) {
        changed = LibKernel_GetRandomWord() != first;
    }
    EXPECT_TRUE(changed);
    EXPECT_GT(LibKernel_GetThreadId(), 0);
    EXPECT_GT(Threadmgr_GetProcessId(), 0);
}

}  // namespace
