// The resource file parser: what it reads and what it refuses, with the line.
#include "platform/oru/resource_file.h"

#include <gtest/gtest.h>

namespace {

using qelplatform::ParseResources;
using qelplatform::ResourceError;
using qelplatform::ResourceSet;

// Passes the length along with the text, so a NUL inside a line reaches the parser instead of
// ending the text early.
int32_t Parse(const std::string& text, ResourceSet* out, ResourceError* error) {
    return ParseResources(text.data(), text.size(), out, error);
}

TEST(ResourceFileTest, ReadsEveryRecord) {
    // A doubled backslash here is a single one in the parsed text, so the string record contains
    // the escapes \n and \s. They become a line break and a trailing space, while %1 stays as it
    // is.
    const std::string text =
        "# comment\n"
        "plugin p\n"
        "anim 2 200\n"
        "string 0x00000010 hello Hello %1\\nworld\\s\n"
        "image 0x20 dot 2x3 0xff0000ff\n"
        "page 0x30 start\n"
        "widget 0x31 panel A - 10 -20.5 100 50 hidden,align=1/2,colour=0x00ff00ff\n"
        "widget 0x32 label B panel 0 0 10 10 text=hello,fixed\n"
        "template = file_list\n"
        "widget = file_list list - 0 0 942 404 image=dot,maxlen=16,opacity=0.5\n";
    ResourceSet r;
    ResourceError error;
    ASSERT_EQ(Parse(text, &r, &error), kOruOk) << error.line << ": " << error.reason;
    EXPECT_EQ(r.plugin, "p");
    ASSERT_EQ(r.strings.size(), 1u);
    EXPECT_EQ(r.strings[0].utf8, "Hello %1\nworld ");
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.images[0].width, 2);
    EXPECT_EQ(r.images[0].rgba, 0xff0000ffu);
    ASSERT_EQ(r.pages.size(), 1u);
    ASSERT_EQ(r.pages[0].widgets.size(), 2u);
    const auto& panel = r.pages[0].widgets[0];
    EXPECT_TRUE(panel.hidden);
    // "align=1/2" is split at the slash: horizontal first, then vertical.
    EXPECT_EQ(panel.alignH, 1);
    EXPECT_EQ(panel.alignV, 2);
    EXPECT_EQ(panel.position.y, -20.5f);
    // The colour 0x00ff00ff has ff as its second byte from the left, and 255 of 255 gives 1.0 in
    // the y component.
    EXPECT_FLOAT_EQ(panel.color.y, 1.0f);
    // The parent's name has become its position among the page's widgets: "panel" is the first
    // one, so the index is 0.
    EXPECT_EQ(r.pages[0].widgets[1].parent, 0);
    EXPECT_TRUE(r.pages[0].widgets[1].fixed);
    ASSERT_EQ(r.templates.size(), 1u);
    EXPECT_TRUE(r.templates[0].named);
    // A record written with "= name" has no number of its own; its id is the hash of the name.
    EXPECT_EQ(r.templates[0].id, OruIdParam::HashName("file_list"));
    EXPECT_EQ(r.templates[0].widgets[0].kind, OruWidgetKind::kList);
    EXPECT_EQ(r.templates[0].widgets[0].maxLength, 16);
    EXPECT_EQ(r.animations.size(), 1u);
}

TEST(ResourceFileTest, RefusesMalformedLinesWithTheirLineAndReason) {
    const std::string head = "plugin p\npage 0x1 pg\n";
    struct Case {
        std::string line;
        std::string reason;
    };
    // Each case is meant to break a single rule, since the reason is compared word for word. The
    // last one gives its length, 16, because the text has a NUL in it and would otherwise be cut
    // there.
    const Case cases[] = {
        {"frobnicate 1", "unknown record 'frobnicate'"},
        {"widget 0x2 w Q - 0 0 1 1", "bad class"},
        {"widget 0x2 w page - 0 0 1 1", "bad class"},
        {"widget 0x2 w A nowhere 0 0 1 1", "unknown parent 'nowhere'"},
        {"widget 0x2 w A - 0 0 -1 1", "negative size"},
        {"widget 0x2 w A - 0 0 1", "bad geometry"},
        {"widget 0x2 w A - 0 0 1 nan", "bad geometry"},
        {"widget 0x2 w A - 0 0 1 1e9", "bad geometry"},
        {"widget 0x2 w A - 0 0 1 1 glow", "unknown flag 'glow'"},
        {"widget 0x2 w A - 0 0 1 1 align=3/0", "bad align"},
        {"widget 0x2 w A - 0 0 1 1 text=missing", "unknown string 'missing'"},
        {"widget 0x2 w A - 0 0 1 1 hidden extra", "extra fields"},
        {"widget 0x123456789 w A - 0 0 1 1", "bad id"},
        {"widget 0x2 bad/name A - 0 0 1 1", "bad name"},
        {"widget 0x1 w A - 0 0 1 1\nwidget 0x1 v A - 0 0 1 1", "duplicate widget id"},
        {"widget 0x2 w A - 0 0 1 1\nwidget 0x3 w A - 0 0 1 1", "duplicate widget name 'w'"},
        {"string 0x5 s bad \\q escape", "bad escape"},
        {"image 0x6 i 0x4 0xffffffff", "bad image size"},
        {"image 0x6 i 4x4000 0xffffffff", "bad image size"},
        {"anim x 100", "bad animation id"},
        {"anim 2 100\nanim 2 150", "duplicate animation"},
        {"plugin q", "second plugin record"},
        {"page 0x1 again", "duplicate page id"},
        {std::string(5000, 'x'), "line too long"},
        {std::string("string 0x7 t a\0b", 16), "control character in line"},
    };
    for (const Case& c : cases) {
        ResourceSet r;
        ResourceError error;
        EXPECT_EQ(Parse(head + c.line + "\n", &r, &error), kOruErrorInvalidArgument) << c.line;
        EXPECT_EQ(error.reason, c.reason) << c.line;
        EXPECT_GE(error.line, 3) << c.line;
        // The head's page was parsed before the bad line, so this shows that a failure hands out
        // nothing of what was read so far.
        EXPECT_TRUE(r.pages.empty()) << "a refused file gives nothing";
    }
    ResourceSet r;
    ResourceError error;
    EXPECT_EQ(Parse("widget 0x1 w A - 0 0 1 1\n", &r, &error), kOruErrorInvalidArgument);
    EXPECT_EQ(error.reason, "widget outside a page or template");
    EXPECT_EQ(error.line, 1);
    EXPECT_EQ(Parse("page 0x1 p\n", &r, &error), kOruErrorInvalidArgument);
    EXPECT_EQ(error.reason, "no plugin record");
    EXPECT_EQ(error.line, 0);
    // One byte over the limit and all on one line. The expected reason shows that the total size
    // is checked before the length of a line.
    std::string huge(qelplatform::kMaxResourceBytes + 1, '#');
    EXPECT_EQ(Parse(huge, &r, &error), kOruErrorInvalidArgument);
    EXPECT_EQ(error.reason, "file too large");
}

TEST(ResourceFileTest, TheCommittedResourcesParse) {
    ResourceSet r;
    ResourceError error;
    ASSERT_EQ(qelplatform::LoadResourceFile(QEL_TEST_RESOURCES, &r, &error), kOruOk)
        << error.line << ": " << error.reason;
    EXPECT_EQ(r.plugin, "hx_message_dialog_impl_plugin");
    // A missing file has its own error code, apart from the one for malformed content.
    EXPECT_EQ(qelplatform::LoadResourceFile("/no/such.res", &r, &error), kOruErrorNotFound);
}

}  // namespace
