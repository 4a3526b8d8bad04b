// DetectCharset: US-ASCII, UTF-8 or the preferred charset for a piece of 16-bit text.
#include "mime/detect_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

// Puts the low byte of each unit first whatever the host's own byte order, so U+65E5 becomes E5
// 65.
std::string Le(const std::u16string& text) {
    std::string bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

struct DetectCase {
    const char* what;
    std::u16string text;
    // Going by the rows below, 2 is UTF-8, 8 Shift_JIS, 11 US-ASCII and 12 Latin-1.
    uint32_t preferred;
    int32_t rc;
    uint32_t id;
};

TEST(DetectCharset, Table) {
    // The accented unit lands at byte 200, after six whole 32-byte steps (192 bytes).
    std::u16string late(100, u'a');
    late += u'\u00e9';  // past the first 32-byte steps
    // In these rows pure ASCII text gives 11 even when something else is preferred. Other text
    // gets the preferred charset if that can hold it, else UTF-8. An unusable preference returns
    // -1 but still sets the id to 11.
    const DetectCase cases[] = {
        {"ascii and controls", u"abc\r\n\t\x01~", 2, 1, 11},
        {"ascii with another preference", u"abc", 12, 1, 11},
        {"unit 127 is not ascii", u"a\x7f", 2, 1, 2},
        {"utf-8 preferred", u"caf\u00e9", 2, 1, 2},
        {"latin-1 holds it", u"caf\u00e9", 12, 1, 12},
        {"latin-1 can't hold it", u"\u65e5", 12, 1, 2},
        {"us-ascii can't hold it", u"\u00e9", 11, 1, 2},
        {"late non-ascii unit", late, 12, 1, 12},
        {"shift_jis holds it", u"\u65e5\u672c", 8, 1, 8},
        {"shift_jis can't hold it", u"\u65e5\u00e9", 8, 1, 2},
        {"preference not a target", u"\u00e9", 16, -1, 11},
        {"preference unknown", u"\u00e9", 0, -1, 11},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Le(c.text);
        DataDescriptor d = test::MemoryInput(bytes);
        // No row expects 999, so a call that fails to write the id is caught.
        uint32_t id = 999;
        EXPECT_EQ(DetectCharset(&id, &d, c.preferred), c.rc);
        EXPECT_EQ(id, c.id);
    }
}

TEST(DetectCharset, EmptyMissingAndFiles) {
    uint32_t id = 999;
    // A zeroed descriptor counts as empty text, which is a success with US-ASCII, not an error.
    DataDescriptor none{};
    EXPECT_EQ(DetectCharset(&id, &none, 2), 1);
    EXPECT_EQ(id, 11u);
    EXPECT_EQ(DetectCharset(nullptr, &none, 2), -1);
    EXPECT_EQ(DetectCharset(&id, nullptr, 2), -1);

    const std::string path = test::DevicePath("text16");
    test::WriteHostFile(path, Le(u"plain \u00e9"));
    DataDescriptor file = test::FileInput(path);
    id = 999;
    EXPECT_EQ(DetectCharset(&id, &file, 12), 1);
    EXPECT_EQ(id, 12u);
    const std::string missingPath = test::DevicePath("missing");
    DataDescriptor missing = test::FileInput(missingPath, 0, 4);
    // Unlike the -1 rows of the table, a file that can't be read must leave the id as it was.
    id = 999;
    EXPECT_EQ(DetectCharset(&id, &missing, 2), -1);
    EXPECT_EQ(id, 999u);
}

}  // namespace
}  // namespace mime
