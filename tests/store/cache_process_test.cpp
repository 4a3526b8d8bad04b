// The cache store against a second process: a database locked by another
// connection, and a damaged database seen by the next process.
#include "store/cache_database.h"

#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace store {
namespace {

using Clock = std::chrono::steady_clock;

// A child process with its stdout on a pipe.
class Child {
  public:
    // Runs args[0] as a path, without a search through PATH. If the pipe can't be made, both
    // members stay -1 and the object does nothing: ReadLine then gives an empty line and Wait
    // returns 0.
    explicit Child(std::vector<std::string> args) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            // The pointers refer to the strings in args, which stay alive until execv replaces the
            // process; execv needs the closing null. If it returns at all it has failed, and _exit
            // ends the child without running the test program's exit handlers.
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent's copy of the write end is closed by now, so a read sees end of file once the
        // child exits instead of waiting on.
        out_ = fds[0];
    }
    // Ends a child that is still running, such as a holder with a long lock, and reaps it so that
    // no zombie remains.
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            Wait();
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }
    // Reads one line within timeoutMs.
    std::string ReadLine(int timeoutMs) {
        std::string line;
        auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            // Worked out anew for each byte, so the limit covers the whole line. It is held at 0
            // or above because poll takes a negative timeout as no limit.
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (::poll(&p, 1, left > 0 ? left : 0) <= 0) {
                break;
            }
            // Reads single bytes so that nothing after the newline is taken from the pipe and lost
            // to a later call.
            char c;
            if (::read(out_, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        // Reached on timeout, end of file or error; the caller gets whatever part of the line had
        // arrived.
        return line;
    }
    // Blocks until the child exits. Clearing pid_ keeps the destructor from signalling a process
    // id that was already reaped and may have been reused.
    int Wait() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
            pid_ = -1;
        }
        return status;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class CacheProcessTest : public StoreFixture {};

TEST_F(CacheProcessTest, LockHeldBrieflyDelaysTheSelect) {
    Build({Message("1", 100), Message("2", 200)});
    Open();
    Child holder({STORE_PROBE_PATH, "lock", mailDir_ + "/messages.db", "2000"});
    // The select may start only after this line, or it could run before the lock is taken and
    // prove nothing.
    ASSERT_EQ(holder.ReadLine(10000), "locked");
    CacheQuery query = Query({"UID"});
    Order(query, 0, "RecvDate", 0);
    auto start = Clock::now();
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The bound is half the hold time, as part of the 2000 ms passes between the child's "locked"
    // line and the start of the clock.
    EXPECT_GE(waited, 1000) << "the select ran while the lock was held";
    EXPECT_EQ(Rows(), (List<List<Text>>{{"1"}, {"2"}}));
    holder.Wait();
}

TEST_F(CacheProcessTest, LockHeldPastTheBoundFailsTheSelect) {
    Build({Message("1", 100)});
    SetBusyBounds(300, 1500);
    Open();
    // The lock is held for 20000 ms, far past the upper limit of 6000 checked below, so a select
    // that returns in time gave up waiting and did not get the lock.
    Child holder({STORE_PROBE_PATH, "lock", mailDir_ + "/messages.db", "20000"});
    ASSERT_EQ(holder.ReadLine(10000), "locked");
    CacheQuery query = Query({"UID"});
    auto start = Clock::now();
    EXPECT_EQ(CacheSelect(handle_, &query), CACHE_ERROR_QUERY_FAILED);
    auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(waited, 1000);
    EXPECT_LT(waited, 6000);
    EXPECT_EQ(IsCacheDatabaseDamaged(), 0) << "a busy database is not damaged";
    CacheMessageRequest request = SourceRequest("1", 1);
    EXPECT_EQ(CacheGetMessageSource(handle_, &request), CACHE_ERROR_QUERY_FAILED);
}

TEST_F(CacheProcessTest, GarbageDatabaseMarksDamageForTheNextProcess) {
    std::ofstream(mailDir_ + "/messages.db", std::ios::binary) << std::string(4096, '\x5a');
    // Init succeeds on the garbage file; the damage comes to light only when the database is
    // opened.
    ASSERT_EQ(InitCacheDatabase("ur0:mail/"), 1);
    CacheStatus status = 0;
    EXPECT_EQ(OpenCacheDatabase(kAccountKindMail, &status), nullptr);
    EXPECT_EQ(status, CACHE_ERROR_DAMAGED);
    EXPECT_EQ(IsCacheDatabaseDamaged(), 1);
    struct stat st {};
    EXPECT_EQ(::stat((root_ + "/ur0/mail/messages.db.error").c_str(), &st), 0);
    CacheQuery query = Query({"UID"});
    EXPECT_EQ(CacheSelect(handle_, &query), CACHE_ERROR_DAMAGED);

    // The marker outlives the process: a good database does not lift it.
    ::unlink((mailDir_ + "/messages.db").c_str());
    Build({Message("1", 100)});
    Child next({STORE_PROBE_PATH, "open"});
    // The probe's answer for a marked store. With the same good database and no marker it prints
    // "1 0", as the next test shows.
    EXPECT_EQ(next.ReadLine(30000), "-1 1");
}

TEST_F(CacheProcessTest, GoodDatabaseOpensInTheNextProcess) {
    Build({Message("1", 100)});
    Child next({STORE_PROBE_PATH, "open"});
    EXPECT_EQ(next.ReadLine(30000), "1 0");
}

}  // namespace
}  // namespace store
