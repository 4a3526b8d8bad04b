// The request library's client against an in-process service built on
// rolk_server: waits in slices, fetches, limits, drops, disconnects.
#include "platform/rolk/rolk.h"
#include "platform/rolk/rolk_server.h"
#include "platform/testing/rolk_seam.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Method 1: answers its request back after the number of milliseconds in the
// request's first word. Method 2: never answers.
constexpr uint32_t kEcho = 1;
// A call to this method stays open, which lets the tests look at a call that only a drop or an
// abort can end.
constexpr uint32_t kNever = 2;

class EchoService : public rolk::ServerHandler {
  public:
    // The return value reaches the client as its connect status: 0 accepts, anything else refuses.
    // The pid in the hello must equal the one the server reports for the peer, otherwise the
    // answer is -5.
    int32_t OnHello(uint64_t, const rolk::Hello& hello, pid_t peerPid) override {
        lastAccount = hello.account;
        lastPid = hello.pid;
        return static_cast<pid_t>(hello.pid) == peerPid ? refusal.load() : -5;
    }
    void OnCall(uint64_t connection, const rolk::Frame& call) override {
        if (call.method == kNever) {
            return;
        }
        // A request shorter than one word has no delay to read, so it is answered at once; tests
        // that send no input rely on this.
        uint32_t delayMs = call.payload.size() >= 4 ? rolk::LoadWord(call.payload.data()) : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // The result is the method plus 100, so 101 for kEcho. The payload goes back unchanged,
        // which lets a test recognise a call by its delay.
        server->Answer(connection, call, static_cast<int32_t>(call.method) + 100,
                       call.payload.data(), call.payload.size());
    }
    void OnClosed(uint64_t) override {}

    rolk::Server* server = nullptr;
    // Atomic because a test changes it while the server is already running.
    std::atomic<int32_t> refusal{0};
    std::string lastAccount;
    uint32_t lastPid = 0;
};

// Builds the parameter block for a client. The copy stops one byte short of the name field, so the
// zero already there ends even a name that is too long.
std::vector<uint8_t> Block(const char* name, uint32_t maxCalls, uint32_t notifications) {
    std::vector<uint8_t> block(kRolkParamBlockSize, 0);
    std::strncpy(reinterpret_cast<char*>(block.data()), name, kRolkServiceNameSize - 1);
    rolk::StoreWord(block.data() + 24, 0xF00);
    rolk::StoreWord(block.data() + 28, 0xF00);
    rolk::StoreWord(block.data() + kRolkParamMaxCalls, maxCalls);
    rolk::StoreWord(block.data() + kRolkParamNotifications, notifications);
    return block;
}

std::vector<uint8_t> Word(uint32_t value) {
    std::vector<uint8_t> bytes(4);
    rolk::StoreWord(bytes.data(), value);
    return bytes;
}

class RolkClientTest : public ::testing::Test {
  protected:
    // The reset comes first, as scripted answers and call counts would otherwise carry over from
    // the test before. QEL_ROOT must be set, since getenv's result goes straight into a string.
    // The handler gets its server pointer before Start, because it answers through it.
    void SetUp() override {
        qeltest::ResetRolk();
        std::string run = std::string(std::getenv("QEL_ROOT")) + "/run";
        ::mkdir(run.c_str(), 0755);
        service.server = &server;
        std::string error;
        ASSERT_TRUE(server.Listen(run + "/TestService", &error)) << error;
        ASSERT_TRUE(server.Start(&service));
    }
    // Aborts first, since a test may leave calls open and Destroy refuses a client that is still
    // connected. The abort's result is not checked because some clients never connected. The
    // server stops last.
    void TearDown() override {
        for (RolkClient* c : clients) {
            c->AbortAndDisconnect();
            EXPECT_EQ(c->Destroy(), kRolkOk);
        }
        server.Stop();
    }

