#include "mime/address_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mime/writer_fixture.h"

namespace mime {
namespace {

using test::Output;

struct AddressCase {
    const char* what;
    std::vector<const char16_t*> names;  // empty: no names array
    std::vector<const char*> addresses;
    const char* field;
    std::string expected;
};

TEST(WriteAddressListHeader, WritesNamesAndAddresses) {
    const AddressCase cases[] = {
        {"address alone", {}, {"a@example.com"}, "From", "From: a@example.com"},
        {"ASCII name quoted and escaped",
         {u"Ann \"A\" Lee\\"},
         {"ann@example.com"},
         "From",
         "From: \"Ann \\\"A\\\" Lee\\\\\" <ann@example.com>"},
        {"Japanese name as an encoded word, unquoted",
         {u"\u5c71\u7530"},
         {"y@example.jp"},
         "To",
         "To: =?UTF-8?B?5bGx55Sw?= <y@example.jp>"},
        {"null entry among names",
         {u"Bo", nullptr},
         {"b@example.com", "c@example.com"},
         "Cc",
         "Cc: \"Bo\" <b@example.com>, c@example.com"},
        {"no field name",
         {},
         {"a@example.com", "b@example.com"},
         nullptr,
         "a@example.com, b@example.com"},
        {"a name with a line break is encoded",
         {u"x\r\nBcc: y"},
         {"a@example.com"},
         "To",
         "To: =?UTF-8?B?eA0KQmNjOiB5?= <a@example.com>"},
    };
    for (const AddressCase& c : cases) {
        Output out(1024);
        const uint32_t count = static_cast<uint32_t>(c.addresses.size());
        ASSERT_EQ(
            WriteAddressListHeader(&out.descriptor, c.names.empty() ? nullptr : c.names.data(),
                                   c.addresses.data(), count, c.field),
            1)
            << c.what;
        EXPECT_EQ(out.Text(), c.expected) << c.what;
        EXPECT_EQ(out.block[out.descriptor.length], 0) << c.what << ": the NUL after the list";
    }
}

TEST(WriteAddressListHeader, FoldsLongListsBeforeColumn76) {
    std::vector<const char16_t*> names;
    std::vector<std::string> storage;
    std::vector<const char*> addresses;
    for (int i = 0; i < 17; ++i)
        storage.push_back("recipient" + std::to_string(i) + "@example.com");
    for (int i = 0; i < 17; ++i) {
        addresses.push_back(storage[i].c_str());
        names.push_back(i % 3 == 0
                            ? u"\u7530\u4e2d \u592a\u90ce\u3055\u3093\u306e\u30a2\u30c9\u30ec\u30b9"
                        : i % 3 == 1 ? u"Plain Name"
                                     : nullptr);
    }
    Output out(8192);
    ASSERT_EQ(WriteAddressListHeader(&out.descriptor, names.data(), addresses.data(), 17, "To"), 1);
    const std::string text = out.Text();
    EXPECT_EQ(test::FoldingProblems(text, 0), "") << text;
    for (const std::string& a : storage)
        EXPECT_NE(text.find(a), std::string::npos) << a;
}

TEST(WriteAddressListHeader, RefusesInjectedAddressesAndBadArguments) {
    const char* good = "a@example.com";
    const char* const refused[] = {"b@example.com\r\nBcc: evil@example.com", "b@example.com\n",
                                   "b@exa\rmple.com"};
    for (const char* bad : refused) {
        Output out(256);
        const char* addresses[] = {good, bad};
        EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, addresses, 2, "To"), -7) << bad;
        EXPECT_EQ(out.descriptor.length, 0u) << bad;
    }
    Output out(256);
    const char* one[] = {good, nullptr};
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, one, 0, "To"), -7);
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, nullptr, 1, "To"), -7);
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, one, 2, "To"), -7);
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, one, 1, "To\r\nBcc"), -7);
    EXPECT_EQ(WriteAddressListHeader(nullptr, nullptr, one, 1, "To"), -10);
}

TEST(WriteAddressListHeader, ReportsAFullOutput) {
    const char* addresses[] = {"a@example.com"};
    // "To: a@example.com" fits, its NUL doesn't.
    Output out(17);
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, addresses, 1, "To"), -3);
    Output tiny(3);
    EXPECT_EQ(WriteAddressListHeader(&tiny.descriptor, nullptr, addresses, 1, "To"), -3);
}

}  // namespace
}  // namespace mime
