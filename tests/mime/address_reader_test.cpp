/*
 * Checks how a mail address list is cut into addresses, how an address is split into addr-spec and
 * display name, and which addresses are accepted. Most tests run a table of texts through the
 * reader and compare both the return code and the output. An output descriptor is used in two
 * ways: over a buffer it receives a copy of the text, while a copy of the input descriptor is
 * pointed at the part found. The tests share no state.
 */
#include "mime/address_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/mime_status.h"
#include "tests/mime/reader_fixture.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

using test::MemoryInput;
using test::MemoryOutput;
using test::Utf8Of;

TEST(AddressListTest, CountsAndCutsAddresses) {
    struct Case {
        std::string list;
        uint32_t count;
    } cases[] = {
        {"a@b.c", 1},
        {"a@b.c,", 2},
        {"\"Doe, John\" <j@d.e>, x@y.z", 2},
        {"j@d.e (Doe, John), x@y.z", 2},
        {"\"a\\\", b\" <c@d>", 1},  // an escaped quote keeps the stretch open
        {"a\\,b@c", 1},
        {" \t ", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        // The empty list uses a default descriptor, so that case also shows such a descriptor is
        // accepted as a list without addresses.
        DataDescriptor in = c.list.empty() ? DataDescriptor{} : MemoryInput(c.list);
        // Starts at a number no case expects, so a call that left it unset would fail the
        // comparison.
        uint32_t count = 99;
        ASSERT_EQ(CountAddresses(&count, &in), kMimeOk) << c.list;
        EXPECT_EQ(count, c.count) << c.list;
    }
    // Holds a quoted comma and an empty third entry. Index 1 starts right after the first comma
    // and keeps its leading space, index 2 is there but empty and fails, and index 4 lies past the
    // end, which has a code of its own.
    std::string list = "a@b.c, \"B, b\" <b@c.d>,,d@e";
    DataDescriptor in = MemoryInput(list);
    struct At {
        uint32_t n;
        int32_t rc;
        std::string address;
    } at[] = {{0, kMimeOk, "a@b.c"},
              {1, kMimeOk, " \"B, b\" <b@c.d>"},
              {2, kMimeFailed, ""},
              {3, kMimeOk, "d@e"},
              {4, kMimeNoAddress, ""}};
    for (const At& a : at) {
        std::vector<uint8_t> block(64);
        DataDescriptor out = MemoryOutput(&block);
        ASSERT_EQ(GetAddressAt(&out, &in, a.n), a.rc) << a.n;
        if (a.rc == kMimeOk) {
            EXPECT_EQ(std::string(block.begin(), block.begin() + out.length), a.address);
            // Starting from a copy of the input, the call sets offset and length instead of
            // copying text. For index 1 that is offset 6 and length 15 within the list.
            DataDescriptor pointed = in;
            ASSERT_EQ(GetAddressAt(&pointed, &in, a.n), kMimeOk);
            EXPECT_EQ(list.substr(pointed.offset, pointed.length), a.address);
        }
    }
    std::vector<uint8_t> small(3);
    DataDescriptor out = MemoryOutput(&small);
    EXPECT_EQ(GetAddressAt(&out, &in, 0), kMimeOutputFull);
}

// One walk lists what CountAddresses counts and GetAddressAt cuts out, address by address.
TEST(AddressListTest, ListsInOnePassWhatTheIndexedCallsFind) {
    const std::string lists[] = {
        "a@b.c", "a@b.c,", "\"Doe, John\" <j@d.e>, x@y.z", "j@d.e (Doe, John), x@y.z",
        "\"a\\\", b\" <c@d>", "a@b.c, \"B, b\" <b@c.d>,,d@e", " \t ", "x, ", ",",
    };
    for (const std::string& list : lists) {
        SCOPED_TRACE(list);
        const std::string stored = "##" + list;  // the value stands at an offset
        DataDescriptor in = MemoryInput(stored);
        // The two bytes in front belong to the buffer but not to the value, so a reader that
        // started at the buffer's beginning would take "##" into the first address.
        in.offset = 2;
        in.length = static_cast<uint32_t>(list.size());
        uint32_t expected = 0;
        ASSERT_EQ(CountAddresses(&expected, &in), kMimeOk);
        // Eight slots are more than these lists need, so no entry is cut off and every one can be
        // compared.
        std::vector<DataDescriptor> listed(8);
        uint32_t count = 99;
        ASSERT_EQ(ListAddresses(listed.data(), 8, &count, &in), kMimeOk);
        ASSERT_EQ(count, expected);
        for (uint32_t i = 0; i < count; ++i) {
            DataDescriptor pointed = in;
            const int32_t rc = GetAddressAt(&pointed, &in, i);
            // GetAddressAt fails on an empty address, but the list still gives it a slot, marked
            // kDataNone. That keeps the indexes of both calls in step.
            if (rc == kMimeFailed) {
                EXPECT_EQ(listed[i].kind, kDataNone);  // an empty address
                continue;
            }
            ASSERT_EQ(rc, kMimeOk);
            EXPECT_EQ(listed[i].offset, pointed.offset);
            EXPECT_EQ(listed[i].length, pointed.length);
            EXPECT_EQ(listed[i].kind, kDataMemory);
        }
    }
    // A list shorter than the addresses takes what fits and counts them all.
    const std::string three = "a@b, c@d, e@f";
    DataDescriptor in = MemoryInput(three);
    DataDescriptor one[1] = {};
    uint32_t count = 0;
    ASSERT_EQ(ListAddresses(one, 1, &count, &in), kMimeOk);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(three.substr(one[0].offset, one[0].length), "a@b");
    // With a capacity of 0 the array may be null, and the call does nothing but count.
    EXPECT_EQ(ListAddresses(nullptr, 0, &count, &in), kMimeOk);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ListAddresses(one, 1, nullptr, &in), kMimeNoResultPointer);
    EXPECT_EQ(ListAddresses(one, 1, &count, nullptr), kMimeNoInput);
}