    // The client gets work memory of the size the library asks for, aligned to 64 bytes. The
    // fixture owns that memory and frees it only after TearDown has destroyed the clients.
    RolkClient* NewClient(uint32_t maxCalls = 5, uint32_t notifications = 0,
                          const char* name = "TestService") {
        std::vector<uint8_t> block = Block(name, maxCalls, notifications);
        memory.emplace_back(new (std::align_val_t(64)) uint8_t[Rolk_GetClientWorkSize(block.data())]);
        RolkClient* client = nullptr;
        EXPECT_EQ(Rolk_CreateClient(&client, block.data(), 0, memory.back().get()), kRolkOk);
        clients.push_back(client);
        return client;
    }
    RolkClient* Connected(uint32_t maxCalls = 5, uint32_t notifications = 0) {
        RolkClient* client = NewClient(maxCalls, notifications);
        // Starts at -1 so that a Connect which never writes the status fails the check.
        int32_t status = -1;
        EXPECT_EQ(client->Connect(0, 0, &status), kRolkOk);
        EXPECT_EQ(status, 0);
        return client;
    }
    // Starts a call whose only input is the delay. The bit is the one a later Wait has to ask for,
    // and the default 1 matches most of the waits below.
    static uint32_t Start(RolkClient* client, uint32_t method, uint32_t delayMs, uint32_t bit = 1) {
        std::vector<uint8_t> input = Word(delayMs);
        uint32_t id = 0;
        RolkCallOptions options{0, bit};
        EXPECT_EQ(client->StartCall(method, input.data(), 4, &id, &options), kRolkOk);
        return id;
    }

    struct Deleter {
        // Memory from an aligned new[] has to be released with the same alignment; the default
        // deleter would not do that.
        void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(64)); }
    };
    // Declared before server, so it is destroyed after it and the handler outlives the server that
    // calls it.
    EchoService service;
    rolk::Server server;
    std::vector<std::unique_ptr<uint8_t[], Deleter>> memory;
    std::vector<RolkClient*> clients;
};

TEST_F(RolkClientTest, ConnectSendsTheHelloAndRefusalsAnswerNotConnected) {
    RolkClient* client = Connected();
    EXPECT_EQ(service.lastAccount, "mail0");
    EXPECT_EQ(service.lastPid, static_cast<uint32_t>(getpid()));
    int32_t status = 0;
    EXPECT_EQ(client->Connect(0, 0, &status), kRolkErrorInUse);

    // The service's own code arrives in status, while Connect returns the general "not connected".
    service.refusal = -7;
    RolkClient* refused = NewClient();
    EXPECT_EQ(refused->Connect(0, 0, &status), kRolkErrorNotConnected);
    EXPECT_EQ(status, -7);

    RolkClient* nobody = NewClient(5, 0, "NoSuchService");
    // A service that does not exist must be reported at once and not after some waiting time.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(nobody->Connect(0, 0, &status), kRolkErrorNotConnected);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    uint32_t id = 0;
    RolkCallOptions options{0, 1};
    EXPECT_EQ(nobody->StartCall(kEcho, nullptr, 0, &id, &options), kRolkErrorNotConnected);
    // Waiting without a connection is refused as well, instead of running into its timeout.
    uint32_t bits = 0, timeout = 1000;
    EXPECT_EQ(nobody->Wait(0, 1, 5, &bits, &timeout), kRolkErrorNotConnected);

    // The seam keeps the block a client was created with, found by service name, even though this
    // client never connected.
    std::array<uint8_t, 184> block{};
    ASSERT_TRUE(qeltest::LastRolkBlock("NoSuchService", &block));
    EXPECT_EQ(rolk::LoadWord(block.data() + kRolkParamMaxCalls), 5u);
}

TEST_F(RolkClientTest, ASlowAnswerWaitedInSlicesTimesOutOnceThenArrives) {
    RolkClient* client = Connected();
    uint32_t id = Start(client, kEcho, 250);
    int32_t result = 0;
    uint8_t answer[8] = {};
    uint32_t length = 0;
    // Fetching too early answers busy and does not end the call: the same id is fetched
    // successfully further down.
    EXPECT_EQ(client->FetchResult(id, &result, answer, &length, sizeof answer), kRolkErrorBusy);
    std::vector<int32_t> waits;
    uint32_t bits = 0;
    for (int slice = 0; slice < 4; ++slice) {
        // Set anew for each slice, because Wait writes the remaining time back and leaves 0 after
        // a timeout. The unit is microseconds, so a slice is 200 ms: the answer due at 250 ms
        // misses the first and falls into the second.
        uint32_t timeout = 200000;
        int32_t rc = client->Wait(0, 1, 5, &bits, &timeout);
        waits.push_back(rc);
        if (rc == kRolkOk) {
            break;
        }
        EXPECT_EQ(timeout, 0u);
    }
    EXPECT_EQ(waits, (std::vector<int32_t>{kRolkErrorWaitTimeout, kRolkOk}));
    EXPECT_EQ(bits, 1u);
    // The output has room for 2 of the 4 echoed bytes. The delay 250 fits in the lowest byte,
    // which comes first, so answer[0] still shows it.
    ASSERT_EQ(client->FetchResult(id, &result, answer, &length, 2), kRolkOk);
    EXPECT_EQ(result, 101);
    EXPECT_EQ(length, 2u);  // cut to the output size
    EXPECT_EQ(answer[0], 250);
    // The call has ended; its id is no longer known.
    EXPECT_EQ(client->FetchResult(id, &result, answer, &length, 8), kRolkErrorInvalidArgument);
}

