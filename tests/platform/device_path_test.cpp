// Which calls may create the root and the device folder of a device path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/iofilemgr/iofilemgr.h"
#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A root that doesn't exist yet, under the test's own.
class FreshRoot : public testing::Test {
  protected:
    void SetUp() override {
        root_ = std::string(std::getenv("QEL_ROOT")) + "/fresh";
        ASSERT_EQ(setenv("QEL_ROOT", root_.c_str(), 1), 0);
    }
    std::string root_;
};

TEST_F(FreshRoot, ReadingAndLookingUpCreateNoFolder) {
    LibKernelFileStat stat{};
    char host[4096];
    const struct {
        const char* what;
        int32_t rc;
    } calls[] = {
        {"open to read", LibKernel_OpenFile("ux0:mail/x.eml", kLibKernelOpenRead, 0)},
        {"open to read, flag 0x10000", LibKernel_OpenFile("ux0:mail/x.eml", 0x10001, 0)},
        {"file status", LibKernel_GetFileStat("ux0:mail/x.eml", &stat)},
        {"open a folder", LibKernel_OpenDir("ux0:mail")},
        {"remove a file", LibKernel_RemoveFile("ux0:mail/x.eml")},
        {"remove a folder", LibKernel_RemoveDir("ux0:mail")},
        {"host path", LibKernel_GetHostPath("ux0:mail/x.eml", host, sizeof host)},
    };
    for (const auto& c : calls) {
        EXPECT_FALSE(Exists(root_)) << c.what << " (" << c.rc << ")";
    }
    EXPECT_EQ(calls[0].rc, kLibKernelErrorNoSuchFile);
    EXPECT_EQ(calls[6].rc, 0);
    EXPECT_EQ(host, root_ + "/ux0/mail/x.eml");
}

TEST_F(FreshRoot, WritesCreatesAndFolderCallsCreateTheDeviceFolder) {
    // A write of a file on the device itself: the root and the device folder appear.
    int32_t fd = LibKernel_OpenFile("ux0:a.txt", kLibKernelOpenWrite | kLibKernelOpenCreate, 0);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(Iofilemgr_Close(fd), 0);
    EXPECT_TRUE(Exists(root_ + "/ux0/a.txt"));
    // Only the device folder: the rest of the path is the caller's to make.
    EXPECT_EQ(LibKernel_OpenFile("ud0:sub/b.txt", kLibKernelOpenWrite | kLibKernelOpenCreate, 0),
              kLibKernelErrorNoSuchFile);
    EXPECT_TRUE(Exists(root_ + "/ud0"));
    EXPECT_EQ(LibKernel_MakeDir("ur0:mail", 0), 0);
    EXPECT_TRUE(Exists(root_ + "/ur0/mail"));
    // A read of an existing file creates nothing more.
    fd = LibKernel_OpenFile("ux0:a.txt", kLibKernelOpenRead, 0);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(Iofilemgr_Close(fd), 0);
    EXPECT_FALSE(Exists(root_ + "/uma0"));
    EXPECT_EQ(LibKernel_OpenFile("uma0:a.txt", kLibKernelOpenRead, 0), kLibKernelErrorNoSuchFile);
    EXPECT_FALSE(Exists(root_ + "/uma0"));
}

}  // namespace
