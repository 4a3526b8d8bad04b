// Writes an account's mail storage the way the resident mail service does:
// "messages.db" (the cache schema, the Eml table, INBOX, the CacheConfig row
// and a WubGroup row per member list) and the message files in their bucket
// folders (".lock", ".tmp", rename to ".eml", remove the ".lock").
//
// Everything here works on host paths: DIR is the host folder behind the
// account's mail-storage mount. Shared by tools/mailstore, the tests, the
// benchmarks and the resident service.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mailstore {

// Where a message's source lives.
enum class SourceKind {
    File,     // an ".eml" file in its bucket
    EmlOnly,  // only the Eml table's Message column (at most 8 KiB)
    Locked,   // an ".eml" file whose ".lock" is still present
};

// Codes of X_GrpMsg_MessageKind.
inline constexpr int kKindInvitation = 4;
inline constexpr int kKindDataMessage = 7;

// Values of MessageTypeId: the mail client lists invitations by 3 and data
// messages by 4.
inline constexpr int kTypeInvitation = 3;
inline constexpr int kTypeDataMessage = 4;

inline constexpr uint32_t kFlagSeen = 2;
inline constexpr uint32_t kFlagFlagged = 4;
inline constexpr uint32_t kFlagDeleted = 8;
inline constexpr uint32_t kFlagAnswered = 16;
inline constexpr uint32_t kFlagAttachmentUsed = 128;

struct MessageFields {
    std::string uid;
    uint64_t dateTick = 0;  // DateTime
    uint64_t recvTick = 0;  // RecvDate
    uint64_t sendTick = 0;  // SendDate
    uint32_t flags = 0;
    int messageKind = kKindInvitation;
    int messageTypeId = kTypeInvitation;
    std::string from;                  // online id, at most 16 characters
    std::vector<std::string> members;  // 1-17 online ids of 1-16 characters
    std::string subject;
    std::string preview;
    std::string titleId;
    std::string titleName;
    std::string contentId;
    std::string communicationId;
    std::string account;
    std::string folderId = "1";
    bool hasExpiry = false;  // no expiry is stored as ''
    uint64_t expiryTick = 0;
    bool withAttachment = false;  // an application/octet-stream part
    bool withIcon = false;        // a PNG part named by X_GrpMsg_IndexIcon
    int indexIcon = -1;           // X_GrpMsg_IndexIcon as received; -1: 2 with an icon, else 0
    bool existMyselfTo = true;    // the account is a To recipient
    bool isAvatarUrl = false;
    int64_t operationId = 0;
    SourceKind source = SourceKind::File;
    uint64_t seed = 0;  // drives the writer's seams: boundary and data bytes
};

struct StoreOptions {
    std::string account = "user00";
    std::string communicationId = "QELX00001_00";
    uint64_t seed = 1;
    uint64_t now = 0;  // 0: a fixed default tick
};

// The default "now": 2026-12-01 00:00:00 UTC as a tick.
uint64_t DefaultNowTick();
// Ticks for a Unix time and back.
uint64_t TickFromUnixSeconds(int64_t seconds);
int64_t UnixSecondsFromTick(uint64_t tick);

// UIDs the writer stores: a decimal UID the store accepts (at most
// 4294967295) or a local id, at most kMaxUidLength characters.
inline constexpr size_t kMaxUidLength = 16;
bool IsStorableUid(const std::string& uid);

// The normalised member list: sorted, without repeats or empty names,
// joined by ",".
std::string JoinMembers(std::vector<std::string> members);

// The message's MIME source, composed with the MIME writer. The writer's
// seams (the frozen clock at dateTick, the framework random and the kernel's
// random words, both from seed) are set for the call and released after it,
// so that the same fields always give the same bytes. Empty when the writer
// refuses the message; *why (when given) then names the step and its code.
std::string ComposeEml(const MessageFields& message, std::string* why = nullptr);

// The index-th synthetic message of a store made with options.
MessageFields MakeSyntheticMessage(const StoreOptions& options, uint32_t index, uint32_t total);

// The bucket folder name of a UID ("0000064" for 100-199, "FAKE000" for a
// local id).
std::string BucketOf(const std::string& uid);

class MailStoreWriter {
  public:
    MailStoreWriter() = default;
    MailStoreWriter(const MailStoreWriter&) = delete;
    MailStoreWriter& operator=(const MailStoreWriter&) = delete;
    ~MailStoreWriter();

    // Creates DIR/messages.db with the schema, INBOX and the CacheConfig row
    // ('AccessTimeMax', and 'Account' with the online id when one is given).
    // False with error() set on failure, and when DIR/messages.db already
    // exists (nothing is changed then).
    bool Create(const std::string& directory, const std::string& onlineId = std::string());
    // Opens an existing store; a folder without "messages.db" is refused and
    // left as it was.
    bool Open(const std::string& directory);

    // Adds messages (row, group, source) in one transaction. A UID the store
    // would refuse, or one already in Mail or Eml (or earlier in the batch),
    // fails the whole batch.
    bool Add(const std::vector<MessageFields>& messages);
    bool Add(const MessageFields& message) { return Add(std::vector<MessageFields>{message}); }

    // Hooks of StoreGiven: `beforeFiles` runs once the UID is chosen and
    // before any file of it is written; `inTransaction` runs on the store's
    // connection before the commit. Either answering false rolls back.
    struct StoreHooks {
        std::function<bool(const std::string& uid)> beforeFiles;
        std::function<bool(sqlite3* db, const std::string& uid)> inTransaction;
    };
    // Stores one message whose source is `eml` as given, in one transaction:
    // the next decimal UID when message.uid is empty (written back into it),
    // the row, its WubGroup row, the Eml row when the source fits 8 KiB, and
    // the ".eml" file (".lock", ".tmp", rename, unlock). A failure leaves no
    // row and no file of the message.
    bool StoreGiven(MessageFields& message, const std::string& eml, const StoreHooks& hooks);
    // The busy wait of the store's connection (default 10 s).
    void SetBusyTimeout(int milliseconds);

    // Writes the N synthetic messages of options.
    bool Populate(const StoreOptions& options, uint32_t count);

    void Close();
    const std::string& error() const { return error_; }

  private:
    bool OpenDatabase(const std::string& directory, int flags);
    bool Exec(const char* sql);
    bool Prepare();
    // Writes the source's files; written receives the base path of each
    // message whose files it may have written.
    bool WriteSource(const MessageFields& message, const std::string& eml,
                     std::vector<std::string>& written);
    // The rows of one message inside the open transaction.
    bool InsertRows(const MessageFields& message, const std::string& eml, bool inTable);
    // Rolls back and removes the files written for the batch.
    bool Undo(const std::vector<std::string>& written);
    bool Fail(const std::string& what);

    std::string directory_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insertMail_ = nullptr;
    sqlite3_stmt* insertEml_ = nullptr;
    sqlite3_stmt* upsertGroup_ = nullptr;
    sqlite3_stmt* findUid_ = nullptr;
    std::string error_;
};

}  // namespace mailstore
