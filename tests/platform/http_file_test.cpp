// OruHttpFile and the hx HTTP calls against a loopback server: redirects,
// limits, statuses, time-outs, routes and aborts from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/hx/hx.h"
#include "platform/oru/oru.h"
#include "platform/testing/hx_seam.h"
#include "tests/support/loopback_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives each test its own loopback server, along with default time-outs and a minimal directory.
// Tests script paths on the server first and then fetch them.
class HttpFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.IsRunning());
        // Set again for every test, because the time-out test shortens these values. The second
        // number limits a pause between pieces and the third the whole transfer, as that test
        // shows.
        qeltest::SetHttpTimeouts(2000, 2000, 5000);
        ASSERT_TRUE(qeltest::WriteHxDirectory("domain\tx.example\n"));
    }

    // Reads the whole body; the status of the read that ended it.
    static int32_t ReadAll(OruFile* file, std::string* body) {
        // The buffer is smaller than most scripted bodies, so those need several reads. A read
        // that succeeds with 0 bytes marks the end. On an error the bytes already appended stay in
        // body, which lets callers check how much got through.
        char buffer[1000];
        for (;;) {
            uint32_t got = 0;
            const int32_t rc = file->Read(buffer, sizeof(buffer), &got);
            if (rc != kOruOk || got == 0) {
                return rc;
            }
            body->append(buffer, got);
        }
    }

    // Opens and reads in one step, so a failure may come from either and the caller sees one
    // status. Tests pass a limit of 0 for bodies of any size, such as one of 300003 bytes.
    int32_t Fetch(const std::string& path, uint32_t limit, std::string* body) {
        OruSharedRef<OruHttpFile> file;
        const int32_t rc = OruHttpFile::Open(&file, server_.Url(path).c_str(), limit);
        if (rc != kOruOk) {
            return rc;
        }
        return ReadAll(file.Get(), body);
    }

    qeltest::LoopbackHttpServer server_;
};

TEST_F(HttpFile, ReadsBodiesAndFollowsAtMostThreeRedirects) {
    qeltest::HttpScript body;
    // The tail "end" differs from the filler, so a body that lost its last piece could not compare
    // equal.
    body.body = std::string(300000, 'z') + "end";
    body.pieceSize = 7000;
    server_.Serve("/body", body);
    // Builds a chain in which /r1 leads to /body and each later path to the one before. Fetching
    // /r3 therefore takes three redirects and /r4 takes four.
    for (int i = 1; i <= 4; ++i) {
        qeltest::HttpScript hop;
        hop.status = 302;
        hop.location = i == 1 ? "/body" : "/r" + std::to_string(i - 1);
        // Each hop has a body of its own, which must not turn up in the result of a followed
        // redirect.
        hop.body = "moved";
        server_.Serve("/r" + std::to_string(i), hop);
    }
    std::string got;
    ASSERT_EQ(Fetch("/body", 0, &got), kOruOk);
    EXPECT_EQ(got, body.body);
    got.clear();
    ASSERT_EQ(Fetch("/r3", 0, &got), kOruOk);
    EXPECT_EQ(got, body.body);
    got.clear();
    // The fourth redirect is not followed, so its 302 is reported as a status error and no body is
    // delivered.
    EXPECT_EQ(Fetch("/r4", 0, &got), kOruErrorHttpStatus);
    EXPECT_TRUE(got.empty());

    qeltest::HttpScript elsewhere;
    elsewhere.status = 302;
    // A redirect may not leave HTTP for a local file. The exact status is left open; what counts
    // is that the fetch fails and delivers nothing.
    elsewhere.location = "file:///etc/passwd";
    server_.Serve("/file", elsewhere);
    got.clear();
    EXPECT_NE(Fetch("/file", 0, &got), kOruOk);
    EXPECT_TRUE(got.empty());
}