// The two codes are separate because an address can have an addr-spec and no name. A comment is
// left out of the name, so "Ann (the boss) <" gives "Ann " with its space, while "Bob <" gives
// "Bob". Control and non-ASCII bytes are dropped from the addr-spec. 256 characters are the
// longest accepted; 257 fail. The literal with \xFF is split so that the following b isn't read as
// part of the escape.
TEST(AddressPartsTest, AddrSpecAndDisplayName) {
    struct Case {
        std::string address;
        int32_t specRc;
        std::string addrSpec;
        int32_t nameRc;
        std::string name;
    } cases[] = {
        {"\"Jo <x>\" <jo@example.com>", kMimeOk, "jo@example.com", kMimeOk, "Jo <x>"},
        {"  plain@example.com \r\n", kMimeOk, "plain@example.com", kMimeNoDisplayName, ""},
        {"  <only@example.com>", kMimeOk, "only@example.com", kMimeNoDisplayName, ""},
        {"=?UTF-8?B?SsO2cmc=?= <j@x.y>", kMimeOk, "j@x.y", kMimeOk, "J\xC3\xB6rg"},
        {"Ann (the boss) <ann@x.y>", kMimeOk, "ann@x.y", kMimeOk, "Ann "},
        {"Bob <b\x01o\xFF"
         "b@x.y>",
         kMimeOk, "bob@x.y", kMimeOk, "Bob"},
        {"<>", kMimeOk, "", kMimeNoDisplayName, ""},
        {std::string(257, 'a'), kMimeFailed, "", kMimeNoDisplayName, ""},
        {std::string(256, 'a'), kMimeOk, std::string(256, 'a'), kMimeNoDisplayName, ""},
    };
    for (const Case& c : cases) {
        DataDescriptor in = MemoryInput(c.address);
        // Room for the longest addr-spec and its NUL, so no case fails for lack of space.
        std::vector<uint8_t> block(512);
        DataDescriptor out = MemoryOutput(&block);
        ASSERT_EQ(GetAddrSpec(&out, &in), c.specRc) << c.address;
        if (c.specRc == kMimeOk) {
            EXPECT_EQ(std::string(block.begin(), block.begin() + out.length), c.addrSpec);
            // A NUL follows the addr-spec and isn't counted in the length.
            EXPECT_EQ(block[out.length], 0);
        }
        // Built anew because the first call has left the addr-spec's length in it.
        out = MemoryOutput(&block);
        ASSERT_EQ(GetDisplayName(&out, &in), c.nameRc) << c.address;
        if (c.nameRc == kMimeOk) {
            EXPECT_EQ(Utf8Of(block, out.length), c.name);
        }
    }
    std::string address = "<abc@d>";
    DataDescriptor in = MemoryInput(address);
    // "abc@d" fills the five bytes and leaves none for the NUL. The code differs from the one
    // GetAddressAt gives for a full output.
    std::vector<uint8_t> block(5);
    DataDescriptor out = MemoryOutput(&block);
    EXPECT_EQ(GetAddrSpec(&out, &in), kMimeOutputShort);
}

