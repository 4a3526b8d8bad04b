// mailapitool's reading steps against mailresidentd: their lines, the text
// fields' escaping, failed accessors, --hex and --time, and the exit codes.
#include "tests/mailapi/receive_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace mailapi {
namespace {

struct ToolOutput {
    int code = -1;
    std::vector<std::vector<std::string>> lines;  // standard output, split at tabs
    std::string errors;
};

class ReceiveToolTest : public ServiceFixture {
  protected:
    // The tool in its own process (the library is not started here).
    ToolOutput Tool(const std::string& steps) {
        const std::string root = service_.root();
        const std::string errors = root + "/tool.err";
        std::string out;
        ToolOutput run;
        // The shell is there for the redirection of standard error. The steps are pasted in
        // unquoted, so it also splits them into arguments.
        run.code = qeltest::RunProgram(
            {"/bin/sh", "-c",
             std::string(MAILAPITOOL_PATH) + " --root " + root + " " + steps + " 2>" + errors},
            &out);
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::string field;
            std::istringstream split(line);
            // A line that ends in a tab gets no empty last field, which matters wherever a test
            // counts fields.
            while (std::getline(split, field, '\t')) {
                fields.push_back(field);
            }
            // Event lines are dropped, so Line sees only what the steps print. Empty lines go too,
            // which lets Line read the first field unchecked.
            if (!fields.empty() && fields[0] != "event") {
                run.lines.push_back(fields);
            }
        }
        std::ifstream in(errors);
        run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }

    static std::vector<std::string> Line(const ToolOutput& run, const std::string& keyword,
                                         size_t nth = 0) {
        for (const auto& line : run.lines) {
            // The count goes down only on a matching line, since the second test is not reached
            // otherwise. With nth 1 the first match lowers it to 0 and the second is returned.
            // With too few matches the result is empty, so callers check the size before they
            // index it.
            if (line[0] == keyword && nth-- == 0) {
                return line;
            }
        }
        return {};
    }
};

TEST_F(ReceiveToolTest, ReadPrintsEscapedTextsAndFailedAccessors) {
    // The message holds two backslashes, a quoted pair that stands for one. The tool escapes that
    // one again, so two are expected in its output.
    const std::string eml =
        "From: \"Tab\\\\Slash\" <friend01@hx.example>\r\nTo: alice@hx.example\r\n"
        "Subject: tab\there\r\n and a fold\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nline one\r\nline two\r\n";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // mailstore program reads it.
    std::ofstream(service_.root() + "/m.eml", std::ios::binary) << eml;
    ASSERT_EQ(qeltest::RunProgram({qeltest::ResidentProcess::MailstorePath(), "add",
                                   service_.root() + "/mail0", "--uid", "7", "--eml",
                                   service_.root() + "/m.eml"}),
              0);
    // X-None is not in the message. Its failed accessor is printed as ! and the error code, and
    // the run must still end with exit code 0.
    ToolOutput run = Tool("mode 1 read 7 --header Subject --header X-None --time");
    ASSERT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(Line(run, "from"),
              (std::vector<std::string>{"from", "Tab\\\\Slash", "friend01@hx.example"}));
    EXPECT_EQ(Line(run, "reply-to"), (std::vector<std::string>{"reply-to", "!-1", "!-1"}));
    // The recipient has an address but no display name, and an absent text is printed as \N,
    // unlike a failed accessor.
    EXPECT_EQ(Line(run, "recipient"),
              (std::vector<std::string>{"recipient", "to", "0", "\\N", "alice@hx.example"}));
    // The raw header keeps its tab, shown escaped, while the folded line is joined with a single
    // space.
    EXPECT_EQ(Line(run, "header", 0),
              (std::vector<std::string>{"header", "Subject", "tab\\there and a fold"}));
    EXPECT_EQ(Line(run, "header", 1), (std::vector<std::string>{"header", "X-None", "!-1"}));
    EXPECT_EQ(Line(run, "body"),
              (std::vector<std::string>{"body", "line one\\r\\nline two\\r\\n"}));
    EXPECT_EQ(Line(run, "parts"), (std::vector<std::string>{"parts", "1"}));
    EXPECT_EQ(Line(run, "attachments"), (std::vector<std::string>{"attachments", "0"}));
    EXPECT_EQ(Line(run, "final"), (std::vector<std::string>{"final", "0"}));
    // The measured time differs from run to run, so only the number of fields is checked.
    EXPECT_EQ(Line(run, "time").size(), 2u);

    // The decoded subject turns the tab into a space; the raw header kept it.
    run = Tool("mode 1 read 7 --hex");
    // The text is 19 characters and gives 38 hex digits; the fourth pair, 20, is the space that
    // took the tab's place.
    EXPECT_EQ(Line(run, "subject"),
              (std::vector<std::string>{"subject", "746162206865726520616e64206120666f6c64"}));
    // Mode 0 makes the library hand out UTF-16, yet the tool has to print the same readable text.
    run = Tool("mode 0 read 7");
    EXPECT_EQ(Line(run, "subject"), (std::vector<std::string>{"subject", "tab here and a fold"}));
}