TEST_F(RolkClientTest, FiveCallsAnsweredOutOfOrderAreFetchedByIdAndASixthIsRefused) {
    RolkClient* client = Connected();
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < 5; ++k) {
        // Delays of 200, 160, 120, 80 and 40 ms: the call started last asks for the shortest one.
        ids.push_back(Start(client, kEcho, 200 - 40 * k));
    }
    for (size_t a = 0; a < ids.size(); ++a) {
        EXPECT_NE(ids[a], 0u);
        for (size_t b = a + 1; b < ids.size(); ++b) {
            EXPECT_NE(ids[a], ids[b]);
        }
    }
    uint32_t sixth = 0;
    RolkCallOptions options{0, 1};
    // The client was created for five calls, and an unfetched call keeps its place, so the sixth
    // is refused until one is fetched.
    EXPECT_EQ(client->StartCall(kEcho, nullptr, 0, &sixth, &options), kRolkErrorBusy);
    EXPECT_EQ(client->Disconnect(), kRolkErrorInUse);
    // Fetched in start order, whichever answered first.
    for (size_t k = 0; k < ids.size(); ++k) {
        int32_t result = 0;
        uint8_t answer[4] = {};
        uint32_t length = 0;
        int32_t rc = kRolkErrorBusy;
        // All five calls share one bit, so a wait may end for another call or time out; its result
        // is ignored and the fetch decides. Fifty tries of 100 ms put the limit at about five
        // seconds.
        for (int tries = 0; tries < 50 && rc == kRolkErrorBusy; ++tries) {
            uint32_t bits = 0, timeout = 100000;
            (void)client->Wait(0, 1, 5, &bits, &timeout);
            rc = client->FetchResult(ids[k], &result, answer, &length, sizeof answer);
        }
        ASSERT_EQ(rc, kRolkOk) << k;
        // The echoed delay differs for each call, so it proves that the answer belongs to this id.
        EXPECT_EQ(rolk::LoadWord(answer), 200 - 40 * k);
    }
    EXPECT_EQ(client->Disconnect(), kRolkOk);
}

TEST_F(RolkClientTest, BitsBelongToTheThreadThatStartedTheCall) {
    RolkClient* client = Connected();
    uint32_t slow = Start(client, kEcho, 300);
    std::atomic<uint32_t> fastId{0};
    std::thread other([&]() { fastId = Start(client, kEcho, 10); });
    // After join the call has been started, but its answer is still about 10 ms away and so falls
    // into the wait below.
    other.join();
    // The other thread's answer comes first but does not end this wait.
    uint32_t bits = 0, timeout = 150000;
    // Both calls use bit 1. The wait of 150 ms lies between the two delays, 10 and 300 ms, so it
    // would succeed here if the other thread's answer counted.
    EXPECT_EQ(client->Wait(0, 1, 5, &bits, &timeout), kRolkErrorWaitTimeout);
    timeout = 2000000;
    EXPECT_EQ(client->Wait(0, 1, 5, &bits, &timeout), kRolkOk);
    int32_t result = 0;
    uint32_t length = 0;
    EXPECT_EQ(client->FetchResult(slow, &result, nullptr, &length, 0), kRolkOk);
    // Only the bits are tied to a thread; the result can be fetched from this one by its id.
    EXPECT_EQ(client->FetchResult(fastId, &result, nullptr, &length, 0), kRolkOk);
}