TEST_F(HttpFile, RefusesOtherSchemesStatusesAndBodiesOverTheLimit) {
    // These fail in Open itself, before any read, and leave the reference empty. Besides foreign
    // schemes the list has an address without a host and one with a blank in the host.
    const char* refused[] = {"file:///etc/passwd", "ftp://127.0.0.1/x", "ur0:data/x",
                             "http://", "http://exa mple/", "gopher://h/"};
    for (const char* url : refused) {
        OruSharedRef<OruHttpFile> file;
        EXPECT_EQ(OruHttpFile::Open(&file, url, 0), kOruErrorInvalidArgument) << url;
        EXPECT_FALSE(file);
    }
    qeltest::HttpScript fail;
    fail.status = 500;
    fail.body = "<html>oops</html>";
    server_.Serve("/500", fail);
    std::string got;
    EXPECT_EQ(Fetch("/500", 0, &got), kOruErrorHttpStatus);
    EXPECT_TRUE(got.empty());

    qeltest::HttpScript big;
    // One byte over the limit of 1000. The same body passes with 1001, so the limit is inclusive.
    big.body = std::string(1001, 'b');
    server_.Serve("/big", big);
    got.clear();
    EXPECT_EQ(Fetch("/big", 1000, &got), kOruErrorTooLarge);  // announced length
    got.clear();
    EXPECT_EQ(Fetch("/big", 1001, &got), kOruOk);
    // With -1 the server announces no length, so the excess shows up only while reading. Some
    // bytes may have been handed out by then, but not more than the limit.
    big.contentLength = -1;
    big.pieceSize = 100;
    server_.Serve("/big", big);
    got.clear();
    EXPECT_EQ(Fetch("/big", 1000, &got), kOruErrorTooLarge);  // no length: counted
    EXPECT_LE(got.size(), 1000u);
}

TEST_F(HttpFile, IdleAndTotalTimeOutsEndAStalledTransfer) {
    qeltest::HttpScript slow;
    slow.body = "abcdef";
    slow.pieceSize = 1;
    // Each pause of 400 ms is longer than the idle limit of 150 ms set below, while the total of
    // 5000 ms is far away, so the idle limit is what ends this transfer.
    slow.pauseMs = 400;
    server_.Serve("/slow", slow);
    qeltest::SetHttpTimeouts(1000, 150, 5000);
    std::string got;
    const auto start = Clock::now();
    EXPECT_EQ(Fetch("/slow", 0, &got), kOruErrorTimeout);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    qeltest::HttpScript endless;
    endless.endless = "more";
    endless.contentLength = -1;
    // Pieces arrive every 5 ms, well inside the idle limit of 1000 ms, so the total of 300 ms has
    // to end it. The size limit of 8388608 bytes is large enough not to be reached first.
    endless.pauseMs = 5;
    server_.Serve("/endless", endless);
    qeltest::SetHttpTimeouts(1000, 1000, 300);
    got.clear();
    EXPECT_EQ(Fetch("/endless", 0x800000, &got), kOruErrorTimeout);
}

