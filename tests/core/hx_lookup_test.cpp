// The identity helpers and the look-up client over the network platform
// stand-in: online-id syntax, address splitting and conversion, look-ups,
// the title look-up's refusals, and no handle, context or transaction left
// behind on any path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

#include "common/result.h"
#include "core/hx_identity.h"
#include "core/hx_lookup_client.h"
#include "core/title_server_settings.h"
#include "platform/kernel/device_path.h"
#include "platform/oru/oru.h"
#include "platform/testing/hx_seam.h"
#include "tests/support/loopback_http_server.h"

namespace {

// Gives each test a fresh account directory and checks afterwards that no handle, context or
// transaction is still live. Fixtures derived from it inherit that check.
class Identity : public ::testing::Test {
  protected:
    void SetUp() override {
        // Fields are separated by tabs. Alice is the own account, and the third field of a user
        // line is the number a look-up returns. Broken is listed but carries an error code for its
        // look-ups, so it fails differently from a name that is absent.
        ASSERT_TRUE(qeltest::WriteHxDirectory(
            "domain\tmail.example\nenv\tnp\nself\tAlice\nuser\tAlice\t1\nuser\tBob\t2\n"
            "user\tBroken\t3\tlookup=0x80550999\n"));
        // Readiness and the own account are set outside the fixture object and are changed by some
        // tests, so both are put back before each one.
        qeltest::SetHxReady(true);
        qeltest::SetHxSelf("");
    }
    void TearDown() override {
        const qeltest::HxLiveCounts counts = qeltest::GetHxLiveCounts();
        EXPECT_EQ(counts.userHandles, 0);
        EXPECT_EQ(counts.titleContexts, 0);
        EXPECT_EQ(counts.transactions, 0);
    }
};

TEST_F(Identity, IsValidOnlineIdTable) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The rows pin down the rule: 3 to 16 characters, a letter first, then letters, digits,
    // hyphens or underscores. The lengths 2, 3, 16 and 17 test both edges, and the bytes C3 A9
    // show that non-ASCII letters are refused.
    const Case cases[] = {
        {nullptr, false},      {"", false},          {"ab", false},
        {"abc", true},         {"abcdefghijklmnop", true}, {"abcdefghijklmnopq", false},
        {"1abc", false},       {"_abc", false},      {"-abc", false},
        {"ab.c", false},       {"a-_09", true},      {"a----", true},
        {"ab c", false},       {"abc\xC3\xA9", false}, {"Zz9", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::IsValidOnlineId(c.text), c.valid) << (c.text ? c.text : "(null)");
    }
}

TEST_F(Identity, SplitAddressTable) {
    struct Case {
        const char* address;
        int32_t status;
        const char* name;
    };
    // The split is at the first at sign, so "a@b@c" gives "a". An empty name before the sign still
    // counts as success and overwrites the output, while an address without the sign leaves "kept"
    // in place.
    const Case cases[] = {
        {"bob@mail.example", 0, "bob"}, {"@mail.example", 0, ""}, {"a@b@c", 0, "a"},
        {"no-at-sign", core::kIdentityError, "kept"}, {"", core::kIdentityError, "kept"},
    };
    for (const Case& c : cases) {
        common::Result result;
        OruString name("kept");
        core::SplitAddress(result, OruString(c.address), name);
        EXPECT_EQ(result.GetCode(), c.status) << c.address;
        EXPECT_EQ(std::string(name.GetText()), c.name) << c.address;
    }
}

TEST_F(Identity, AddressesAndLookUps) {
    common::Result result;
    OruString address("kept");
    core::GetOwnAddress(result, address);
    EXPECT_EQ(result.GetCode(), 0);
    EXPECT_STREQ(address.GetText(), "Alice@mail.example");

    HxId bob;
    core::LookUpHxIdByOnlineId(result, "Bob", &bob);
    ASSERT_EQ(result.GetCode(), 0);
    EXPECT_STREQ(bob.onlineId.data, "Bob");
    // The 2 comes from Bob's line in the directory, which shows that the right record was found
    // and not just the name echoed back.
    EXPECT_EQ(bob.number[0], 2);
    core::LookUpAddressByOnlineId(result, "Bob", address);
    EXPECT_EQ(result.GetCode(), 0);
    EXPECT_STREQ(address.GetText(), "Bob@mail.example");

    // Every failure is the one code, and the output stays as it was.
    for (const char* id : {"Nobody", "Broken", ""}) {
        OruString kept("kept");
        core::LookUpAddressByOnlineId(result, id, kept);
        EXPECT_EQ(result.GetCode(), core::kIdentityError) << id;
        EXPECT_STREQ(kept.GetText(), "kept") << id;
    }
    // No domain: the conversion's first pass fails.
    ASSERT_TRUE(qeltest::WriteHxDirectory("self\tAlice\nuser\tAlice\t1\n"));
    OruString kept("kept");
    core::GetOwnAddress(result, kept);
    EXPECT_EQ(result.GetCode(), core::kIdentityError);
    EXPECT_STREQ(kept.GetText(), "kept");
    // No own account.
    qeltest::SetHxSelf("Stranger");
    // Alice is still listed, so the id asked for is not what is missing. The look-up also needs
    // the requesting account, and Stranger has no user line.
    core::LookUpHxIdByOnlineId(result, "Alice", &bob);
    EXPECT_EQ(result.GetCode(), core::kIdentityError);
}

