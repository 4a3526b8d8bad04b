/*
 * Checks tracing from single filters up to sinks that are swapped while threads print. The first
 * tests call the filters, the name cutting and the entry points directly, without starting the
 * trace globals. The fixture then starts those globals, freezes the clock and prepares a folder,
 * so that each line can be predicted down to the thread id. Its tests hand sinks to
 * TraceSetupWith, which takes them over, send records through TracePrint and compare the resulting
 * files or the count of console calls.
 */
#include "core/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/oru/oru.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/clock_seam.h"

// The console sink's framework hook, counted: the test program's definition
// takes the place of the framework library's no-op.
std::atomic<int> gConsoleCalls{0};
// It must stand outside the namespaces, since it replaces the library's function by having the
// same name. It receives no arguments, so tests can count the console calls but cannot see their
// text.
void Oru_UnknownD41FD265() {
    ++gConsoleCalls;
}

namespace core {
namespace {

// An empty list makes a category filter that lets everything through, which the sinks below use as
// their default.
common::Vector<OruString> Categories(std::initializer_list<const char*> names) {
    common::Vector<OruString> out;
    for (const char* n : names) {
        out.PushBack(OruString(n));
    }
    return out;
}

// A filter judges one kind of record and passes the others, as the rows on other kinds show.
// Categories match as whole strings: against the entry "mail", both "mailer" and "mai" fail. The
// message pattern may stand anywhere in the text.
TEST(TraceFilterTest, Check) {
    // Maximum levels are given as text. "3" admits level 3 and stops 4, while "0" means no limit.
    const TgoLevelNumberFilter level3(kTraceKindCall, "3");
    const TgoLevelNumberFilter levelAny(kTraceKindCall, "0");
    const TgoPatternListFilter mail(kTraceKindLine, Categories({"mail", "gui"}));
    const TgoPatternListFilter noList(kTraceKindLine, Categories({}));
    const TgoLevelPatternFilter pattern(kTraceKindCall, OruString("needle"));
    const TgoLevelPatternFilter noPattern(kTraceKindCall, OruString());
    struct Case {
        const char* what;
        const TgoTraceFilter* filter;
        int32_t kind;
        const char* category;
        int32_t level;
        const char* message;
        bool pass;
    };
    const Case cases[] = {
        {"level at the maximum", &level3, 1, "", 3, "", true},
        {"level above the maximum", &level3, 1, "", 4, "", false},
        {"level filter ignores other kinds", &level3, 0, "", 99, "", true},
        {"maximum 0 passes every level", &levelAny, 1, "", 1000, "", true},
        {"category in the list", &mail, 0, "gui", 0, "", true},
        {"category that extends an entry", &mail, 0, "mailer", 0, "", false},
        {"category that is a prefix of an entry", &mail, 0, "mai", 0, "", false},
        {"empty category passes", &mail, 0, "", 0, "", true},
        {"null category passes", &mail, 0, nullptr, 0, "", true},
        {"list filter ignores other kinds", &mail, 1, "other", 0, "", true},
        {"empty list passes", &noList, 0, "any", 0, "", true},
        {"pattern inside the message", &pattern, 1, "", 0, "a needle here", true},
        {"pattern at the end", &pattern, 1, "", 0, "needle", true},
        {"only a prefix of the pattern", &pattern, 1, "", 0, "a need", false},
        {"message shorter than the pattern", &pattern, 1, "", 0, "nee", false},
        {"pattern filter ignores other kinds", &pattern, 0, "", 0, "", true},
        {"empty pattern passes", &noPattern, 1, "", 0, "anything", true},
    };
    for (const Case& c : cases) {
        // The row's description is printed on failure, since all rows share this one check.
        EXPECT_EQ(c.filter->Check(c.kind, c.category, c.level, c.message), c.pass) << c.what;
    }
}

// Each input goes through both functions. The file name starts after the last backslash if there
// is one, so "C:\src\dir/file.cpp" keeps "dir/file.cpp"; otherwise it starts after the last slash.
// The function name starts after the last colon, which is why the same path yields
// "\src\dir/file.cpp" there.
TEST(TraceFilterTest, NamesAreCut) {
    struct Case {
        const char* in;
        const char* file;
        const char* function;
    };
    const Case cases[] = {
        {"C:\\src\\dir/file.cpp", "dir/file.cpp", "\\src\\dir/file.cpp"},
        {"core/src/trace.cpp", "trace.cpp", "core/src/trace.cpp"},
        {"trace.cpp", "trace.cpp", "trace.cpp"},
        {"TgoClass::Method", "TgoClass::Method", "Method"},
        {"ns::TgoClass::Method", "ns::TgoClass::Method", "Method"},
        {"Plain", "Plain", "Plain"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(TgoTraceSink::FileNameOf(c.in), c.file) << c.in;
        EXPECT_STREQ(TgoTraceSink::FunctionNameOf(c.in), c.function) << c.in;
    }
}

// Before module start has built the reload lock every entry does nothing, and
// the sinks handed to TraceSetupWith are deleted, neither leaked nor used.
TEST(TraceBeforeStartTest, EntriesDoNothingAndHandedSinksAreDeleted) {
    // The counters live in the test and are reached by pointer, because the sinks are already
    // deleted when the counts are read.
    struct CountingSink : TgoTraceSink {
        CountingSink(int* deleted, int* writes) : deleted_(deleted), writes_(writes) {}
        ~CountingSink() override { ++*deleted_; }
        void Write(const TgoTraceRecord&) override { ++*writes_; }
        int* deleted_;
        int* writes_;
    };
    int deleted = 0;
    int writes = 0;
    TgoTraceSink* sinks[] = {new CountingSink(&deleted, &writes),
                             new CountingSink(&deleted, &writes)};
    TraceSetupWith(sinks, 2);
    EXPECT_EQ(deleted, 2);
    // From here on no sink exists. The remaining calls only have to return without crashing and
    // without reaching the deleted sinks.
    TraceSetup();
    TracePrint(0, "", 0, "F", "f.cpp", 1, "dropped");
    TraceReload();
    TraceTeardown();
    EXPECT_EQ(writes, 0);
}

// Each test builds the trace globals, as module start does, and tears them
// down again; the clock stands at 10:11:12 local time.
class TraceTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(StartTraceGlobals(), 0);
        qeltest::ResetClock();
        qeltest::SetTimeZoneOffset(9 * 60);
        // The frozen time is 01:11:12 UTC, and the offset of nine hours set above makes it
        // 10:11:12 local time.
        qeltest::FreezeClock(qeltest::TickOf(2024, 6, 1, 1, 11, 12));
        const char* root = std::getenv("QEL_ROOT");
        // This must come before the path is built, because a path cannot be made from a null
        // pointer.
        ASSERT_NE(root, nullptr);
        // The device prefix in a sink's path becomes a folder here: "ur0:trace/dialog.log" is the
        // file ur0/trace/dialog.log below the root.
        folder_ = std::filesystem::path(root) / "ur0" / "trace";
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // The exit handlers tear down the trace globals, so the next test can start them afresh.
        Oru_RunExitHandlers();
        qeltest::ResetClock();
    }

