// End to end with mailresidentd: alice sends to bob and carol with a Bcc to
// herself, as the mailer does, and every store holds the message as sent;
// the invitation notices that follow reach the service; and mailapitool's
// sending steps drive the same from the command line.
#include "tests/mailapi/send_fixture.h"

#include "mailapi/invitations.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mailapi {
namespace {

using SendEndToEndTest = SendFixture;

// Follows one message through four views: the file the send leaves behind, the copies in the three
// stores, mailapitool's reading of bob's copy, and the invitation notices that carry its
// Message-ID.
TEST_F(SendEndToEndTest, EveryRecipientsStoreHoldsTheMessageAsSent) {
    // 1 << 16 is 65536, the size looked for in the attachment line of the tool's output below.
    static const std::string kData(1 << 16, '\x5a');
    MailApiBuilderHandle builder = 0;
    ASSERT_EQ(QelWubMailApi_CreateMessage(&builder, nullptr), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_SetFrom(builder, "alice@example.com", "alice"), MAILAPI_OK);
    // Kind 2 is Bcc and kind 0 is To. Bob is added before carol, which is why the read lists them
    // as to 0 and to 1.
    ASSERT_EQ(QelWubMailApi_AddRecipient(builder, 2, "alice@example.com", "alice"), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_AddRecipient(builder, 0, "bob@example.com", "bob"), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_AddRecipient(builder, 0, "carol@example.com", "carol"), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_SetSubject(builder, "Join me — 一緒に遊ぼう"), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_AddHeader(builder, "X-GrpMsg-MessageKind", "4"), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_AddHeader(builder, "X-GrpMsg-TitleID", "QELG00001"), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_AddBody(builder, "Come and play"), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_AddAttachmentData(builder, 5, kData.data(),
                                              static_cast<uint32_t>(kData.size()),
                                              "Attachment.dat"),
              MAILAPI_OK);
    const SendOutcome sent = Send(builder);
    ASSERT_TRUE(sent.ended);
    ASSERT_EQ(sent.final.result, MAILAPI_OK);
    const std::string message = ReadFile("sendMsg.eml");
    for (const char* device : {"mail0", "mail1", "mail2"}) {
        // Waits up to 10 s for delivery, and has to come before StoredMessage, which looks through
        // the folder just once.
        EXPECT_EQ(MailRows(device, 1, 10000), 1) << device;
        EXPECT_EQ(StoredMessage(device, sent.messageId), message) << device;
    }

    // Bob reads it back with the receiving steps.
    const std::string uid = NewestUid("mail1");
    ASSERT_FALSE(uid.empty());
    std::string out;
    // Runs in a process of its own, so what it prints comes from bob's store and not from state
    // held by the sending library.
    ASSERT_EQ(qeltest::RunProgram({MAILAPITOOL_PATH, "--root", std::getenv("QEL_ROOT"),
                                   "--account", "mail1", "mode", "1", "read", uid},
                                  &out),
              0)
        << out;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(kData.data()), kData.size(), digest);
    std::string sha;
    for (unsigned char byte : digest) {
        // Two hex digits and the terminating NUL.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        sha += hex;
    }
    // Alice was a Bcc recipient, yet bob's copy must list none: hence the bcc count of 0 beside
    // two To recipients.
    const std::vector<std::string> expected = {
        "from\talice\talice@example.com",
        "recipients\tto\t2",
        "recipient\tto\t0\tbob\tbob@example.com",
        "recipient\tto\t1\tcarol\tcarol@example.com",
        "recipients\tbcc\t0",
        "subject\tJoin me — 一緒に遊ぼう",
        "body\tCome and play",
        "attachments\t1",
    };
    for (const std::string& line : expected) {
        // The newlines on both sides force a match of the whole line, so "attachments\t1" does not
        // accept "attachments\t12". The very first line of output has no newline before it and
        // could not match.
        EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << out;
    }
    EXPECT_NE(out.find("\tAttachment.dat\t"), std::string::npos) << out;
    // Size and digest are matched up to the line's end, apart from the name, so the columns
    // between them are left open.
    EXPECT_NE(out.find("\t65536\t" + sha + "\n"), std::string::npos) << out;