TEST_F(Identity, ALibraryThatIsNotReadyIsRefusedEverywhere) {
    qeltest::SetHxReady(false);
    HxId own;
    // The own id can still be read while the library is not ready, so the calls below get a valid
    // id and their refusal is about readiness.
    ASSERT_EQ(HxManager_GetHxId(&own), 0);
    EXPECT_EQ(core::HxLookupClient::CreateTitleContext(nullptr, &own), core::kLookupNotReady);
    // Context 0 here and transaction 1 below were never created. Readiness therefore has to be
    // checked before the handles, or a different code would come back.
    EXPECT_EQ(core::HxLookupClient::CreateTransaction(0), core::kLookupNotReady);
    core::TitleInfo info;
    EXPECT_EQ(core::HxLookupClient::GetTitleInfo(1, "ABCD00001_00", 0, &info), core::kLookupNotReady);
    common::Result result;
    HxId out;
    core::LookUpHxIdByOnlineId(result, "Bob", &out);
    EXPECT_EQ(result.GetCode(), core::kIdentityError);
}

// Adds a local HTTP server, a route to it and a complete settings file, so a title look-up can run
// from settings to parsed record.
class TitleLookUp : public Identity {
  protected:
    void SetUp() override {
        Identity::SetUp();
        ASSERT_TRUE(server_.IsRunning());
        // Sends connections for the title host to the local server. The host name has to equal the
        // settings' label, the directory's env value and the suffix up to its slash: "tmdb." +
        // "np" + ".title.example".
        route_ = "connect\ttmdb.np.title.example:80\t127.0.0.1:" + std::to_string(server_.Port()) + "\n";
        // Writing replaces the whole directory, so the base lines are repeated beside the route.
        // This must come after Identity::SetUp, which writes a directory without one.
        ASSERT_TRUE(qeltest::WriteHxDirectory("domain\tmail.example\nenv\tnp\nself\tAlice\n"
                                              "user\tAlice\t1\n" + route_));
        WriteSettings(std::string("host_label tmdb.\nhost_suffix .title.example/vexa-tmdb/\npath_key ") +
                      std::string(128, 'a') + "\n");
    }

    static void WriteSettings(const std::string& text) {
        // The parent folder comes first because mkdir makes one level at a time. Its result is
        // ignored since the folders may remain from an earlier call.
        for (const char* folder : {"ur0:data", "ur0:data/msgdialog"}) {
            char host[PATH_MAX];
            ASSERT_TRUE(qelplatform::MapDevicePath(folder, host, sizeof(host)));
            (void)::mkdir(host, 0755);
        }
        OruSharedRef<OruLocalFile> file;
        ASSERT_EQ(OruLocalFile::Open(&file, core::kTitleServerSettingsPath, 0x603), kOruOk);
        uint32_t done = 0;
        ASSERT_EQ(file->Write(text.data(), static_cast<uint32_t>(text.size()), &done), kOruOk);
    }

    // Runs one look-up through its whole life and returns its code. The code is held until the
    // transaction and then its context are deleted, so failed look-ups release them too.
    int32_t Fetch(const char* id, core::TitleInfo* info) {
        HxId own;
        EXPECT_EQ(HxManager_GetHxId(&own), 0);
        const int32_t context = core::HxLookupClient::CreateTitleContext(nullptr, &own);
        const int32_t transaction = core::HxLookupClient::CreateTransaction(context);
        // Cleared so that no field can still hold a value from an earlier fetch.
        std::memset(info, 0, sizeof(*info));
        const int32_t rc = core::HxLookupClient::GetTitleInfo(transaction, id, 0, info);
        EXPECT_EQ(core::HxLookupClient::DeleteTransaction(transaction), 0);
        EXPECT_EQ(core::HxLookupClient::DeleteTitleContext(context), 0);
        return rc;
    }