TEST(AddressPartsTest, ReadsAFileRegion) {
    std::string path = test::DevicePath("to.txt");
    std::string list = "A <a@x.y>, =?utf-8?q?B=C3=A9?= <b@x.y>";
    test::WriteHostFile(path, "To: " + list + "\r\n");
    // Offset 4 skips "To: " and the length stops before the line end, so the region is exactly the
    // header's value.
    DataDescriptor value = test::FileInput(path, 4, static_cast<uint32_t>(list.size()));
    uint32_t count = 0;
    ASSERT_EQ(CountAddresses(&count, &value), kMimeOk);
    EXPECT_EQ(count, 2u);
    // The copy still refers to the file. Once narrowed to the second address, it serves directly
    // as input for the two calls below.
    DataDescriptor second = value;
    ASSERT_EQ(GetAddressAt(&second, &value, 1), kMimeOk);
    std::vector<uint8_t> block(64);
    DataDescriptor out = MemoryOutput(&block);
    ASSERT_EQ(GetDisplayName(&out, &second), kMimeOk);
    EXPECT_EQ(Utf8Of(block, out.length), "B\xC3\xA9");
    out = MemoryOutput(&block);
    ASSERT_EQ(GetAddrSpec(&out, &second), kMimeOk);
    EXPECT_EQ(std::string(block.begin(), block.begin() + out.length), "b@x.y");
}

TEST(AddressCheckTest, ChecksAddressesLocalPartsAndDomains) {
    struct Case {
        std::string text;
        uint32_t mode;
        int32_t rc;
    } cases[] = {
        {"user@example.com", kCheckAddress, kMimeOk},
        {"no-at-sign", kCheckAddress, kMimeOk},
        {"@example.com", kCheckAddress, kMimeFailed},
        {"user@", kCheckAddress, kMimeFailed},
        {"user@.example.com", kCheckAddress, kMimeFailed},
        {"user@[192.168.0.1]", kCheckAddress, kMimeOk},
        {"user@[192.168.0.x]", kCheckAddress, kMimeFailed},
        {"user@[1.2.3.4", kCheckAddress, kMimeFailed},
        {"a@b@c", kCheckAddress, kMimeFailed},
        {"us er@ex_ample.com", kCheckAddress, kMimeFailed},
        {"with space", kCheckLocalPart, kMimeOk},
        {"local@part", kCheckLocalPart, kMimeFailed},
        {"example.com", kCheckDomain, kMimeOk},
        {".example.com", kCheckDomain, kMimeFailed},
        {"exa_mple.com", kCheckDomain, kMimeFailed},
        {"x", 3, kMimeFailed},
        {"", kCheckAddress, kMimeFailed},
        {"caf\xC3\xA9@x.y", kCheckAddress, kMimeFailed},
        {std::string(384, 'a'), kCheckAddress, kMimeOk},
        {std::string(385, 'a'), kCheckAddress, kMimeFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckMailAddress(c.text.c_str(), c.mode), c.rc) << c.text << " mode " << c.mode;
}

TEST(AddressCheckTest, QuoteAwareSearches) {
    // The comma at 2 and the one at 6 are inside the quotes, since the escaped quote at 4 doesn't
    // close them. The stretch ends at 7, so the first match is at 9.
    const char* text = "\"a,\\\"b,\" , c";
    const char* comma = FindCharOutsideQuotes(text, '"', ',');
    ASSERT_NE(comma, nullptr);
    EXPECT_EQ(comma - text, 9);
    EXPECT_EQ(FindCharOutsideQuotes("", '"', ','), nullptr);
    // A quote that isn't closed reaches to the end of the text, so the comma after it doesn't
    // count.
    EXPECT_EQ(FindCharOutsideQuotes("\"unclosed, x", '"', ','), nullptr);
    // Searching from the end passes over the quoted bracket at 5 and stops at the one at 2.
    const char* last = FindCharOutsideQuotesBackward("<a> \">\"", '"', '>');
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, '>');
    EXPECT_EQ(last - "<a> \">\"", 2);
}

}  // namespace
}  // namespace mime
