#include "mailapi/attachment_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace mailapi {
namespace {

// The service names its directory; the local one is built from it only when
// it is the attachment folder and one plain name under it.
TEST(AttachmentDirectoryTest, LocalDirectoryOfTheServiceText) {
    // "wd0:" + "/" + name + "/indexIcon.png" is 19 bytes and the name.
    const std::string fits(255 - 19, 'n');
    const std::string tooLong(256 - 19, 'n');
    const struct {
        std::string service;
        int32_t result;
        std::string local;
    } cases[] = {
        {"ur0:temp/attach/p123", 0, "wd0:/p123"},
        {"ur0:temp/attach/" + fits, 0, "wd0:/" + fits},
        {"ur0:temp/attach/" + tooLong, -1, ""},
        {"ur0:temp/attach", -1, ""},
        {"ur0:temp/attach/", -1, ""},
        {"ur0:temp/attachments/p1", -1, ""},
        {"ur0:temp/attach/..", -1, ""},
        {"ur0:temp/attach/.", -1, ""},
        {"ur0:temp/attach/a/b", -1, ""},
        {"ur0:temp/attach/a\tb", -1, ""},
        {"ur0:temp/attach/a\x7f", -1, ""},
        {"ux0:temp/attach/p1", -1, ""},
        {"ur0:temp/at", -1, ""},
        {"", -1, ""},
    };
    for (const auto& c : cases) {
        char local[kPathSize] = "stale";
        EXPECT_EQ(BuildLocalAttachmentDirectory(c.service.c_str(), "wd0:", local), c.result)
            << c.service;
        EXPECT_EQ(std::string(local), c.local) << c.service;
    }
}

}  // namespace
}  // namespace mailapi
