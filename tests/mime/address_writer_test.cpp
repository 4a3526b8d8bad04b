/*
 * Checks the text WriteAddressListHeader produces and the input it refuses. The tests pass
 * parallel arrays of UTF-16 names and addresses, let the writer fill an Output and look at the
 * return value, the text or both. A successful call returns 1, the failures here are negative. One
 * test feeds the written list back through the address reader, so writer and reader have to agree
 * on quoting and encoding.
 */
#include "mime/address_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/address_reader.h"
#include "tests/mime/stream_fixture.h"
#include "tests/mime/writer_fixture.h"

namespace mime {
namespace {

using test::Output;

// Names and addresses are matched by index. The expected text is the header without a closing line
// break, as the writer adds none.
struct AddressCase {
    const char* what;
    std::vector<const char16_t*> names;  // empty: no names array
    std::vector<const char*> addresses;
    const char* field;
    std::string expected;
};

// A name of printable ASCII is put in quotes, with a backslash before each quote and backslash in
// it. Other names become an encoded word, which stands without quotes. This is why the line break
// in "x\r\nBcc: y" can't begin a header of its own.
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
        // A name that is not one run of printable ASCII goes out as encoded words, so no comma,
        // quote or angle bracket in it can become address syntax.
        {"a tab after a comma",
         {u"Smith, John\t"},
         {"a@example.com"},
         "To",
         "To: =?UTF-8?B?U21pdGgsIEpvaG4J?= <a@example.com>"},
        {"a tab after an address in brackets",
         {u"<evil@x.org>\t"},
         {"a@example.com"},
         "To",
         "To: =?UTF-8?B?PGV2aWxAeC5vcmc+CQ==?= <a@example.com>"},
        {"a control character among specials",
         {u"a\x01, \"b\" \\ <c>"},
         {"a@example.com"},
         "To",
         "To: =?UTF-8?B?YQEsICJiIiBcIDxjPg==?= <a@example.com>"},
        {"a tab alone", {u"tab\tonly"}, {"a@example.com"}, "To",
         "To: =?UTF-8?B?dGFiCW9ubHk=?= <a@example.com>"},
    };
    for (const AddressCase& c : cases) {
        Output out(1024);
        const uint32_t count = static_cast<uint32_t>(c.addresses.size());
        // No names array at all and a null entry inside one are separate cases; both give the bare
        // address without angle brackets.
        ASSERT_EQ(
            WriteAddressListHeader(&out.descriptor, c.names.empty() ? nullptr : c.names.data(),
                                   c.addresses.data(), count, c.field),
            1)
            << c.what;
        EXPECT_EQ(out.Text(), c.expected) << c.what;
        // The NUL lies just past the counted length.
        EXPECT_EQ(out.block[out.descriptor.length], 0) << c.what << ": the NUL after the list";
    }
}