TEST_F(RolkClientTest, TheBitRisesAgainWhileAnotherAnsweredCallSharesIt) {
    RolkClient* client = Connected();
    uint32_t first = Start(client, kEcho, 0, 4);
    uint32_t second = Start(client, kEcho, 0, 4);
    // Lets both answers arrive before the first wait, so that they share one raised bit.
    std::this_thread::sleep_for(100ms);
    uint32_t bits = 0, timeout = 1000000;
    ASSERT_EQ(client->Wait(0, 4, 5, &bits, &timeout), kRolkOk);
    timeout = 1000;
    // The first wait has used up the bit, so a second one times out although two answers are still
    // unfetched.
    EXPECT_EQ(client->Wait(0, 4, 5, &bits, &timeout), kRolkErrorWaitTimeout);
    int32_t result = 0;
    uint32_t length = 0;
    ASSERT_EQ(client->FetchResult(first, &result, nullptr, &length, 0), kRolkOk);
    timeout = 1000;
    // Fetching the first answer raised the bit again for the second. Without that, a caller who
    // fetches one answer per wait would miss the other.
    EXPECT_EQ(client->Wait(0, 4, 5, &bits, &timeout), kRolkOk);
    EXPECT_EQ(client->FetchResult(second, &result, nullptr, &length, 0), kRolkOk);
}

TEST_F(RolkClientTest, ADroppedServiceAnswersPeerGoneOnWaitFetchAndStart) {
    RolkClient* client = Connected();
    // This call is never answered, so only the drop can end the wait before its five seconds are
    // over.
    uint32_t id = Start(client, kNever, 0);
    std::thread drop([&]() {
        std::this_thread::sleep_for(100ms);
        server.DropAll();
    });
    uint32_t bits = 0, timeout = 5000000;
    EXPECT_EQ(client->Wait(0, 1, 5, &bits, &timeout), kRolkErrorPeerGone);
    drop.join();
    int32_t result = 0;
    uint32_t length = 0;
    EXPECT_EQ(client->FetchResult(id, &result, nullptr, &length, 0), kRolkErrorPeerGone);
    uint32_t again = 0;
    RolkCallOptions options{0, 1};
    EXPECT_EQ(client->StartCall(kEcho, nullptr, 0, &again, &options), kRolkErrorPeerGone);
    // A lost peer does not count as disconnected: the client has to call Disconnect before it can
    // be destroyed or connected again.
    EXPECT_EQ(client->Destroy(), kRolkErrorInUse);
    EXPECT_EQ(client->Disconnect(), kRolkOk);
    // The service listens again: the same client connects anew.
    ASSERT_TRUE(server.Resume());
    int32_t status = 0;
    EXPECT_EQ(client->Connect(0, 0, &status), kRolkOk);
}

TEST_F(RolkClientTest, DisconnectWaitsForCallsButAbortWakesTheWaiter) {
    RolkClient* client = Connected();
    (void)Start(client, kNever, 0);
    EXPECT_EQ(client->Disconnect(), kRolkErrorInUse);
    std::atomic<int32_t> waited{1};
    std::thread waiter([&]() {
        uint32_t bits = 0, timeout = 10000000;
        waited = client->Wait(0, 1, 5, &bits, &timeout);
    });
    // Gives the waiter time to get inside Wait, so that the abort has someone to wake.
    std::this_thread::sleep_for(100ms);
    // Destroy refuses while connected and while the waiter is inside.
    EXPECT_EQ(client->Destroy(), kRolkErrorInUse);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client->AbortAndDisconnect(), kRolkOk);
    waiter.join();
    // The waiter asked for ten seconds, so returning within one shows that the abort woke it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(waited.load(), kRolkErrorNotConnected);
    // Disconnecting again after an abort is accepted, even though the open call was never
    // answered.
    EXPECT_EQ(client->Disconnect(), kRolkOk);
}