    // The invitation's notices, one per destination.
    const std::string id = sent.messageId.substr(1, sent.messageId.size() - 2);
    // The id passed here is the Message-ID without its angle brackets: "<m@x>" becomes "m@x".
    // Waiting for each request before posting the next fixes the order of the logged calls, which
    // the notices[0] and notices[1] checks rely on.
    for (const char* to : {"bob", "carol"}) {
        const uint32_t request = QelWubMailApi_SendInvite(id.c_str(), to);
        MailApiEvent event{};
        ASSERT_TRUE(EventLog::WaitFor(request, &event));
        EXPECT_EQ(event.result, MAILAPI_OK);
    }
    const std::vector<std::vector<uint8_t>> notices = InputsOf("0x2022");
    // Fatal, because the lines below index both notices.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(Text(notices[0], 0, 128), id);
    // SendInvite was given just "bob"; the "/vexa" part is added on the way to the service.
    EXPECT_EQ(Text(notices[0], kInviteRecipientOffset, 65), "bob/vexa");
    EXPECT_EQ(Text(notices[1], kInviteRecipientOffset, 65), "carol/vexa");
}

// mailapitool's sending steps: their lines and exit codes.
class SendToolTest : public ServiceFixture {
  protected:
    // Makes bob's account alone. The library is not started here as SendFixture does it, since the
    // tool's own process does the sending.
    void SetUp() override {
        ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(std::getenv("QEL_ROOT"), "mail1", "bob"));
        ServiceFixture::SetUp();
    }

    struct Run {
        // -1 until the program has run, so that an unfilled Run does not read as success.
        int exitCode = -1;
        std::vector<std::vector<std::string>> lines;  // every output line, split at tabs
    };

    // The tool with its standard error joined to its output.
    static Run Tool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                         MAILAPITOOL_PATH, "--root", std::getenv("QEL_ROOT")};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        Run run;
        run.exitCode = qeltest::RunProgram(argv, &out);
        std::istringstream lines(out);
        std::string line;
        // A blank output line gives an empty field list, which is why readers of lines test for
        // empty() before taking fields[0].
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            std::string field;
            while (std::getline(split, field, '\t')) {
                fields.push_back(field);
            }
            run.lines.push_back(fields);
        }
        return run;
    }

    // Returns the first line with this keyword, or null. The pointer leads into run, so run must
    // outlive it.
    static const std::vector<std::string>* Line(const Run& run, const std::string& keyword) {
        for (const auto& fields : run.lines) {
            if (!fields.empty() && fields[0] == keyword) {
                return &fields;
            }
        }
        return nullptr;
    }
};

TEST_F(SendToolTest, SendPrintsItsEventsAndTheFinalLine) {
    const std::string root = std::getenv("QEL_ROOT");
    std::filesystem::create_directories(root + "/app0");
    std::ofstream(root + "/app0/icon.png", std::ios::binary) << "\x89PNG";
    std::ofstream(root + "/data.bin", std::ios::binary) << "payload";
    const Run run = Tool({"send", "--from", "alice <alice@example.com>", "--to",
                          "Bob Example <bob@example.com>", "--bcc", "alice@example.com",
                          "--subject", "send", "--header", "X-Extra: value", "--body", "text",
                          "--attach-file", "app0:icon.png", "--attach-data", root + "/data.bin",
                          "5", "Attachment.dat", "--time"});
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> results;
    for (const auto& fields : run.lines) {
        // An event line has the opcode in its third field and the result in its fourth; 67 is the
        // send.
        if (fields.size() > 3 && fields[0] == "event" && fields[2] == "67") {
            results.push_back(fields[3]);
        }
    }
    // Started (3), at least one progress (4) and the end (0) make three; with fewer, results[1]
    // could be missing or be the end itself.
    ASSERT_GE(results.size(), 3u);
    EXPECT_EQ(results.front(), "3");
    EXPECT_EQ(results[1], "4");
    EXPECT_EQ(results.back(), "0");
    const std::vector<std::string>* final = Line(run, "final");
    ASSERT_NE(final, nullptr);
    ASSERT_EQ(final->size(), 4u);
    EXPECT_EQ((*final)[1], "0");
    EXPECT_EQ((*final)[2], "100");
    EXPECT_EQ((*final)[3].front(), '<');
    ASSERT_NE(Line(run, "time"), nullptr);
    EXPECT_EQ(SendFixture::MailRows("mail1", 1, 10000), 1);
}