TEST_F(ReceiveToolTest, FailingOperationsExitOneAndBadUsageTwo) {
    // Exit code 1 is for steps that ran and failed, with a line giving an operation number and its
    // result; 30 is the message load. Exit code 2 is for steps with missing or malformed
    // arguments, and there the error text is left unchecked.
    const struct {
        const char* steps;
        int code;
        const char* error;  // on standard error, or ""
    } cases[] = {
        {"read 999999", 1, "error 30 -1\n"},
        {"mode 3", 1, "error 5 -8\n"},
        {"info 999999", 1, "error 23 -6\n"},
        {"count --where 0:12:6:tomorrow", 1, "error 21 -1\n"},
        {"list --sort 0:1 --sort 1:0 --sort 2:0 --sort 3:0", 1, "error 19 -8\n"},
        {"flag 1 2 maybe", 2, ""},
        {"list --sort x", 2, ""},
        {"list --where 0:0", 2, ""},
        {"read", 2, ""},
        {"mode one", 2, ""},
        {"read 1 --level", 2, ""},
    };
    for (const auto& c : cases) {
        const ToolOutput run = Tool(c.steps);
        EXPECT_EQ(run.code, c.code) << c.steps << "\n" << run.errors;
        if (c.error[0] != 0) {
            // The line is searched for rather than compared, so other text on standard error does
            // no harm.
            EXPECT_NE(run.errors.find(c.error), std::string::npos) << c.steps << "\n" << run.errors;
        }
    }
}

TEST_F(ReceiveToolTest, SyncListsNewMessagesAndFlagChangesTheStore) {
    // Two messages are put on the server so that the sync has two to list, numbered 1 and 2.
    Ctl({"inject", "mail0", "--server"});
    Ctl({"inject", "mail0", "--server"});
    ToolOutput run = Tool("sync --time");
    ASSERT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(Line(run, "session"), (std::vector<std::string>{"session", "0"}));
    // The size is asserted first because the fields are indexed below, including the uid in field
    // 2.
    ASSERT_EQ(Line(run, "new", 1).size(), 4u);
    EXPECT_EQ(Line(run, "new", 0)[1], "1");
    EXPECT_EQ(Line(run, "new", 1)[1], "2");
    EXPECT_EQ(Line(run, "final"), (std::vector<std::string>{"final", "0"}));
    EXPECT_EQ(Line(run, "time").size(), 2u);
    const std::string uid = Line(run, "new", 1)[2];
    // The steps run in the order given within one process, so the list and the count already see
    // the changed flags. Each condition must match the flagged message alone.
    run = Tool("flag " + uid + " 0x82 set list --where 0:14:2:1 count --where 0:5:2:1");
    ASSERT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(Line(run, "final", 0), (std::vector<std::string>{"final", "0"}));
    ASSERT_EQ(Line(run, "row").size(), 27u);
    EXPECT_EQ(Line(run, "row")[2], uid);
    EXPECT_EQ(Line(run, "count"), (std::vector<std::string>{"count", "1"}));
    // Each call of Tool is a new process, so what marks the two messages as already seen has to
    // outlast the first sync's process.
    run = Tool("sync");
    EXPECT_TRUE(Line(run, "new").empty());
    run = Tool("folders IN groups");
    EXPECT_EQ(Line(run, "folder"),
              (std::vector<std::string>{"folder", "INBOX", "/", "0", "2", "1"}));
    EXPECT_EQ(Line(run, "group").size(), 7u);
}

}  // namespace
}  // namespace mailapi
