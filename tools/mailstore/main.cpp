// mailstore: makes and extends an account's mail storage ("messages.db" and
// the message files) for tests, benchmarks and the demo.
#include "tools/mailstore/mail_store_writer.h"

#include "tools/mailstore/arguments.h"
#include "platform/resident/message_row.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The defaults quoted in this text are set elsewhere: [friend01], [Hello] and [Star Runner] in
// Add, seed 1 and user00 in StoreOptions, 2026-12-01 in DefaultNowTick. A changed default has to
// be changed here by hand as well.
const char kHelp[] =
    "usage: mailstore create DIR [--messages N] [--seed S] [--now TICK|DATE]\n"
    "                            [--account NAME] [--comm-id ID]\n"
    "       mailstore add DIR --uid UID [options]\n"
    "       mailstore add DIR --uid UID --eml FILE [--flags N] [--recv TICK]\n"
    "                     [--account ID]\n"
    "       mailstore --help\n"
    "\n"
    "DIR is the folder behind an account's mail-storage mount. A TICK is a count\n"
    "of microseconds since 0001-01-01 00:00 UTC; in its place every option also\n"
    "takes an RFC 3339 DATE (2026-12-01T09:30:00Z, or with an offset: +09:00).\n"
    "Texts and ids are UTF-8, without characters above U+FFFF.\n"
    "\n"
    "create  refuses a DIR that already holds messages.db; otherwise writes\n"
    "        DIR/messages.db (the cache schema, the Eml table, the Account\n"
    "        and IconPath columns, INBOX, the CacheConfig rows, with --account\n"
    "        as the row 'Account') and N synthetic\n"
    "        messages (default 0), the same for the same seed (default 1) and\n"
    "        now (default 2026-12-01T00:00:00Z): invitations and data messages,\n"
    "        seen and unseen, with and without attachments and icons, expired,\n"
    "        unexpired and without expiry, most with an .eml file, some only in\n"
    "        the Eml table, some with a .lock left in place, and every 97th a\n"
    "        local placeholder id.\n"
    "\n"
    "add     adds one message. Options (defaults in brackets):\n"
    "  --uid UID            decimal UID (at most 4294967295) or local id; one\n"
    "                       already in the store is refused (required)\n"
    "  --from ID            sender online id [friend01]\n"
    "  --members A,B,...    group members, 1-17 ids [the sender]\n"
    "  --subject TEXT       [Hello]      --preview TEXT [Hello there]\n"
    "  --kind invitation|data            message kind code 4 or 7 [invitation]\n"
    "  --type N             MessageTypeId [3 for invitations, 4 for data]\n"
    "  --flags N            Flags bits: 2 seen, 8 deleted, 128 data taken [0]\n"
    "  --date TICK|DATE     DateTime [2026-12-01T00:00:00Z]\n"
    "  --recv TICK|DATE     RecvDate [the DateTime]\n"
    "  --expiry TICK|DATE|none          X_GrpMsg_ExpiredDate [none]\n"
    "  --source file|eml|locked          where the source lives [file]\n"
    "  --attachment         add an application/octet-stream part\n"
    "  --icon               add a PNG part and X_GrpMsg_IndexIcon 2\n"
    "  --folder ID          FolderID [1, INBOX]\n"
    "  --account NAME       [user00]     --comm-id ID [QELX00001_00]\n"
    "  --title-id ID        [QELT10000]  --title-name TEXT [Star Runner]\n"
    "\n"
    "add --eml stores FILE's bytes as they are (the .eml file, and the Eml row\n"
    "        when they fit 8 KiB), with the row taken from their headers as the\n"
    "        resident service takes it; --account names the store's owner (the\n"
    "        online id whose To makes ExistMyselfTo 1; default: the store's\n"
    "        'Account' row); --recv is RecvDate [2026-12-01T00:00:00Z].\n";

// Accepts text only when strtoll consumed all of it: "12" passes, "12x" stops at the x and fails,
// and "" fails on its first character. A value out of range fails through errno. `out` is written
// even when the answer is false, so callers use it only after true.
bool ParseNumber(const char* text, long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number look out of range.
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return text[0] != '\0' && *end == '\0' && errno == 0;
}

// Works like ParseNumber, with one more test: strtoull takes a minus sign and wraps the result, so
// "-1" would otherwise arrive as 18446744073709551615 without an error.
bool ParseUnsigned(const char* text, unsigned long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text, &end, 10);
    return text[0] != '\0' && text[0] != '-' && *end == '\0' && errno == 0;
}

// Returns exit status 2, so callers can write `return Usage(...)`. Status 1 is kept for
// well-formed commands that fail on the folder, the input file or the store.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "mailstore: %s (see mailstore --help)\n", problem.c_str());
    return 2;
}