// Each case stops at a different check: a refused attachment path (65), a header name with a space
// after two good recipients (61), no sender, an unknown sender or a charset that is not accepted
// (67), and an empty id (79). The first number of an error line is the failing opcode, the second
// its result.
TEST_F(SendToolTest, AFailingStepSendsNothingAndExitsOne) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"send", "--from", "alice@example.com", "--attach-file", "ur0:mail/messages.db"},
         "error 65 -4"},
        {{"send", "--to", "a@x", "--to", "b@x", "--header", "Bad Name: v"}, "error 61 -8"},
        {{"send", "--to", "bob@example.com"}, "error 67 -8"},
        {{"send", "--from", "zed@example.com", "--to", "bob@example.com"}, "error 67 -41"},
        {{"send", "--from", "alice@example.com", "--charset", "Shift_JIS"}, "error 67 -60"},
        {{"invite", "<>", "bob"}, "error 79 -8"},
    };
    for (const auto& c : cases) {
        const Run run = Tool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.error;
        bool found = false;
        for (const auto& fields : run.lines) {
            // Lines are split at tabs alone, so "error 65 -4" with its spaces is one field and
            // whatever follows a tab is not compared.
            found = found || (!fields.empty() && fields[0] == c.error);
        }
        EXPECT_TRUE(found) << c.error;
    }
    // Looks once, without waiting. An unreadable store would give -1 and fail here too.
    EXPECT_EQ(SendFixture::MailRows("mail1"), 0);
    // Exit code 2 marks a command line that cannot be parsed: a kind that is no number, a header
    // without a colon, a missing argument. A step that ran and failed gives 1, as above.
    EXPECT_EQ(Tool({"send", "--attach-data", "f", "x", "-"}).exitCode, 2);
    EXPECT_EQ(Tool({"send", "--header", "no colon"}).exitCode, 2);
    EXPECT_EQ(Tool({"send", "--attach-file-named", "app0:x"}).exitCode, 2);
    EXPECT_EQ(Tool({"fetch-interval", "set"}).exitCode, 2);
}

TEST_F(SendToolTest, SettingsSteps) {
    // Eight steps in one run give the eight expected lines in order. The interval set with --hx2
    // is read back as 42 with --hx2 and as 0 without it, so the two values are kept apart.
    Run run = Tool({"fetch-interval", "set", "42", "--hx2", "fetch-interval", "get", "--hx2",
                    "fetch-interval", "get", "resident-value", "9", "search-invite", "time-base",
                    "time-base", "--set", "invite", "<m@x>", "bob"});
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> seen;
    for (const auto& fields : run.lines) {
        if (!fields.empty() && fields[0] != "event" && fields[0] != "start" &&
            fields[0] != "stop") {
            std::string line = fields[0];
            for (size_t k = 1; k < fields.size(); ++k) {
                // The test asks only that the tick be nonzero after --set, so any such value is
                // written as N; a 0 stays 0.
                line += " " + (fields[0] == "tick" && fields[1] != "0" ? "N" : fields[k]);
            }
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"result 0", "value 42", "value 0", "result 0",
                                              "result 0", "tick 0", "tick N", "final 0"}));
}

}  // namespace
}  // namespace mailapi
