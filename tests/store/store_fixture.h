// A fresh account store under $QEL_ROOT for each test: the mail storage
// behind "mail0:" and the work directory "ur0:mail/".
#pragma once

#include "store/cache_connection.h"
#include "store/cache_database.h"

#include "tests/store/cache_query_builder.h"

#include "platform/testing/appmgr_seam.h"
#include "platform/testing/hx_seam.h"
#include "tools/mailstore/mail_store_writer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace store {

class StoreFixture : public testing::Test {
  protected:
    // ASSERT_NE returns from SetUp on failure, so a null QEL_ROOT is not turned into a string. The
    // results of mkdir are ignored: tests of one process share the root, so from the second test
    // on the folders already exist.
    void SetUp() override {
        const char* root = std::getenv("QEL_ROOT");
        ASSERT_NE(root, nullptr);
        root_ = root;
        mailDir_ = root_ + "/mail0";
        ::mkdir(mailDir_.c_str(), 0755);
        ::mkdir((root_ + "/ur0").c_str(), 0755);
        ::mkdir((root_ + "/ur0/mail").c_str(), 0755);
        ResetDamagedStateForTesting();
        SetBusyBounds(20000, 30000);
        qeltest::SetHxManagerState(1);
        qeltest::SetMailMountPoint("mail0:");
        qeltest::SetMountResult(0);
    }

    // Runs even after a fatal failure in the test body. The handle is closed before the store is
    // shut down, and a test that closes it itself must set handle_ to null, or it would be closed
    // twice.
    void TearDown() override {
        if (handle_ != nullptr) {
            CloseCacheDatabase(handle_);
            handle_ = nullptr;
        }
        TermCacheDatabase();
        ResetDamagedStateForTesting();
    }

    // recv serves as all three ticks and as the seed, so two messages with the same recv differ
    // just in uid, subject, preview and flags. The uid inside the subject and preview lets a test
    // tell which message a row came from.
    static mailstore::MessageFields Message(const std::string& uid, uint64_t recv,
                                            uint32_t flags = 0) {
        mailstore::MessageFields m;
        m.uid = uid;
        m.recvTick = recv;
        m.dateTick = recv;
        m.sendTick = recv;
        m.flags = flags;
        m.from = "friend01";
        m.members = {"friend01", "user00"};
        m.subject = "Subject " + uid;
        m.preview = "Preview " + uid;
        m.titleId = "QELT10000";
        m.titleName = "Star Runner";
        m.contentId = "QC0001";
        m.communicationId = "QELX00001_00";
        m.account = "user00";
        m.seed = recv;
        return m;
    }

    // A failed ASSERT ends this function but not the calling test, which goes on; the same holds
    // for Sql() and Open().
    void Build(const std::vector<mailstore::MessageFields>& messages) {
        mailstore::MailStoreWriter writer;
        ASSERT_TRUE(writer.Create(mailDir_)) << writer.error();
        ASSERT_TRUE(writer.Add(messages)) << writer.error();
    }

    // Runs SQL on the store's database with a writing connection of its own.
    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((mailDir_ + "/messages.db").c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "") << " in " << sql;
        // sqlite3_exec allocates the error text, so it is freed after the check has printed it; on
        // success it is null, which sqlite3_free accepts.
        sqlite3_free(message);
        sqlite3_close(db);
    }

    void Open() {
        ASSERT_EQ(InitCacheDatabase("ur0:mail/"), 1);
        CacheStatus status = 0;
        // Kept in the fixture so that TearDown() closes it.
        handle_ = OpenCacheDatabase(kAccountKindMail, &status);
        ASSERT_EQ(status, CACHE_OK);
        ASSERT_NE(handle_, nullptr);
    }

    // The data rows of the handle's CSV answer.
    List<List<Text>> Rows() const;
    // One column of the rows form.
    List<Text> Cells(uint32_t column) const;

    std::string root_;
    std::string mailDir_;
    CacheHandle handle_ = nullptr;
};

}  // namespace store