// Why the texts of the command line can't be stored, as a usage problem;
// empty when they can.
std::string TextsProblem(const std::vector<std::pair<const char*, std::string>>& texts) {
    // The first text with a problem ends the search, so the order of the list decides which option
    // is reported when several are bad.
    for (const auto& [option, text] : texts) {
        const std::string problem = mailstore::TextProblem(text);
        if (!problem.empty()) {
            return std::string(option) + " " + problem;
        }
    }
    return "";
}

// 0 when DIR can be a store folder, else the exit status after saying why.
int RefuseFolder(const std::string& directory) {
    const std::string problem = mailstore::FolderProblem(directory);
    if (problem.empty()) {
        return 0;
    }
    std::fprintf(stderr, "mailstore: %s %s\n", directory.c_str(), problem.c_str());
    return 1;
}

// Empty pieces are kept: "A,,B" gives "A", "" and "B", and an empty text gives one empty string.
// The result therefore always has at least one element, and Add refuses the empty ids by their
// length.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        out.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return out;
        }
        // When the text ends in a comma, start becomes text.size(), which substr still accepts and
        // turns into a last empty piece.
        start = comma + 1;
    }
}

// Checks the whole command line and the folder before the writer is used, so a usage error leaves
// the folder unchanged.
int Create(int argc, char** argv) {
    if (argc < 3) {
        return Usage("create needs DIR");
    }
    std::string directory = argv[2];
    mailstore::StoreOptions options;
    unsigned long long messages = 0;
    std::string onlineId;  // --account also names the store in CacheConfig
    for (int i = 3; i < argc; ++i) {
        std::string option = argv[i];
        // Every option of create takes a value, so this one test keeps the argv[++i] below inside
        // the array.
        if (i + 1 >= argc) {
            return Usage(("missing value for " + option).c_str());
        }
        const char* value = argv[++i];
        unsigned long long number = 0;
        // Each branch tests the option's name and its value together, so a known option with a bad
        // value, such as "--messages x", falls through to the last else. The limit of 10000000
        // also keeps the later cast to uint32_t from losing digits.
        if (option == "--messages" && ParseUnsigned(value, number) && number <= 10000000) {
            messages = number;
        } else if (option == "--seed" && ParseUnsigned(value, number)) {
            options.seed = number;
        } else if (option == "--now" && mailstore::ParseTickOrDate(value, &options.now)) {
        } else if (option == "--account") {
            // Without --account the synthetic messages still use "user00" from StoreOptions, but
            // onlineId stays empty and the writer gets no online id for the 'Account' row.
            options.account = value;
            onlineId = value;
        } else if (option == "--comm-id") {
            options.communicationId = value;
        } else {
            return Usage("bad option or value: " + option + " " + value);
        }
    }
    const std::string texts =
        TextsProblem({{"--account", options.account}, {"--comm-id", options.communicationId}});
    if (!texts.empty()) {
        return Usage(texts);
    }
    if (int refused = RefuseFolder(directory)) {
        return refused;
    }
    mailstore::MailStoreWriter writer;
    // Populate runs only after Create succeeded. Since Create fails on a folder that already holds
    // messages.db, the synthetic messages are never added to an existing store.
    if (!writer.Create(directory, onlineId) || !writer.Populate(options, static_cast<uint32_t>(messages))) {
        std::fprintf(stderr, "mailstore: %s\n", writer.error().c_str());
        return 1;
    }
    return 0;
}

