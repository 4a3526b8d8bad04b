// Files opened with permission 0600 are owner read/write only, created so or
// narrowed when they exist; every other permission argument is ignored.
#include "platform/iofilemgr/iofilemgr.h"
#include "platform/kernel/kernel.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Host(const char* name) {
    return std::string(std::getenv("QEL_ROOT")) + "/ux0/modes/" + name;
}

// Gives 0xFFFF when stat fails; that lies outside 0777, so it can't equal an expected mode.
uint32_t ModeOf(const char* name) {
    struct stat st {};
    return ::stat(Host(name).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

TEST(FileModeTest, OwnerOnlyIsTheOneModeThatCounts) {
    std::filesystem::create_directories(Host(""));
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // New files without the 0600 argument get 0644 less the umask: 0644 with a mask of 022, 0640
    // with 027.
    const uint32_t created = 0644 & ~mask;
    const uint32_t kWrite = kLibKernelOpenWrite | kLibKernelOpenCreate | kLibKernelOpenTruncate;
    // The cases with exists set show that 0600 narrows a file even when it is opened only for
    // reading or without truncation, while 0606 leaves an old file at 0666.
    const struct {
        const char* name;
        bool exists;     // made 0666 first
        uint32_t flags;
        uint32_t mode;
        uint32_t expected;
    } cases[] = {
        {"new-private", false, kWrite, 0600, 0600},
        {"old-private", true, kWrite, 0600, 0600},
        {"old-private-kept-bytes", true, kLibKernelOpenWrite, 0600, 0600},
        {"old-read-private", true, kLibKernelOpenRead, 0600, 0600},
        {"new-other", false, kWrite, 0606, created},
        {"new-any", false, kWrite, 0777, created},
        {"old-other", true, kWrite, 0606, 0666},
        {"new-zero", false, kWrite, 0, created},
    };
    for (const auto& c : cases) {
        if (c.exists) {
            std::ofstream(Host(c.name)) << "bytes";
            // chmod isn't subject to the umask, so an old file starts at exactly 0666, whatever
            // mode the stream gave it.
            ASSERT_EQ(::chmod(Host(c.name).c_str(), 0666), 0);
        }
        const std::string path = std::string("ux0:modes/") + c.name;
        const int32_t id = LibKernel_OpenFile(path.c_str(), c.flags, c.mode);
        ASSERT_GT(id, 0) << c.name;
        EXPECT_EQ(Iofilemgr_Close(id), 0);
        EXPECT_EQ(ModeOf(c.name), c.expected) << c.name;
    }
    // Without truncation the bytes stay.
    std::ifstream kept(Host("old-private-kept-bytes"));
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "bytes");
}

}  // namespace