TEST_F(HttpFile, AbortFromAnotherThreadEndsABlockedReadWithin50Ms) {
    qeltest::HttpScript stall;
    stall.body = "x";
    // The response head is held back for 3 seconds, so the read is still waiting when the abort
    // comes after 200 ms, before the time-out of 2000 ms.
    stall.headDelayMs = 3000;
    server_.Serve("/stall", stall);
    OruSharedRef<OruHttpFile> file;
    ASSERT_EQ(OruHttpFile::Open(&file, server_.Url("/stall").c_str(), 0), kOruOk);
    Clock::time_point abortedAt;
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Taken just before the abort, so the measured time includes the call itself. The main
        // thread reads it after the join, which makes the access free of a race.
        abortedAt = Clock::now();
        file->Abort();
    });
    char buffer[16];
    uint32_t got = 0;
    EXPECT_EQ(file->Read(buffer, sizeof(buffer), &got), kOruErrorAborted);
    const auto ended = Clock::now();
    aborter.join();
    EXPECT_LT(ended - abortedAt, std::chrono::milliseconds(50));
    EXPECT_FALSE(file->IsBusy());
    // The abort is permanent for this file: a later read fails at once instead of starting again.
    EXPECT_EQ(file->Read(buffer, sizeof(buffer), &got), kOruErrorAborted);

    // An abort before the first read is kept.
    ASSERT_EQ(OruHttpFile::Open(&file, server_.Url("/stall").c_str(), 0), kOruOk);
    file->Abort();
    const auto start = Clock::now();
    EXPECT_EQ(file->Read(buffer, sizeof(buffer), &got), kOruErrorAborted);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(HttpFile, OpenSharedTellsAddressesFromDevicePaths) {
    qeltest::HttpScript page;
    page.body = "remote";
    server_.Serve("/p", page);
    OruSharedRef<OruFile> file;
    ASSERT_EQ(OruFile::OpenShared(&file, server_.Url("/p").c_str(), 0), kOruOk);
    std::string got;
    EXPECT_EQ(ReadAll(file.Get(), &got), kOruOk);
    EXPECT_EQ(got, "remote");

    OruSharedRef<OruLocalFile> local;
    ASSERT_EQ(OruLocalFile::Open(&local, "ur0:local.txt", 0x603), kOruOk);
    uint32_t done = 0;
    ASSERT_EQ(local->Write("here", 4, &done), kOruOk);
    // The writer is released before the same path is opened for reading.
    local.Reset();
    ASSERT_EQ(OruFile::OpenShared(&file, "ur0:local.txt", 0), kOruOk);
    got.clear();
    EXPECT_EQ(ReadAll(file.Get(), &got), kOruOk);
    EXPECT_EQ(got, "here");
    // A malformed address never falls back to a device path.
    EXPECT_EQ(OruFile::OpenShared(&file, "http:ur0:local.txt", 0), kOruErrorInvalidArgument);
    // A well-formed device path that does not exist reports not found, unlike the malformed
    // address above.
    EXPECT_EQ(OruFile::OpenShared(&file, "ur0:data/missing", 0), kOruErrorNotFound);
}