// The online id in the store's CacheConfig row 'Account', or "".
std::string StoreOwner(const std::string& directory) {
    // Each failure on the way (no database, no table, no row, a NULL value) ends in the same empty
    // string, so the caller can't tell them apart. Opening read-only also means that a missing
    // messages.db is not created by the lookup.
    sqlite3* db = nullptr;
    std::string owner;
    if (sqlite3_open_v2((directory + "/messages.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        // The conditions run in order, and each needs the one before it. The NULL test on the
        // column matters because building a std::string from a null pointer is undefined.
        if (sqlite3_prepare_v2(db, "SELECT TEXT_Val FROM CacheConfig WHERE Key = 'Account'", -1, &s,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr) {
            // The assignment copies the text, which belongs to the statement and is gone after
            // sqlite3_finalize.
            owner = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        // Reached also when prepare failed; s is then null, which sqlite3_finalize accepts. It has
        // to come before the close, because sqlite3_close refuses a connection that still has
        // statements.
        sqlite3_finalize(s);
    }
    // Stands outside the if because sqlite3_open_v2 usually hands out a connection even when it
    // fails, and that one has to be closed too.
    sqlite3_close(db);
    return owner;
}

// add --eml: the file's bytes as they are, the row from their headers.
int AddGiven(const std::string& directory, const std::string& uid, const std::string& file,
             const mailstore::MessageFields& given, bool flagsGiven, bool recvGiven,
             const std::string& account) {
    // Binary mode keeps line ends as they are on platforms whose text mode would translate CRLF,
    // as the bytes must be stored unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mailstore: cannot read %s\n", file.c_str());
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function named eml.
    const std::string eml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string owner = account.empty() ? StoreOwner(directory) : account;
    const uint64_t now = recvGiven ? given.recvTick : mailstore::DefaultNowTick();
    mailstore::MessageFields row;
    // The row is taken before the store is opened for writing, so a file that gives no row leaves
    // the store untouched.
    if (!resident::RowFromMessage(eml, owner, now, &row)) {
        std::fprintf(stderr, "mailstore: %s has no header section or From to take a row from\n",
                     file.c_str());
        return 1;
    }
    // Set after RowFromMessage has filled the row. A UID given here also keeps StoreGiven from
    // choosing the next decimal one.
    row.uid = uid;
    // Without --flags the row keeps the flags that RowFromMessage left in it, rather than the 0 of
    // the command line's defaults.
    if (flagsGiven) {
        row.flags = given.flags;
    }
    mailstore::MailStoreWriter writer;
    if (!writer.Open(directory) || !writer.StoreGiven(row, eml, {})) {
        std::fprintf(stderr, "mailstore: %s\n", writer.error().c_str());
        return 1;
    }
    return 0;
}

// Collects the options over a set of defaults, then takes one of two ways: with --eml it hands
// over to AddGiven, otherwise it completes the fields that depend on others and lets the writer
// compose the message. The values that depend on others are settled after the loop, so options may
// come in any order.
int Add(int argc, char** argv) {
    if (argc < 3) {
        return Usage("add needs DIR");
    }
    std::string directory = argv[2];
    mailstore::MessageFields m;
    m.from = "friend01";
    m.subject = "Hello";
    m.preview = "Hello there";
    m.titleId = "QELT10000";
    m.titleName = "Star Runner";
    m.contentId = "QC0001-QELT00001_00-0000";
    m.communicationId = "QELX00001_00";
    m.account = "user00";
    m.dateTick = mailstore::DefaultNowTick();
    // These flags tell a value the user gave from a default that looks the same, for instance
    // "--flags 0" from no --flags at all.
    bool typeGiven = false;
    bool recvGiven = false;
    bool flagsGiven = false;
    bool accountGiven = false;
    bool otherGiven = false;
    std::string emlFile;
    for (int i = 3; i < argc; ++i) {
        std::string option = argv[i];
        // The two switches take no value, so they are handled before the test for a missing one;
        // otherwise "--icon" as the last argument would be refused.
        if (option == "--attachment") {
            m.withAttachment = true;
            continue;
        }
        if (option == "--icon") {
            m.withIcon = true;
            continue;
        }
        if (i + 1 >= argc) {
            return Usage("missing value for " + option);
        }
        std::string value = argv[++i];
        long long number = 0;
        uint64_t tick = 0;
        const bool emlOption = option == "--uid" || option == "--eml" || option == "--flags" ||
                               option == "--recv" || option == "--account";
        // Only remembered here and judged after the loop, because --eml may come later on the
        // command line than the option it conflicts with.
        otherGiven = otherGiven || !emlOption;
        if (option == "--uid") {
            m.uid = value;
        } else if (option == "--eml") {
            emlFile = value;
        } else if (option == "--from") {
            m.from = value;
        } else if (option == "--members") {
            // A second --members replaces the first list instead of extending it.
            m.members = SplitList(value);
        } else if (option == "--subject") {
            m.subject = value;
        } else if (option == "--preview") {
            m.preview = value;
        } else if (option == "--kind" && (value == "invitation" || value == "data")) {
            m.messageKind =
                value == "data" ? mailstore::kKindDataMessage : mailstore::kKindInvitation;
        } else if (option == "--type" && ParseNumber(value.c_str(), number)) {
            m.messageTypeId = static_cast<int>(number);
            typeGiven = true;
        } else if (option == "--flags" && ParseNumber(value.c_str(), number) && number >= 0) {
            m.flags = static_cast<uint32_t>(number);
            flagsGiven = true;
        } else if (option == "--date" && mailstore::ParseTickOrDate(value, &tick)) {
            m.dateTick = tick;
        } else if (option == "--recv" && mailstore::ParseTickOrDate(value, &tick)) {
            m.recvTick = tick;
            recvGiven = true;
        } else if (option == "--expiry" && value == "none") {
            // "none" is matched before the tick parser sees the value. As the last --expiry wins,
            // it also cancels an earlier date.
            m.hasExpiry = false;
        } else if (option == "--expiry" && mailstore::ParseTickOrDate(value, &tick)) {
            m.hasExpiry = true;
            m.expiryTick = tick;
        } else if (option == "--source" &&
                   (value == "file" || value == "eml" || value == "locked")) {
            m.source = value == "file"  ? mailstore::SourceKind::File
                       : value == "eml" ? mailstore::SourceKind::EmlOnly
                                        : mailstore::SourceKind::Locked;
        } else if (option == "--folder") {
            m.folderId = value;
        } else if (option == "--account") {
            m.account = value;
            accountGiven = true;
        } else if (option == "--comm-id") {
            m.communicationId = value;
        } else if (option == "--title-id") {
            m.titleId = value;
        } else if (option == "--title-name") {
            m.titleName = value;
        } else {
            return Usage("bad option or value: " + option + " " + value);
        }
    }
    std::vector<std::pair<const char*, std::string>> texts = {
        {"--subject", m.subject},   {"--preview", m.preview},   {"--title-name", m.titleName},
        {"--from", m.from},         {"--account", m.account},   {"--comm-id", m.communicationId},
        {"--title-id", m.titleId},  {"--folder", m.folderId},
    };
    // Each id is checked as its own text under the same option name. The list is still empty here
    // when --members was not given; the sender that later fills it has been checked as --from.
    for (const std::string& member : m.members) {
        texts.emplace_back("--members", member);
    }
    const std::string textProblem = TextsProblem(texts);
    if (!textProblem.empty()) {
        return Usage(textProblem);
    }
    // Placed ahead of the --eml branch so that both ways of adding a message share the check.
    if (!mailstore::IsStorableUid(m.uid)) {
        return Usage(
            "--uid needs a decimal UID up to 4294967295 or a local id (\"F ID\" or \" FID\" and "
            "hex digits), at most 16 characters");
    }
    if (!emlFile.empty()) {
        if (otherGiven) {
            return Usage(
                "add --eml takes the row from the file: only --flags, --recv and "
                "--account go with it");
        }
        // The default "user00" must not be passed on as if it were given: an empty account is what
        // makes AddGiven look up the store's 'Account' row.
        return AddGiven(directory, m.uid, emlFile, m, flagsGiven, recvGiven,
                        accountGiven ? m.account : std::string());
    }
    if (m.from.empty() || m.from.size() > 16) {
        return Usage("--from needs 1-16 characters");
    }
    // Follows the check of --from, so the sender copied into the list already has a valid length.
    if (m.members.empty()) {
        m.members.push_back(m.from);
    }
    if (m.members.size() > 17) {
        return Usage("--members takes at most 17 ids");
    }
    for (const std::string& member : m.members) {
        if (member.empty() || member.size() > 16) {
            return Usage("--members ids need 1-16 characters");
        }
    }
    // Derived from the final kind: "--kind data" alone gives type 4, while "--kind data --type 3"
    // keeps 3, whichever option came first.
    if (!typeGiven) {
        m.messageTypeId = m.messageKind == mailstore::kKindDataMessage
                              ? mailstore::kTypeDataMessage
                              : mailstore::kTypeInvitation;
    }
    // Waits until the loop is over so that a --date anywhere on the command line also moves
    // RecvDate.
    if (!recvGiven) {
        m.recvTick = m.dateTick;
    }
    // No option sets SendDate on its own; it always equals DateTime here.
    m.sendTick = m.dateTick;
    // Gives messages with different UIDs different seeds in practice, without another option.
    // std::hash promises equal results only within one run of a program, so the seed for a UID may
    // change with the standard library.
    m.seed = std::hash<std::string>()(m.uid);
    if (int refused = RefuseFolder(directory)) {
        return refused;
    }
    mailstore::MailStoreWriter writer;
    if (!writer.Open(directory) || !writer.Add(m)) {
        std::fprintf(stderr, "mailstore: %s\n", writer.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// The command is argv[1], DIR is argv[2] and options start at argv[3], which is why Create and Add
// get the arguments unshifted.
int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage("no command");
    }
    // Help that was asked for goes to stdout with status 0, while usage problems go to stderr with
    // status 2. It is recognised only in the command's place, not after create or add.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "create") == 0) {
        return Create(argc, argv);
    }
    if (std::strcmp(argv[1], "add") == 0) {
        return Add(argc, argv);
    }
    return Usage(std::string("unknown command \"") + argv[1] + "\"");
}