// The reader takes back what the writer wrote: one address per name, the same names and
// addresses, whatever specials and control characters the names hold.
TEST(WriteAddressListHeader, NamesWithControlCharactersReadBackAsOneAddressEach) {
    // Mixes names that need encoding, for a control or non-ASCII character, with one that is only
    // quoted. "\x01" is a name with nothing printable in it.
    const std::u16string names[] = {
        u"Smith, John\t",     u"<evil@x.org>\t",       u"\tx, y <z@w>",
        u"a\x01, b",          u"q\"uote\", \\back\x1f", u"\x01",
        u"Plain, \"Name\"",    u"M\u00fcller, \t<j@k>", u"tab\tin middle"};
    std::vector<const char16_t*> namePointers;
    std::vector<std::string> storage;
    std::vector<const char*> addresses;
    for (size_t i = 0; i < std::size(names); ++i)
        storage.push_back("person" + std::to_string(i) + "@example.com");
    // The pointers are taken in a second loop, after storage has its final size: a push_back that
    // moved the strings would leave earlier c_str() pointers dangling.
    for (size_t i = 0; i < std::size(names); ++i) {
        namePointers.push_back(names[i].c_str());
        addresses.push_back(storage[i].c_str());
    }
    Output out(8192);
    // Without a field name the output is the bare value, which is what the reader takes.
    ASSERT_EQ(WriteAddressListHeader(&out.descriptor, namePointers.data(), addresses.data(),
                                     static_cast<uint32_t>(addresses.size()), nullptr),
              1);
    const std::string list = out.Text();
    // Names hold 0x01, 0x1F and a non-ASCII letter, and none of these may come out raw. Bytes from
    // 0x80 up fail the test whether char is signed or not.
    for (char c : list)
        EXPECT_TRUE(c == '\r' || c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) << list;
    EXPECT_EQ(test::FoldingProblems(list, 0), "") << list;

    DataDescriptor value = test::MemoryInput(list);
    uint32_t count = 0;
    ASSERT_EQ(CountAddresses(&count, &value), 1);
    // Has to be an ASSERT, as the loop below uses i to index names and storage. A comma that got
    // out of a name as syntax would raise the count.
    ASSERT_EQ(count, std::size(names)) << list;
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> address(1024);
        DataDescriptor one = test::MemoryOutput(&address);
        ASSERT_EQ(GetAddressAt(&one, &value, i), 1);
        // The address is copied out as it stands, with any folding still in it, and then parsed on
        // its own.
        const std::string raw(address.begin(), address.begin() + one.length);
        DataDescriptor in = test::MemoryInput(raw);
        std::vector<uint8_t> name(1024);
        DataDescriptor nameOut = test::MemoryOutput(&name);
        ASSERT_EQ(GetDisplayName(&nameOut, &in), 1) << i;
        // The display name comes back as UTF-16 and the length is in bytes, so half of it is the
        // number of characters units to compare.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.data()), nameOut.length / 2),
                  names[i]);
        std::vector<uint8_t> addrSpec(256);
        DataDescriptor addrSpecOut = test::MemoryOutput(&addrSpec);
        ASSERT_EQ(GetAddrSpec(&addrSpecOut, &in), 1);
        EXPECT_EQ(std::string(addrSpec.begin(), addrSpec.begin() + addrSpecOut.length),
                  storage[i]);
    }
}

TEST(WriteAddressListHeader, FoldsLongListsBeforeColumn76) {
    std::vector<const char16_t*> names;
    std::vector<std::string> storage;
    std::vector<const char*> addresses;
    for (int i = 0; i < 17; ++i)
        storage.push_back("recipient" + std::to_string(i) + "@example.com");
    // Rotates through an encoded name, a quoted name and none: i = 0, 1, 2 give one of each, and 3
    // starts again. Folding thus has to work between all three forms.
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
    // Finding each address in one piece shows that no fold was put inside it.
    for (const std::string& a : storage)
        EXPECT_NE(text.find(a), std::string::npos) << a;
}

TEST(WriteAddressListHeader, RefusesInjectedAddressesAndBadArguments) {
    const char* good = "a@example.com";
    // A carriage return or a line feed alone is enough for a refusal, not just the pair.
    const char* const refused[] = {"b@example.com\r\nBcc: evil@example.com", "b@example.com\n",
                                   "b@exa\rmple.com"};
    for (const char* bad : refused) {
        Output out(256);
        // The good address comes first, so a length of 0 afterwards shows that nothing already
        // written is left when a later address is refused.
        const char* addresses[] = {good, bad};
        EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, addresses, 2, "To"), -7) << bad;
        EXPECT_EQ(out.descriptor.length, 0u) << bad;
    }
    Output out(256);
    const char* one[] = {good, nullptr};
    // One bad argument per call: a count of 0, no address array, a null entry at index 1, and a
    // line break in the field name. The last call uses a count of 1 so that the null entry isn't
    // reached.
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, one, 0, "To"), -7);
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, nullptr, 1, "To"), -7);
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, one, 2, "To"), -7);
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, one, 1, "To\r\nBcc"), -7);
    // A missing output has a code of its own, unlike the other bad arguments.
    EXPECT_EQ(WriteAddressListHeader(nullptr, nullptr, one, 1, "To"), -10);
}

TEST(WriteAddressListHeader, ReportsAFullOutput) {
    const char* addresses[] = {"a@example.com"};
    // "To: a@example.com" fits, its NUL doesn't.
    Output out(17);
    // The text is 4 + 13 = 17 bytes long, so it fills the block exactly.
    EXPECT_EQ(WriteAddressListHeader(&out.descriptor, nullptr, addresses, 1, "To"), -3);
    // Three bytes don't even hold "To: ", so this runs out before the address is reached.
    Output tiny(3);
    EXPECT_EQ(WriteAddressListHeader(&tiny.descriptor, nullptr, addresses, 1, "To"), -3);
}

}  // namespace
}  // namespace mime