TEST_F(HttpFile, HxRequestsFollowTheDirectorysRoutesAndKeepTheHost) {
    // Sends titles.example:80 to the port of the loopback server, so the address in the request
    // can keep a host name and port that the test does not serve itself.
    const std::string route = "connect\ttitles.example:80\t127.0.0.1:" +
                              std::to_string(server_.Port()) + "\n";
    ASSERT_TRUE(qeltest::WriteHxDirectory("domain\tx.example\nself\tA\nuser\tA\t1\n" + route));
    qeltest::HttpScript doc;
    doc.body = "<doc/>";
    doc.contentLength = -1;
    server_.Serve("/t/doc.xml", doc);
    qeltest::HttpScript missing;
    missing.status = 404;
    server_.Serve("/t/none.xml", missing);

    HxId own;
    ASSERT_EQ(HxManager_GetHxId(&own), 0);
    // The calls build on each other: the context gives an object, the object a transaction and the
    // transaction a request. The object is released as soon as the transaction exists, and the
    // rest is torn down in reverse order at the end.
    const int32_t context = HxUtility_CreateTitleContext(nullptr, &own, 0, 0);
    HxTitleContextObject* object = nullptr;
    ASSERT_EQ(HxUtility_GetTitleContextObject(context, &object), 0);
    const int32_t transaction = HxUtility_CreateTransaction(object, 0, &own, 0);
    ASSERT_EQ(HxUtility_ReleaseTitleContextObject(object), 0);
    HxRequest* request = nullptr;
    ASSERT_EQ(HxUtility_GetRequest(transaction, &request), 0);

    const char* url = "http://titles.example/t/doc.xml";
    ASSERT_EQ(HxUtility_CreateHttpConnection(1, request, url, "http", 80), 0);
    ASSERT_EQ(HxUtility_CreateHttpRequest(1, request, 0, url, 0, 0), 0);
    ASSERT_EQ(HxUtility_SendHttpRequest(request, nullptr, 0), 0);
    // The route changes where the connection goes, but the server still sees the host from the
    // address and not 127.0.0.1.
    EXPECT_EQ(server_.LastHost(), "titles.example");
    // Preset to 99 so that the 0 expected below must have been written by the call.
    uint64_t length = 99;
    ASSERT_EQ(HxUtility_GetHttpContentLength(request, 10, 0, &length), 0);
    EXPECT_EQ(length, 0u);  // unknown
    char buffer[64];
    uint32_t got = 0;
    ASSERT_EQ(HxUtility_ReadHttpData(request, buffer, sizeof(buffer), &got), 0);
    EXPECT_EQ(std::string(buffer, got), "<doc/>");
    EXPECT_EQ(HxUtility_EndHttpRequest(request), 0);

    const char* none = "http://titles.example/t/none.xml";
    // The same request object is used for a second exchange, after the first has been ended.
    ASSERT_EQ(HxUtility_CreateHttpConnection(1, request, none, "http", 80), 0);
    ASSERT_EQ(HxUtility_CreateHttpRequest(1, request, 0, none, 0, 0), 0);
    // A 404 makes the send fail, and ending the request reports the same status again.
    EXPECT_EQ(HxUtility_SendHttpRequest(request, nullptr, 0), kHxHttpErrorStatus);
    EXPECT_EQ(HxUtility_EndHttpRequest(request), kHxHttpErrorStatus);

    ASSERT_EQ(HxUtility_ReleaseRequest(request), 0);
    EXPECT_EQ(HxUtility_DeleteTransaction(transaction), 0);
    EXPECT_EQ(HxUtility_DeleteTitleContext(context, 0), 0);
}

TEST_F(HttpFile, AbortingATransactionEndsItsLookUpDelayWithin50Ms) {
    // The user Slow has a look-up delay of 5000 ms, so a call that returns shortly after the abort
    // at 100 ms cannot have waited it out.
    ASSERT_TRUE(qeltest::WriteHxDirectory("self\tA\nuser\tA\t1\nuser\tSlow\t2\tdelay=5000\n"));
    HxId own;
    ASSERT_EQ(HxManager_GetHxId(&own), 0);
    const int32_t context = HxUtility_CreateTitleContext(nullptr, &own, 0, 0);
    HxTitleContextObject* object = nullptr;
    ASSERT_EQ(HxUtility_GetTitleContextObject(context, &object), 0);
    const int32_t transaction = HxUtility_CreateTransaction(object, 0, &own, 0);
    ASSERT_EQ(HxUtility_ReleaseTitleContextObject(object), 0);
    Clock::time_point abortedAt;
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        abortedAt = Clock::now();
        // The other thread needs just the transaction's number, not a pointer to an object.
        EXPECT_EQ(HxUtility_AbortTransaction(transaction), 0);
    });
    HxOnlineId record{};
    std::strcpy(record.data, "Slow");
    HxId out;
    EXPECT_EQ(HxUtility_GetHxIdByOnlineId(transaction, &record, &out, 0), kHxErrorAborted);
    // Taken before the join, so that waiting for the thread does not count towards the 50 ms.
    const auto ended = Clock::now();
    aborter.join();
    EXPECT_LT(ended - abortedAt, std::chrono::milliseconds(50));
    // An aborted transaction still has to be deleted, and before its context, as in the normal
    // case.
    EXPECT_EQ(HxUtility_DeleteTransaction(transaction), 0);
    EXPECT_EQ(HxUtility_DeleteTitleContext(context, 0), 0);
}

}  // namespace
