// Asks the cache store a fixed set of questions on the store under
// $QEL_ROOT/mail0 and prints each answer as one JSON line, for the
// comparison with hand-written SQL in tests/oracle/store_oracle.py.
//   store_oracle_driver NOW KEY_AFTER KEY_BEFORE EML_UID FILE_UID LOCKED_UID
#include "store/cache_database.h"

#include "tests/store/cache_query_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace store;

std::string Json(const char* text) {
    std::string out = "\"";
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        // Where char is signed, a UTF-8 byte would be negative and fall into the control character
        // branch without this cast.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Callers run the query in the status argument. Arguments are evaluated before the body starts, so
// the text read from the handle here is the answer to that query and not to the one before.
void PrintText(const char* name, CacheStatus status, CacheHandle handle) {
    std::printf("{\"name\":\"%s\",\"status\":%d,\"text\":%s}\n", name, static_cast<int>(status),
                Json(CacheGetResultText(handle)).c_str());
}

// Takes its status the same way as PrintText(), but walks the cells. An answer with no rows prints
// as an empty array.
void PrintRows(const char* name, CacheStatus status, CacheHandle handle) {
    std::string rows = "[";
    for (uint32_t r = 0; r < CacheGetRowCount(handle); ++r) {
        rows += r > 0 ? ",[" : "[";
        for (uint32_t c = 0; c < CacheGetColumnCount(handle); ++c) {
            rows += (c > 0 ? "," : "") + Json(CacheGetCell(handle, r, c));
        }
        rows += "]";
    }
    rows += "]";
    std::printf("{\"name\":\"%s\",\"status\":%d,\"rows\":%s}\n", name, static_cast<int>(status),
                rows.c_str());
}

}  // namespace

// Exits with 2 on wrong usage and 1 when the store can't be started or opened. A query that fails
// doesn't change the exit code: its status goes into its JSON line, where the comparison sees it.
int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(
            stderr,
            "usage: store_oracle_driver NOW KEY_AFTER KEY_BEFORE EML_UID FILE_UID LOCKED_UID\n");
        return 2;
    }
    const char* now = argv[1];
    if (InitCacheDatabase("ur0:mail/") != 1) {
        std::fprintf(stderr, "store_oracle_driver: the store did not start\n");
        return 1;
    }
    CacheStatus status = 0;
    CacheHandle handle = OpenCacheDatabase(kAccountKindMail, &status);
    if (handle == nullptr) {
        std::fprintf(stderr, "store_oracle_driver: open answered %d\n", static_cast<int>(status));
        return 1;
    }

    // The listed invitations (type 3), in groups 0-6.
    CacheQuery count = Query({"COUNT(*)"});
    MailListConditions(count, now, "3");
    PrintText("count", CacheSelect(handle, &count), handle);

    CacheQuery unseen = Query({"COUNT(*)"});
    MailListConditions(unseen, now, "3");
    // Group 7 follows the groups 0-6 of the list conditions, so the Seen test stays apart from
    // them.
    Condition(unseen, 7, 0, "Seen", kOpEqual, "0");
    PrintText("count_unseen", CacheSelect(handle, &unseen), handle);

    CacheQuery list = MailListQuery();
    MailListConditions(list, now, "3");
    Order(list, 0, "DateTime", 1);
    // A page from the middle: 50 rows after skipping 10, so rows 11 to 60 of the order set above.
    list.limit = 50;
    list.offset = 10;
    PrintRows("list", CacheSelectRows(handle, &list), handle);

    CacheQuery folders = Query(
        {"FolderName", "Separator", "Attribute", "NOT_SEEN_COUNT", "SEEN_COUNT"}, kTableFolder);
    Order(folders, 0, "FolderName", 0);
    PrintText("folders", CacheSelect(handle, &folders), handle);

    CacheQuery groups =
        Query({"GroupId", "LastUpdate", "MemberList", "NOT_SEEN_COUNT", "MESSAGES_COUNT"});
    Order(groups, 0, "LastUpdate", 1);
    groups.limit = 20;
    PrintText("groups", CacheSelectGroups(handle, &groups, 0, nullptr), handle);

    CacheQuery after = Query({"UID", "RecvDate", "Subject"});
    Order(after, 0, "RecvDate", 1);
    // One query serves both windows: a negative count goes with KEY_AFTER, a positive one with
    // KEY_BEFORE.
    PrintText("window_after", CacheSelectMails(handle, &after, -20, argv[2]), handle);
    PrintText("window_before", CacheSelectMails(handle, &after, 7, argv[3]), handle);

    CacheQuery minUid = Query({"MIN_UID"});
    PrintText("min_uid", CacheSelect(handle, &minUid), handle);

    CacheQuery like = Query({"UID", "Subject"});
    Condition(like, 0, 0, "Subject", kOpLikeTop, "rematch");
    Condition(like, 1, 0, "Flags.SEEN", kOpEqual, "0");
    // The cast sorts UIDs as numbers; as text, "10" would come before "9".
    Order(like, 0, "cast(UID as int)", 0);
    PrintText("like", CacheSelect(handle, &like), handle);

    const char* const uids[] = {argv[4], argv[5], argv[6]};
    // Asks for the three messages in form 0 and then in form 1, six lines in all. The form and the
    // UID go into the name (source0_12 for UID 12), so the lines can be told apart.
    for (int form = 0; form < 2; ++form) {
        for (const char* uid : uids) {
            CacheMessageRequest request = SourceRequest(uid, static_cast<uint32_t>(form));
            std::string name = std::string("source") + std::to_string(form) + "_" + uid;
            PrintText(name.c_str(), CacheGetMessageSource(handle, &request), handle);
        }
    }

    CloseCacheDatabase(handle);
    TermCacheDatabase();
    return 0;
}