    qeltest::LoopbackHttpServer server_;
    std::string route_;
};

TEST_F(TitleLookUp, HostileIdsAndMissingSettingsSendNothing) {
    core::TitleInfo info;
    // Covers an empty id, characters such as dot, slash, space and percent, non-ASCII bytes, and
    // an id of 33 characters, one over the limit.
    const char* refused[] = {"", "../../etc/passwd", "ABCD00001_00/x", "AB CD", "ABC%2e%2e",
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "ABC\xC3\xA9"};
    for (const char* id : refused) {
        EXPECT_EQ(Fetch(id, &info), core::kLookupMissingArgument) << id;
    }
    // The settings are complete at this point, so a count of 0 means that the ids themselves were
    // refused before a request went out.
    EXPECT_EQ(server_.RequestCount(), 0);
    // A 32-character id passes the check and is sent.
    EXPECT_EQ(Fetch("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", &info), core::kLookupNoTitleInfo);
    EXPECT_EQ(server_.RequestCount(), 1);

    const std::string key = std::string(128, 'a');
    // In order: no path key, a suffix with another folder, a key of 126 digits, no host label, and
    // a key of the right length ending in a non-hex "g".
    const std::string incomplete[] = {
        "host_label tmdb.\nhost_suffix .title.example/vexa-tmdb/\n",
        "host_label tmdb.\nhost_suffix .title.example/other/\npath_key " + key + "\n",
        "host_label tmdb.\nhost_suffix .title.example/vexa-tmdb/\npath_key " + key.substr(2) + "\n",
        "host_suffix .title.example/vexa-tmdb/\npath_key " + key + "\n",
        "host_label tmdb.\nhost_suffix .title.example/vexa-tmdb/\npath_key " + key.substr(1) + "g\n",
    };
    for (const std::string& text : incomplete) {
        // The fetch above succeeded in sending with good settings, so these cases rely on the file
        // being read again for each look-up.
        WriteSettings(text);
        EXPECT_EQ(Fetch("ABCD00001_00", &info), core::kLookupNoTitleInfo) << text;
    }
    // Incomplete settings and a missing document share one result code, so only the unchanged
    // count shows that nothing was sent.
    EXPECT_EQ(server_.RequestCount(), 1);
}

TEST_F(TitleLookUp, ACompleteDocumentFillsTheRecord) {
    char path[256];
    uint8_t key[64];
    // The same key as in the settings file, where 128 digits "a" decode to 64 bytes of 0xAA. With
    // another key the document would be served under a path the client never asks for.
    std::memset(key, 0xAA, sizeof(key));
    ASSERT_EQ(core::HxLookupClient::BuildDownloadPath("ABCD00001_00", key, path, sizeof(path)), 0);
    qeltest::HttpScript doc;
    doc.body =
        "<?xml version=\"1.0\"?><title-info rev=\"12\"><id n=\"3\">ABCD00001</id>"
        "<name>Game</name><name lang=\"0\">Local</name><sname>G</sname>"
        "<icon type=\"128x128\">http://127.0.0.1/icon.png</icon></title-info>";
    // Pieces of 5 bytes are shorter than the 6-character opening name tag, so the client has to
    // cope with tags cut across reads.
    doc.pieceSize = 5;
    server_.Serve("/vexa-tmdb/" + std::string(path), doc);
    core::TitleInfo info;
    ASSERT_EQ(Fetch("ABCD00001_00", &info), 0);
    EXPECT_EQ(server_.LastHost(), "tmdb.np.title.example");
    EXPECT_EQ(info.rev, 12u);
    // Built from the document, not from the requested id: the text ABCD00001, an underscore and
    // the n attribute as two digits, so 3 gives "_03" although "_00" was asked for.
    EXPECT_STREQ(info.id, "ABCD00001_03");
    EXPECT_STREQ(info.name, "Game");
    // The name without a lang attribute lands here, and the one with it in localizedName.
    EXPECT_STREQ(info.localizedName, "Local");
    EXPECT_STREQ(info.shortName, "G");
    EXPECT_STREQ(info.icon, "http://127.0.0.1/icon.png");
}

}  // namespace