TEST_F(RolkClientTest, NotificationsQueueUpToSixteenAndReceiveTimesOut) {
    // The second argument goes into the block's notifications word: one client takes
    // notifications, the other does not, though the server notifies both.
    RolkClient* client = Connected(5, 1);
    RolkClient* deaf = Connected(5, 0);
    std::vector<uint64_t> connections = server.Connections();
    ASSERT_EQ(connections.size(), 2u);
    for (uint32_t k = 0; k < 20; ++k) {
        std::vector<uint8_t> note = Word(k);
        for (uint64_t c : connections) {
            ASSERT_TRUE(server.Notify(c, note.data(), note.size()));
        }
    }
    // All twenty must have arrived before the first is read, as reading early would make room and
    // fewer would be dropped.
    std::this_thread::sleep_for(100ms);
    std::vector<uint32_t> got;
    for (;;) {
        uint8_t buffer[256];
        uint32_t length = 0, timeout = 20000;
        // Reads until the queue is empty, when the 20 ms timeout ends the loop. Of the notes 0 to
        // 19 the queue keeps sixteen, so 4 to 19 are left.
        int32_t rc = client->ReceiveNotification(0, buffer, &length, sizeof buffer, &timeout);
        if (rc != kRolkOk) {
            EXPECT_EQ(rc, kRolkErrorNoNotification);
            break;
        }
        ASSERT_EQ(length, 4u);
        got.push_back(rolk::LoadWord(buffer));
    }
    // The oldest four went to make room.
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got.front(), 4u);
    EXPECT_EQ(got.back(), 19u);
    uint8_t buffer[256];
    uint32_t length = 0, timeout = 1000;
    EXPECT_EQ(deaf->ReceiveNotification(0, buffer, &length, sizeof buffer, &timeout),
              kRolkErrorNoNotification);
}

TEST_F(RolkClientTest, TheSeamScriptsAnswersAndCounts) {
    RolkClient* client = Connected();
    // The next two starts get the scripted error and the third goes through to the service. The
    // count includes the scripted ones, hence 3.
    qeltest::ScriptRolk(kRolkOpStartCall, 2, kRolkErrorPeerGone);
    uint32_t id = 0;
    RolkCallOptions options{0, 1};
    EXPECT_EQ(client->StartCall(kEcho, nullptr, 0, &id, &options), kRolkErrorPeerGone);
    EXPECT_EQ(client->StartCall(kEcho, nullptr, 0, &id, &options), kRolkErrorPeerGone);
    EXPECT_EQ(client->StartCall(kEcho, nullptr, 0, &id, &options), kRolkOk);
    EXPECT_EQ(qeltest::RolkCallCount(kRolkOpStartCall), 3u);
    EXPECT_EQ(qeltest::RolkCallCount(kRolkOpConnect), 1u);
}

TEST_F(RolkClientTest, BadArgumentsAreRefused) {
    std::vector<uint8_t> block = Block("TestService", 5, 0);
    alignas(64) static uint8_t work[4096];
    RolkClient* client = nullptr;
    EXPECT_EQ(Rolk_CreateClient(nullptr, block.data(), 0, work), kRolkErrorInvalidArgument);
    EXPECT_EQ(Rolk_CreateClient(&client, block.data(), 1, work), kRolkErrorInvalidArgument);
    std::vector<uint8_t> unnamed(kRolkParamBlockSize, 0);
    EXPECT_EQ(Rolk_CreateClient(&client, unnamed.data(), 0, work), kRolkErrorInvalidArgument);
    // Filled with 'x' throughout, so the name field has no NUL, while the block before it has an
    // empty name.
    std::vector<uint8_t> unterminated(kRolkParamBlockSize, 'x');
    EXPECT_EQ(Rolk_CreateClient(&client, unterminated.data(), 0, work), kRolkErrorInvalidArgument);
    EXPECT_EQ(Rolk_GetClientWorkSize(nullptr), 0u);

    RolkClient* connected = Connected();
    uint32_t id = 0;
    // Without a bit no wait could ever report the call, so it is refused at the start.
    RolkCallOptions noBit{0, 0};
    EXPECT_EQ(connected->StartCall(kEcho, nullptr, 0, &id, &noBit), kRolkErrorInvalidArgument);
    RolkCallOptions options{0, 1};
    // One byte more than the 0xF00 that Block writes into the parameters.
    std::vector<uint8_t> tooLong(0xF01);
    EXPECT_EQ(connected->StartCall(kEcho, tooLong.data(), 0xF01, &id, &options),
              kRolkErrorInvalidArgument);
    uint32_t bits = 0;
    // A wait for no bits at all could never be satisfied.
    EXPECT_EQ(connected->Wait(0, 0, 5, &bits, nullptr), kRolkErrorInvalidArgument);
}

}  // namespace