    // Binary mode keeps line ends as they were written. A file that does not exist reads as an
    // empty string, just like an empty one.
    std::string Read(const char* name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void Write(const char* name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // sink opens the same file.
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    bool Exists(const char* name) const { return std::filesystem::exists(folder_ / name); }

    // The caller must pass the new sink on to TraceSetupWith, which takes ownership. The limit for
    // kind 1 comes before the one for kind 0, and the pattern applies to kind 1 only. The defaults
    // let every record through.
    static TgoFileTraceSink* OpenFileSink(const char* path, const char* mode = "w",
                                          std::initializer_list<const char*> categories = {},
                                          const char* level1 = "0", const char* level0 = "0",
                                          const char* pattern = "") {
        return new TgoFileTraceSink("FILE", Categories(categories), level1, level0,
                                    OruString(pattern), OruString(path), mode);
    }

    // Gives the id of the calling thread, so it matches only lines printed from the same thread.
    std::string ThreadHex() const {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(LibKernel_GetThreadId()));
        return hex;
    }

    std::filesystem::path folder_;
};

TEST_F(TraceTest, FileSinkLines) {
    Write("dialog.log", "old content\n");
    TgoTraceSink* sinks[] = {
        new TgoConsoleTraceSink("CON", Categories({}), "0", "0", OruString()),
        OpenFileSink("ur0:trace/dialog.log"),
    };
    TraceSetupWith(sinks, 2);
    EXPECT_EQ(Read("dialog.log"), "") << "mode w starts the file empty";

    TracePrint(1, "gui", 2, "core::TgoDialogController::Open", "C:\\work\\core/controller.cpp", 42,
               "mode %d", 3);
    TracePrint(0, "mail", 1, "Run", "mailer/job.cpp", 7, "%s", "line");
    TracePrint(2, "any", 1, "Run", "job.cpp", 8, "never shown");
    // Null names and a null format are accepted: the file, function and message come out empty,
    // leaving "(0): () " after the time and thread.
    TracePrint(1, nullptr, 0, nullptr, nullptr, 0, nullptr);
    const std::string tid = ThreadHex();
    // Kind 1 puts time, thread and place before the message and ends without a newline. Kind 0
    // puts the message first and ends the line. That is why "line" follows "mode 3" directly and
    // the null record starts a new line. Kind 2 leaves no trace.
    EXPECT_EQ(Read("dialog.log"), "10:11:12 " + tid + " core/controller.cpp(42): Open() mode 3" +
                                      "line 10:11:12 " + tid + " Run job.cpp\n" + "10:11:12 " +
                                      tid + " (0): () ");

    // Appended to, never truncated, while the sink lives.
    TracePrint(0, "", 0, "F", "f.cpp", 1, "again");
    EXPECT_NE(Read("dialog.log").find("again 10:11:12"), std::string::npos);

    TraceTeardown();
    const std::string before = Read("dialog.log");
    TracePrint(0, "", 0, "F", "f.cpp", 1, "dropped");
    EXPECT_EQ(Read("dialog.log"), before) << "a print after tear-down is dropped";
}

// Only the message is cut. Of 600 characters 511 remain, and the time, thread, function and file
// still follow in full.
TEST_F(TraceTest, MessagesAreCutTo511Characters) {
    TgoTraceSink* sinks[] = {OpenFileSink("ur0:trace/long.log")};
    TraceSetupWith(sinks, 1);
    const std::string text(600, 'm');
    TracePrint(0, "", 0, "F", "f.cpp", 1, "%s", text.c_str());
    const std::string line = Read("long.log");
    EXPECT_EQ(line, std::string(511, 'm') + " 10:11:12 " + ThreadHex() + " F f.cpp\n");
}

TEST_F(TraceTest, SinkFiltersAndModes) {
    Write("kept.log", "kept\n");
    TgoTraceSink* sinks[] = {
        OpenFileSink("ur0:trace/kept.log", "a", {"mail"}, "3", "2", "keep"),
    };
    TraceSetupWith(sinks, 1);
    TracePrint(1, "mail", 3, "F", "f.cpp", 1, "keep 1");    // passes
    TracePrint(1, "mail", 4, "F", "f.cpp", 1, "keep 2");    // level above 3
    TracePrint(1, "mailer", 1, "F", "f.cpp", 1, "keep 3");  // category not in the list
    TracePrint(1, "mail", 1, "F", "f.cpp", 1, "kee 4");     // pattern missing
    TracePrint(0, "mail", 2, "F", "f.cpp", 1, "line 5");    // passes: no pattern for kind 0
    TracePrint(0, "", 3, "F", "f.cpp", 1, "line 6");        // level above 2
    TracePrint(7, "zzz", 99, "F", "f.cpp", 1, "other");     // passes, writes nothing
    const std::string tid = ThreadHex();
    EXPECT_EQ(Read("kept.log"), "kept\n10:11:12 " + tid + " f.cpp(1): F() keep 1" +
                                    "line 5 10:11:12 " + tid + " F f.cpp\n");
}

TEST_F(TraceTest, ConsoleSinkHandsOnPassingLineRecords) {
    TgoTraceSink* sinks[] = {
        new TgoConsoleTraceSink("CON", Categories({"gui"}), "2", "0", OruString("show")),
    };
    TraceSetupWith(sinks, 1);
    // The count is global and other tests use a console sink too, so it starts from zero here.
    gConsoleCalls = 0;
    TracePrint(1, "gui", 2, "F", "f.cpp", 1, "show me");   // passes
    TracePrint(0, "", 50, "F", "f.cpp", 1, "any");         // passes: kind 0 has no level limit
    TracePrint(1, "gui", 3, "F", "f.cpp", 1, "show me");   // level above 2
    TracePrint(1, "mail", 1, "F", "f.cpp", 1, "show me");  // category not in the list
    TracePrint(1, "gui", 1, "F", "f.cpp", 1, "hidden");    // pattern missing
    TracePrint(2, "gui", 1, "F", "f.cpp", 1, "show");      // passes, but no line kind
    // The two calls come from the first two prints. "any" counts although it lacks "show", because
    // the pattern applies to kind 1 only.
    EXPECT_EQ(gConsoleCalls.load(), 2);
}

// The set-up configuration opens every filter, and its file sink, without a
// path, writes nothing anywhere.
TEST_F(TraceTest, SetUpConfiguration) {
    TgoTraceSink* sinks[] = {OpenFileSink("ur0:trace/all.log")};
    TraceSetupWith(sinks, 1);
    // Levels 100000 and -5 both pass, since a maximum of "0" sets no bound in either direction.
    TracePrint(1, "c", 100000, "F", "f.cpp", 1, "a");
    TracePrint(0, "c", -5, "F", "f.cpp", 1, "b");
    EXPECT_EQ(Read("all.log"), "10:11:12 " + ThreadHex() + " f.cpp(1): F() ab 10:11:12 " +
                                   ThreadHex() + " F f.cpp\n");

    // This sink lives on the stack and is written to directly. It must not go to TraceSetupWith,
    // which would delete it.
    TgoFileTraceSink pathless("FILE", Categories({}), "0", "0", OruString(), OruString(), "w");
    TgoTraceRecord record{0, OruDateTime(), 1, "c", 1, "F", "f.cpp", 1, "m"};
    pathless.Write(record);

    TraceSetup();  // the built-in sinks replace the test's
    TracePrint(0, "c", 1, "F", "f.cpp", 1, "x");
    TraceReload();
    TracePrint(1, "c", 1, "F", "f.cpp", 1, "y");
    TraceTeardown();
    // Counts every entry in the folder, and only all.log may be there. The fixture does not empty
    // the folder, so this test needs a root without files from other tests.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing but the test's own file";
}

// Prints from several threads reach the file one whole line at a time while
// another thread swaps the sinks.
TEST_F(TraceTest, ConcurrentPrintsAndReloads) {
    // Append mode is essential: each swapped-in sink opens the same file again, and mode "w" would
    // erase the lines printed so far.
    TgoTraceSink* sinks[] = {OpenFileSink("ur0:trace/threads.log", "a")};
    TraceSetupWith(sinks, 1);
    std::atomic<bool> stop{false};
    std::thread reloader([&] {
        for (int i = 0; i < 20 && !stop; ++i) {
            TgoTraceSink* next[] = {OpenFileSink("ur0:trace/threads.log", "a")};
            TraceSetupWith(next, 1);
        }
    });
    std::vector<std::thread> printers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop variable changes while the
        // threads run.
        printers.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                TracePrint(0, "", 0, "F", "f.cpp", 1, "t%d-%03d", t, i);
            }
        });
    }
    for (std::thread& p : printers) {
        p.join();
    }
    // The reloader stops early once all printers are done. It has to be joined before the
    // tear-down, so that no swap runs alongside it.
    stop = true;
    reloader.join();
    TraceTeardown();

    std::istringstream lines(Read("threads.log"));
    // The clock is frozen, so the time is fixed, but each printer has its own thread id and any
    // hex number is accepted.
    const std::regex whole("t[0-3]-[0-9]{3} 10:11:12 0x[0-9a-f]+ F f\\.cpp");
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(std::regex_match(line, whole)) << "a whole line: " << line;
    }
    // Four threads with 100 prints each make 400 lines. A record lost during a swap would lower
    // the count, and one mixed with another would fail the match above.
    EXPECT_EQ(count, 400);
}

}  // namespace
}  // namespace core
