/*
 * Builds a mail store on disk: an SQLite database of message rows, plus a MIME source for each
 * message, kept as a file, in the Eml table or in both. Populate makes synthetic messages from a
 * seed and hands them to Add in batches; Add composes each source, while StoreGiven takes one
 * already composed. Both open a transaction, insert the rows, write the file and commit; a step
 * that fails inside the transaction goes through Undo, which rolls back and deletes the files
 * written. Create or Open must come first, as the methods share one database handle, its prepared
 * statements and error_.
 */
#include "tools/mailstore/mail_store_writer.h"

#include "store/cache_schema.h"
#include "store/cache_store.h"
#include "store/cache_text.h"

#include "mime/address_writer.h"
#include "mime/boundary.h"
#include "mime/data_descriptor.h"
#include "mime/header_writer.h"
#include "mime/mime_status.h"
#include "mime/multipart_writer.h"
#include "mime/part_writer.h"
#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"
#include "platform/testing/clock_seam.h"
#include "platform/testing/kernel_seam.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace mailstore {
namespace {

// Seconds from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 62135596800LL;
constexpr uint64_t kMicros = 1000000ULL;
// The largest source the Eml table takes from StoreGiven, and the size above which Add composes a
// table-only message again without its extra parts.
constexpr size_t kMaxEmlOnlyBytes = 8 * 1024;

constexpr unsigned char kPng1x1[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0x7a, 0x5e, 0xab, 0x3f,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

// SplitMix64: a small deterministic generator, one stream per message.
class Random {
  public:
    // Equal seeds give equal streams. Each draw advances state_, so adding, dropping or reordering
    // a draw changes the values that follow it.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // n must not be zero, as it is the divisor; the result lies in 0 to n - 1.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
    // Below(100) gives 0 to 99, so 0 percent never holds and 100 always does.
    bool Chance(uint32_t percent) { return Below(100) < percent; }

  private:
    uint64_t state_;
};

// RFC 5322 section 3.3 date in UTC.
std::string MailDate(uint64_t tick) {
    time_t seconds = static_cast<time_t>(UnixSecondsFromTick(tick));
    struct tm parts {};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &parts);
    return buffer;
}

// Header text on one line: CR and LF would end the header line.
std::string OneLine(const std::string& text) {
    std::string out = text;
    // Each character is replaced by itself, so the length stays the same: a CR LF pair becomes two
    // spaces.
    for (char& c : out) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return out;
}

// UTF-8 to the writer's 16-bit text (ill-formed bytes become U+FFFD).
std::u16string Text16(const std::string& utf8) {
    OruWString wide = Oru_Utf8ToWString(utf8.data(), static_cast<int32_t>(utf8.size()));
    return std::u16string(wide.GetText(), static_cast<size_t>(wide.GetLength()));
}

// What the MIME writer refused: the step and its code.
struct Refusal {
    // Set before the step runs, so that after a failure it still names the step that was refused.
    std::string step;
    int32_t code = mime::kMimeOk;
};

// Runs a writer into a counting output, then into a block of that size (and
// room for a NUL the writer may add); a failure's code goes to *code.
template <typename Writer>
bool WriteThrough(Writer writer, std::string& out, int32_t* code = nullptr) {
    // The writer runs twice and must give the same bytes both times, since the first run's count
    // sizes the block for the second. A failed count leaves the block empty and skips the second
    // run.
    mime::DataDescriptor counting{};
    int32_t rc = writer(&counting);
    std::vector<char> block(rc == mime::kMimeOk ? counting.length + 2 : 0, '\0');
    mime::DataDescriptor memory{};
    memory.kind = mime::kDataMemory;
    memory.capacity = static_cast<uint32_t>(block.size());
    memory.data = block.data();
    if (rc == mime::kMimeOk) {
        rc = writer(&memory);
    }
    if (rc != mime::kMimeOk) {
        if (code != nullptr) {
            *code = rc;
        }
        return false;
    }
    // The length the writer reports, not the block's size, ends the text, so the two spare bytes
    // stay out. On failure out keeps its old content.
    out.assign(block.data(), memory.length);
    return true;
}

// Line breaks are flattened before the conversion, so a value can't start a header line of its
// own. On failure refusal holds both the step and the code.
bool FieldLine(const char* name, const std::string& value, std::string& line, Refusal* refusal) {
    std::u16string text = Text16(OneLine(value));
    refusal->step = std::string("the ") + name + " line";
    return WriteThrough(
        [&](mime::DataDescriptor* out) { return mime::WriteHeaderLine(out, name, text.c_str()); },
        line, &refusal->code);
}

// names may be null, which passes a null display name for each address; otherwise it needs at
// least as many entries as addresses. The pointer lists only borrow the strings, so both vectors
// must outlive the call.
bool AddressLine(const char* name, const std::vector<std::u16string>* names,
                 const std::vector<std::string>& addresses, std::string& line, Refusal* refusal) {
    refusal->step = std::string("the ") + name + " line";
    std::vector<const char16_t*> namePointers;
    std::vector<const char*> addressPointers;
    for (size_t i = 0; i < addresses.size(); ++i) {
        namePointers.push_back(names != nullptr ? (*names)[i].c_str() : nullptr);
        addressPointers.push_back(addresses[i].c_str());
    }
    return WriteThrough(
        [&](mime::DataDescriptor* out) {
            return mime::WriteAddressListHeader(out, namePointers.data(), addressPointers.data(),
                                                static_cast<uint32_t>(addressPointers.size()),
                                                name);
        },
        line, &refusal->code);
}

// Only the characters a msg-id's left part may hold (RFC 5322 section 3.6.4).
std::string AtomText(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The cast matters: isalnum is undefined for a negative char, which a UTF-8 byte can be. A
        // local id's space becomes a dash, so "F ID" turns into "F-ID".
        out += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '-';
    }
    return out;
}

// width is a minimum, filled with leading zeros: Hex(100, 7) is "0000064". A longer value is
// written in full, not cut.
std::string Hex(uint64_t value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llx", width, static_cast<unsigned long long>(value));
    return buffer;
}

// Makes one level only, so the parent must exist. A name that is already there counts as success,
// which lets messages of one bucket share their folder.
bool MakeDir(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Replaces what the file held; empty bytes give an empty file, as the ".lock" needs. The stream is
// closed before its state is read, because the last buffered bytes may fail only then.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// A name is picked by a draw modulo the count, so adding or removing one changes what a given seed
// generates.
const char* const kFriends[] = {
    "aoi_k",   "ben.t",  "chen-li", "dana99",   "eiji",      "farah_m", "gus",     "hana2",
    "ivan_p",  "jun.k",  "kim-s",   "lea",      "mori_taro", "nadia",   "oskar_v", "pia",
    "quinn-r", "rafa.g", "sora",    "tomoko_y", "ulla",      "vik",     "wen_h",   "xavi.b",
};
constexpr uint32_t kFriendCount = sizeof(kFriends) / sizeof(kFriends[0]);

// One entry holds a line break and another holds quotes. The row keeps such a subject as it is,
// while the header line gets it through OneLine.
const char* const kSubjects[] = {
    "Join my game",     "Race tonight, 9pm?",          "Save data for \"Level 3\"",
    "Rematch",          "Team up\r\nthis weekend",     "Gift for you",
    "Photo mode shots", "Tournament bracket, round 2",
};

// The message through the MIME writer: the header section, then a text
// part, the icon (part index 1, as X_GrpMsg_IndexIcon 2 names it) and the
// data part, in a multipart/mixed body with a boundary of the writer's own.
bool ComposeWithWriter(const MessageFields& message, std::string& eml, Refusal* refusal) {
    // The data part's bytes come first: the boundary seeds the framework
    // random anew from the clock.
    bool withData = message.withAttachment || message.messageKind == kKindDataMessage;
    std::string data;
    if (withData) {
        // The remainder is at most 1791, so the data part has 256 to 2047 bytes.
        size_t size = 256 + static_cast<size_t>(Oru_rand()) % 1792;
        for (size_t i = 0; i < size; ++i) {
            data += static_cast<char>((static_cast<uint32_t>(Oru_rand()) >> 3) & 0xff);
        }
    }
    std::vector<std::string> lines;
    std::string line;
    uint64_t now = 0;
    char date[64];
    // If the clock can't be read or its date can't be formatted, the message's own tick supplies
    // the Date line instead.
    if (Rtc_GetCurrentTick(&now) == 0 && Rtc_FormatMailDate(date, sizeof date, &now) >= 0) {
        lines.push_back(std::string("Date: ") + date);
    } else {
        lines.push_back("Date: " + MailDate(message.dateTick));
    }
    // One name for the one From address, as AddressLine pairs them by index.
    std::vector<std::u16string> fromName{Text16(message.from)};
    if (!AddressLine("From", &fromName, {OneLine(message.from) + "@hx.example"}, line, refusal)) {
        return false;
    }
    lines.push_back(line);
    std::vector<std::string> to;
    for (const std::string& member : message.members) {
        to.push_back(OneLine(member) + "@hx.example");
    }
    // Without members there is no To line at all, rather than an empty one.
    if (!to.empty()) {
        if (!AddressLine("To", nullptr, to, line, refusal)) {
            return false;
        }
        lines.push_back(line);
    }
    const std::pair<const char*, const std::string*> texts[] = {
        {"Subject", &message.subject},
        {"X-GrpMsg-HXCommunicationID", &message.communicationId},
        {"X-GrpMsg-TitleID", &message.titleId},
        {"X-GrpMsg-TitleName", &message.titleName},
        {"X-GrpMsg-ContentID", &message.contentId},
    };
    // An empty value isn't skipped: it goes to the writer like the others, and the first refusal
    // ends the whole message.
    for (const auto& [name, value] : texts) {
        if (!FieldLine(name, *value, line, refusal)) {
            return false;
        }
        lines.push_back(line);
    }
    // The seed in 16 hex digits, then the UID: seed 42 and UID 12 give "000000000000002a.12"
    // before the at sign.
    lines.push_back("Message-ID: <" + Hex(message.seed, 16) + "." + AtomText(message.uid) +
                    "@hx.example>");
    lines.push_back("X-GrpMsg-MessageKind: " + std::to_string(message.messageKind));
    if (message.hasExpiry) {
        lines.push_back("X-GrpMsg-ExpiredDate: " + MailDate(message.expiryTick));
    }
    if (message.withIcon) {
        lines.push_back("X-GrpMsg-IndexIcon: 2");
    }
    // Multipart even with the text part alone, as the service's messages
    // are; the writer's own boundary, which ComposeMultipart then keeps.
    refusal->step = "the boundary";
    // This has to come before the header section is written, because the Content-Type line quotes
    // the boundary that the body will use.
    if ((refusal->code = mime::MakeBoundary(nullptr)) != mime::kMimeOk) {
        return false;
    }
    lines.push_back(std::string("Content-Type: multipart/mixed; boundary=\"") +
                    mime::CurrentBoundary() + "\"");
    // Taken only when lines is complete: a later push_back could move the strings and leave these
    // pointers dangling.
    std::vector<const char*> linePointers;
    for (const std::string& l : lines) {
        linePointers.push_back(l.c_str());
    }
    std::string header;
    refusal->step = "the header section";
    if (!WriteThrough(
            [&](mime::DataDescriptor* out) {
                return mime::WriteMimeHeaderStart(out, linePointers.data(),
                                                  static_cast<uint32_t>(linePointers.size()));
            },
            header, &refusal->code)) {
        return false;
    }
    // The descriptor borrows header's buffer, as those of the parts borrow body, icon and data.
    // All of them must stay alive and unchanged until ComposeMultipart has run for the second
    // time.
    mime::DataDescriptor headerSection{};
    headerSection.kind = mime::kDataMemory;
    headerSection.tag = mime::kTagHeaderSection;
    headerSection.length = static_cast<uint32_t>(header.size());
    headerSection.data = header.data();

    std::vector<mime::DataDescriptor> parts;
    // The text part is never empty, since an empty preview is replaced by a fixed phrase here; the
    // row still gets the empty preview.
    std::u16string body =
        Text16(message.preview.empty() ? std::string("(no text)") : message.preview);
    mime::DataDescriptor text{};
    text.kind = mime::kDataMemory;
    text.tag = mime::kPartSourceText;
    // The length counts bytes, not characters: "Hi" is two 16-bit units and so 4.
    text.length = static_cast<uint32_t>(body.size() * 2);
    text.data = body.data();
    parts.push_back(text);
    std::u16string iconName = u"icon.png";
    // The explicit size is needed because the image holds zero bytes, at which a C string would
    // end.
    std::string icon(reinterpret_cast<const char*>(kPng1x1), sizeof kPng1x1);
    if (message.withIcon) {
        mime::DataDescriptor part{};
        part.kind = mime::kDataMemory;
        part.tag = mime::kPartSourcePng;
        part.name = iconName.c_str();
        part.length = static_cast<uint32_t>(icon.size());
        part.data = icon.data();
        parts.push_back(part);
    }
    std::u16string dataName = u"data.bin";
    // Follows the icon if there is one, so its part index is 2 with an icon and 1 without.
    if (withData) {
        mime::DataDescriptor part{};
        part.kind = mime::kDataMemory;
        part.tag = mime::kPartSourceData;
        part.name = dataName.c_str();
        part.length = static_cast<uint32_t>(data.size());
        part.data = data.data();
        parts.push_back(part);
    }
    refusal->step = "the message's parts";
    return WriteThrough(
        [&](mime::DataDescriptor* out) {
            return mime::ComposeMultipart(out, &headerSection, parts.data(),
                                          static_cast<uint32_t>(parts.size()));
        },
        eml, &refusal->code);
}

}  // namespace

// Second 0 gives tick 62135596800000000. A time before the year 1 would be negative before the
// cast and wrap to a huge tick.
uint64_t TickFromUnixSeconds(int64_t seconds) {
    return static_cast<uint64_t>(seconds + kUnixEpochSeconds) * kMicros;
}

// The division drops the fraction of a second. The subtraction is signed, so a tick before 1970
// gives a negative result: tick 0 is -62135596800.
int64_t UnixSecondsFromTick(uint64_t tick) {
    return static_cast<int64_t>(tick / kMicros) - kUnixEpochSeconds;
}

// A fixed time rather than the current one, so that a seed gives the same store on whichever day
// it is generated.
uint64_t DefaultNowTick() {
    return TickFromUnixSeconds(1796083200);  // 2026-12-01T00:00:00Z
}

// The members are taken by value, so the caller's list keeps its order. InsertRows uses the one
// result for both the Mail row and the group's key.
std::string JoinMembers(std::vector<std::string> members) {
    // The cache store's own normalisation, so that a message's MemberList
    // matches the list the mail client normalises and the WubGroup row.
    std::string out;
    (void)store::SortUniqueJoin(members, out);
    return out;
}

// Groups a hundred decimal UIDs in a folder: 1234 is rounded down to 1200, which is hex "00004b0",
// and 1 to 99 share "0000000". Local ids, in either spelling, go to one folder of their own. The
// highest decimal UID, 4294967295, gives the eight digits "ffffffa0". WriteSource and the icon
// path both depend on this mapping, so a change would separate them from existing stores.
std::string BucketOf(const std::string& uid) {
    if (uid.compare(0, 4, "F ID") == 0 || uid.compare(0, 4, " FID") == 0) {
        return "FAKE000";
    }
    uint64_t value = std::strtoull(uid.c_str(), nullptr, 10);
    return Hex(value / 100 * 100, 7);
}

// Returns empty text on failure, which callers take as the sign of refusal, and fills *why only
// then. A refused message thus never passes for a short one.
std::string ComposeEml(const MessageFields& message, std::string* why) {
    // The message's seed drives the writer's seams: its clock (the Date line
    // and the boundary's seed), the framework random and the kernel's random
    // words (the boundary, the data part's bytes), so that a seed always
    // gives the same file.
    qeltest::FreezeClock(message.dateTick);
    // The seed's halves become the two words, the second made odd and so never zero. For seed
    // 0x0000000200000005 they are 5 and 3, and the framework random starts from 5 ^ 2 = 7.
    qeltest::FixRandomWords(static_cast<uint32_t>(message.seed),
                            static_cast<uint32_t>(message.seed >> 32) | 1);
    Oru_srand(static_cast<uint32_t>(message.seed ^ (message.seed >> 32)));
    std::string eml;
    Refusal refusal;
    bool composed = ComposeWithWriter(message, eml, &refusal);
    // Both seams are released here whatever the composing returned. An early return between the
    // freeze and this point would leave the clock and the random words fixed for later callers.
    qeltest::ReleaseRandomWords();
    qeltest::ReleaseClock();
    if (!composed && why != nullptr) {
        *why = refusal.step + ": error " + std::to_string(refusal.code) + " (" +
               mime::MimeStatusName(refusal.code) + ")";
    }
    return composed ? eml : std::string();
}

// The random stream depends on the seed and the index alone, so a message can be made without its
// predecessors; total only shifts its times. index must be below total, or the age would wrap.
MessageFields MakeSyntheticMessage(const StoreOptions& options, uint32_t index, uint32_t total) {
    Random random(options.seed * 0x100000001b3ULL + index);
    MessageFields m;
    m.seed = random.Next();
    uint64_t now = options.now != 0 ? options.now : DefaultNowTick();
    // Older messages first; about one minute apart, with some sharing their
    // receive time so that the ROWID tie-break matters.
    uint64_t age = static_cast<uint64_t>(total - index) * 60 * kMicros;
    m.dateTick = now - age - random.Below(30) * kMicros;
    // Index 12 of 100 is 88 minutes old but is received 87 minutes before now, the very tick of
    // index 13. The date lies up to 29 seconds before the usual receive time and the sending up to
    // 4 more, so send, date and receive keep their order.
    m.recvTick = (index % 13 == 12) ? now - age + 60 * kMicros : now - age;
    m.sendTick = m.dateTick - random.Below(5) * kMicros;
    // Happens at index 96, 193, 290 and so on. As 97 is odd, the parity changes each time and the
    // two spellings alternate.
    if (index % 97 == 96) {
        // A locally made placeholder, in both spellings.
        m.uid = std::string(index % 2 == 0 ? "F ID" : " FID") +
                Hex(random.Next() & 0xffffffffULL, 8) + Hex(random.Below(0x10000), 4);
        for (char& c : m.uid) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    } else {
        // Numbering starts at 1 and follows the index, so populating the same store twice repeats
        // UIDs, which Add refuses.
        m.uid = std::to_string(index + 1);
    }
    bool invitation = random.Chance(60);
    m.messageKind = invitation ? kKindInvitation : kKindDataMessage;
    m.messageTypeId = invitation ? kTypeInvitation : kTypeDataMessage;
    if (random.Chance(3)) {
        m.messageTypeId = -1;
    }
    // Each flag has its own draw, so a message can carry several at once, even seen and deleted
    // together.
    if (random.Chance(50))
        m.flags |= kFlagSeen;
    if (random.Chance(5))
        m.flags |= kFlagDeleted;
    if (random.Chance(10))
        m.flags |= kFlagAttachmentUsed;
    if (random.Chance(5))
        m.flags |= kFlagFlagged;
    if (random.Chance(3))
        m.flags |= kFlagAnswered;
    // One draw splits three ways: 0 to 29 has no expiry, 30 to 49 expired 1 to 30 days ago, and 50
    // to 99 expires 1 to 90 days ahead.
    uint32_t expiry = random.Below(100);
    if (expiry < 30) {
        m.hasExpiry = false;
    } else if (expiry < 50) {
        m.hasExpiry = true;
        m.expiryTick = now - (1 + random.Below(30)) * 86400 * kMicros;
    } else {
        m.hasExpiry = true;
        m.expiryTick = now + (1 + random.Below(90)) * 86400 * kMicros;
    }
    // Counts the names beside the account: 1 gives two names in all and 3 gives four, while 17 is
    // held to 17 by the loop's second condition.
    uint32_t memberCount = random.Chance(2) ? 17 : 1 + random.Below(3);
    m.from = kFriends[random.Below(kFriendCount)];
    m.members.push_back(options.account.substr(0, 16));
    m.members.push_back(m.from);
    // Distinct members: the group's list holds 1 to 17 names.
    while (m.members.size() < memberCount + 1 && m.members.size() < 17) {
        const char* friendName = kFriends[random.Below(kFriendCount)];
        if (std::find(m.members.begin(), m.members.end(), friendName) == m.members.end()) {
            m.members.push_back(friendName);
        }
    }
    m.subject = std::string(kSubjects[random.Below(sizeof(kSubjects) / sizeof(kSubjects[0]))]) +
                " #" + std::to_string(index + 1);
    m.preview = random.Chance(20) ? "Line one,\r\nline \"two\""
                                  : "See you there " + std::to_string(index % 50);
    m.titleId = "QELT" + std::to_string(10000 + random.Below(5));
    m.titleName = random.Chance(10) ? "Caf\xc3\xa9 Racer" : "Star Runner";
    m.contentId = "QC0001-QELT00001_00-" + Hex(random.Below(0x10000), 4);
    m.communicationId = options.communicationId;
    m.account = options.account;
    // A data message has an attachment without a draw; an invitation draws for it. The draws after
    // this line therefore stand at different places in the stream for the two kinds.
    m.withAttachment = !invitation || random.Chance(20);
    m.withIcon = random.Chance(30);
    m.isAvatarUrl = random.Chance(50);
    // The upper 32 bits are 0 or 1 and the lower ones 0 to 99, so some ids exceed 32 bits: 1 and 7
    // give 4294967303.
    m.operationId = (static_cast<int64_t>(random.Below(2)) << 32) | random.Below(100);
    // 85 percent get a file, 10 percent only a table row, and 5 percent a file whose lock stays.
    uint32_t source = random.Below(100);
    m.source = source < 85   ? SourceKind::File
               : source < 95 ? SourceKind::EmlOnly
                             : SourceKind::Locked;
    return m;
}

MailStoreWriter::~MailStoreWriter() {
    Close();
}

// Must run before another call on db_, since SQLite keeps only the latest error text. It returns
// false so that a caller can report and leave in one statement.
bool MailStoreWriter::Fail(const std::string& what) {
    error_ = what + (db_ != nullptr ? std::string(": ") + sqlite3_errmsg(db_) : std::string());
    return false;
}

// The message is allocated by SQLite and is copied into error_ before it is freed. It can be null,
// and freeing null does nothing.
bool MailStoreWriter::Exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        error_ = std::string("SQL failed: ") + (message != nullptr ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

// A UID also becomes a file name and picks a folder, so Add and StoreGiven ask this before they
// build a path from it.
bool IsStorableUid(const std::string& uid) {
    return uid.size() <= kMaxUidLength && store::IsAcceptedUid(uid);
}

bool MailStoreWriter::Create(const std::string& directory, const std::string& onlineId) {
    if (!MakeDir(directory)) {
        error_ = "cannot create " + directory;
        return false;
    }
    // A second create would add every message again beside the first ones.
    struct stat st {};
    // lstat doesn't follow links, so even a dangling link in this place stops the create. So does
    // a failure other than ENOENT, as then the absence isn't established.
    if (::lstat((directory + "/messages.db").c_str(), &st) == 0 || errno != ENOENT) {
        error_ = directory + "/messages.db already exists; use add to extend a store";
        return false;
    }
    if (!OpenDatabase(directory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
        return false;
    }
    for (const char* part : store::kSchemaScript) {
        if (!Exec(part)) {
            return false;
        }
    }
    // Beyond the schema script: the columns the statements name and the
    // message sources kept in the database.
    sqlite3_stmt* probe = nullptr;
    // Preparing a statement fails when it names an unknown column, so this tests for Account
    // without reading a row. IconPath isn't probed; the two columns are added as a pair.
    bool hasAccount =
        sqlite3_prepare_v2(db_, "SELECT Account FROM Mail", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!hasAccount && (!Exec("ALTER TABLE Mail ADD COLUMN Account TEXT") ||
                        !Exec("ALTER TABLE Mail ADD COLUMN IconPath TEXT"))) {
        return false;
    }
    if (!Exec("CREATE TABLE IF NOT EXISTS Eml (UID TEXT PRIMARY KEY, Message TEXT);"
              "INSERT OR IGNORE INTO Folder (FolderID, IMAPFolderID, FolderName, Attribute, "
              "LocalAttribute, "
              "Separator) VALUES ('1', 1, 'INBOX', 0, 0, '/');")) {
        return false;
    }
    if (!onlineId.empty()) {
        // The store's own online id: the resident service names the account
        // by it.
        sqlite3_stmt* row = nullptr;
        // The chain stops at the first call that fails. The finalize below runs in either case,
        // and a statement that was never prepared is null, which it accepts.
        bool stored = sqlite3_prepare_v2(db_,
                                         "REPLACE INTO CacheConfig (Key, INT_Val, TEXT_Val) "
                                         "VALUES ('Account', NULL, ?1)",
                                         -1, &row, nullptr) == SQLITE_OK &&
                      sqlite3_bind_text(row, 1, onlineId.c_str(),
                                        static_cast<int>(onlineId.size()),
                                        SQLITE_TRANSIENT) == SQLITE_OK &&
                      sqlite3_step(row) == SQLITE_DONE;
        sqlite3_finalize(row);
        if (!stored) {
            return Fail("cannot store the account's online id");
        }
    }
    // Comes last because the statements name Account, IconPath and the Eml table, and SQLite
    // checks such names when it prepares them.
    return Prepare();
}

// Without the create flag a missing database is an error, not a new empty store. The statements
// are prepared at the first Add or StoreGiven.
bool MailStoreWriter::Open(const std::string& directory) {
    return OpenDatabase(directory, SQLITE_OPEN_READWRITE);
}

bool MailStoreWriter::OpenDatabase(const std::string& directory, int flags) {
    // Drops the statements and handle of an earlier store; the old statements would otherwise stay
    // bound to the old database.
    Close();
    directory_ = directory;
    std::string path = directory + "/messages.db";
    // SQLite usually hands out a handle even when the open fails, so Fail can read the reason from
    // it and a later Close frees it.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        return Fail("cannot open " + path);
    }
    // Wait up to ten seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 10000);
    return true;
}

bool MailStoreWriter::Prepare() {
    if (insertMail_ != nullptr) {
        return true;
    }
    // CompId is one more than the highest so far, or 1 in an empty table. ?4 fills both Size and
    // DiskSize. ?24 stands out of order so that ?12 to ?23 remain one run of texts, which
    // InsertRows binds in a loop; a new text column must keep that run and the loop's array in
    // step.
    const char* mail =
        "INSERT INTO Mail (CompId, SendDate, DateTime, Flags, Size, DiskSize, "
        "X_GrpMsg_ExpiredDate, "
        "X_GrpMsg_IndexIcon, X_GrpMsg_MessageKind, X_GrpMsg_ConvertType, MessageTypeId, "
        "OperationId, RecvDate, "
        "AccessTime, isAvatarUrl, ExistMyselfTo, UID, FolderID, From_, Subject, Preview, "
        "X_GrpMsg_TitleID, "
        "X_GrpMsg_HXCommunicationID, X_GrpMsg_TitleName, X_GrpMsg_ContentID, MemberList, Account, "
        "IconPath) "
        "VALUES ((SELECT ifnull(max(CompId),0)+1 FROM Mail), ?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7, 0, "
        "?8, ?9, ?10, 0, "
        "?11, ?24, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)";
    const char* eml = "INSERT INTO Eml (UID, Message) VALUES (?1, ?2)";
    // Both tables are searched, because a UID counts as taken even if only a source is stored
    // under it. One row is enough for the answer.
    const char* taken =
        "SELECT 1 FROM Mail WHERE UID = ?1 UNION ALL SELECT 1 FROM Eml WHERE UID = ?1";
    // One row for each member list, which needs a unique MemberList in the schema. LastUpdate only
    // moves forward: a stored 500 stays when a message received at 300 arrives.
    const char* group =
        "INSERT INTO WubGroup (LastUpdate, MemberList) VALUES (?1, ?2) "
        "ON CONFLICT(MemberList) DO UPDATE SET LastUpdate = max(LastUpdate, excluded.LastUpdate)";
    if (sqlite3_prepare_v2(db_, mail, -1, &insertMail_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, eml, -1, &insertEml_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, group, -1, &upsertGroup_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, taken, -1, &findUid_, nullptr) != SQLITE_OK) {
        return Fail("cannot prepare the inserts");
    }
    return true;
}

bool MailStoreWriter::WriteSource(const MessageFields& message, const std::string& eml,
                                  std::vector<std::string>& written) {
    // A table-only message has no file, and InsertRows has already stored its source.
    if (message.source == SourceKind::EmlOnly) {
        return true;
    }
    std::string folder = directory_ + "/" + BucketOf(message.uid);
    if (!MakeDir(folder)) {
        error_ = "cannot create " + folder;
        return false;
    }
    std::string base = folder + "/" + message.uid;
    struct stat st {};
    // Checked before the path is added to written; otherwise Undo would delete a source that
    // belongs to an earlier message.
    if (::lstat((base + ".eml").c_str(), &st) == 0 || errno != ENOENT) {
        error_ = base + ".eml already exists";
        return false;
    }
    // Recorded before the first write, so that Undo also removes what a half-finished attempt
    // left.
    written.push_back(base);
    // The resident service's order: the ".lock" while the source is written
    // to ".tmp", the rename to ".eml", then the ".lock" goes.
    if (!WriteFile(base + ".lock", "") || !WriteFile(base + ".tmp", eml) ||
        std::rename((base + ".tmp").c_str(), (base + ".eml").c_str()) != 0) {
        error_ = "cannot write " + base + ".eml";
        return false;
    }
    // For a locked message the ".lock" is left in place on purpose, as if the writing were still
    // going on.
    if (message.source == SourceKind::File && std::remove((base + ".lock").c_str()) != 0) {
        error_ = "cannot remove " + base + ".lock";
        return false;
    }
    return true;
}

bool MailStoreWriter::Undo(const std::vector<std::string>& written) {
    // The rollback goes through Exec, which overwrites error_ if it fails; the caller should see
    // the first error, so it is put back at the end.
    std::string kept = error_;
    Exec("ROLLBACK");
    for (const std::string& base : written) {
        for (const char* suffix : {".eml", ".tmp", ".lock"}) {
            // The result is ignored, since usually not all three files exist. Bucket folders stay,
            // as other messages may use them.
            std::remove((base + suffix).c_str());
        }
    }
    error_ = kept;
    return false;
}

// Expects an open transaction: when a later insert fails, the rows already added go away only
// through the caller's rollback.
bool MailStoreWriter::InsertRows(const MessageFields& m, const std::string& eml, bool inTable) {
    std::string members = JoinMembers(m.members);
    std::string iconPath =
        m.withIcon ? "mail/icons/" + BucketOf(m.uid) + "/" + m.uid + ".png" : "";
    sqlite3_stmt* s = insertMail_;
    // SQLite refuses to bind to a statement that is still running, so the reset comes first. It
    // keeps the old bindings, so each parameter must be bound anew or the previous message's value
    // would be stored.
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, static_cast<int64_t>(m.sendTick));
    sqlite3_bind_int64(s, 2, static_cast<int64_t>(m.dateTick));
    sqlite3_bind_int64(s, 3, m.flags);
    sqlite3_bind_int64(s, 4, static_cast<int64_t>(eml.size()));
    if (m.hasExpiry) {
        sqlite3_bind_int64(s, 5, static_cast<int64_t>(m.expiryTick));
    } else {
        // No expiry is the empty text: the mailer's conditions test
        // X_GrpMsg_ExpiredDate = '' or its cast above now.
        sqlite3_bind_text(s, 5, "", 0, SQLITE_STATIC);
    }
    // An index of 0 or more given by the caller wins; a negative one means it is derived from
    // withIcon.
    sqlite3_bind_int(s, 6, m.indexIcon >= 0 ? m.indexIcon : (m.withIcon ? 2 : 0));
    sqlite3_bind_int(s, 7, m.messageKind);
    sqlite3_bind_int(s, 8, m.messageTypeId);
    sqlite3_bind_int64(s, 9, m.operationId);
    sqlite3_bind_int64(s, 10, static_cast<int64_t>(m.recvTick));
    sqlite3_bind_int(s, 11, m.isAvatarUrl ? 1 : 0);
    // The order is that of ?12 to ?23 in the insert. A swap here would put texts in the wrong
    // columns without an error.
    const std::string* texts[] = {
        &m.uid,     &m.folderId,        &m.from,      &m.subject,   &m.preview,
        &m.titleId, &m.communicationId, &m.titleName, &m.contentId, &members,
        &m.account, &iconPath};
    for (int i = 0; i < 12; ++i) {
        sqlite3_bind_text(s, 12 + i, texts[i]->c_str(), static_cast<int>(texts[i]->size()),
                          SQLITE_TRANSIENT);
    }
    // Must follow the loop, which has just bound the empty text: a message without an icon gets
    // NULL as its IconPath.
    if (m.withIcon == false) {
        sqlite3_bind_null(s, 23);
    }
    sqlite3_bind_int(s, 24, m.existMyselfTo ? 1 : 0);
    if (sqlite3_step(s) != SQLITE_DONE) {
        return Fail("cannot insert message " + m.uid);
    }
    sqlite3_reset(upsertGroup_);
    sqlite3_bind_int64(upsertGroup_, 1, static_cast<int64_t>(m.recvTick));
    sqlite3_bind_text(upsertGroup_, 2, members.c_str(), static_cast<int>(members.size()),
                      SQLITE_TRANSIENT);
    if (sqlite3_step(upsertGroup_) != SQLITE_DONE) {
        return Fail("cannot insert the group of " + m.uid);
    }
    // Add sets this for table-only messages, StoreGiven for sources that are small enough.
    if (inTable) {
        sqlite3_reset(insertEml_);
        sqlite3_bind_text(insertEml_, 1, m.uid.c_str(), static_cast<int>(m.uid.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insertEml_, 2, eml.c_str(), static_cast<int>(eml.size()),
                          SQLITE_TRANSIENT);
        if (sqlite3_step(insertEml_) != SQLITE_DONE) {
            return Fail("cannot insert the source of " + m.uid);
        }
    }
    return true;
}

bool MailStoreWriter::Add(const std::vector<MessageFields>& messages) {
    if (db_ == nullptr || !Prepare()) {
        return Fail("store not open");
    }
    // IMMEDIATE takes the write lock at once, so no other connection can add a UID between the
    // lookup and the insert.
    if (!Exec("BEGIN IMMEDIATE")) {
        return false;
    }
    // A failed step leaves nothing of the batch behind: no rows and none of
    // the files written for it.
    std::vector<std::string> written;
    for (const MessageFields& m : messages) {
        if (!IsStorableUid(m.uid)) {
            error_ =
                "UID \"" + m.uid + "\" is neither a decimal UID up to 4294967295 nor a local id";
            return Undo(written);
        }
        // The batch's own rows count too: they are in the open transaction.
        sqlite3_reset(findUid_);
        sqlite3_bind_text(findUid_, 1, m.uid.c_str(), static_cast<int>(m.uid.size()),
                          SQLITE_TRANSIENT);
        int found = sqlite3_step(findUid_);
        // Reset again right after the step, so that a lookup which stopped on a row doesn't stay
        // open during the rollback.
        sqlite3_reset(findUid_);
        if (found != SQLITE_DONE) {
            if (found == SQLITE_ROW) {
                error_ = "UID " + m.uid + " already exists";
                return Undo(written);
            }
            Fail("cannot look up UID " + m.uid);
            return Undo(written);
        }
        std::string why;
        std::string eml = ComposeEml(m, &why);
        // The second try keeps the seed and drops the attachment and icon flags. A refused first
        // try is empty, so it doesn't get here.
        if (m.source == SourceKind::EmlOnly && eml.size() > kMaxEmlOnlyBytes) {
            MessageFields smaller = m;
            smaller.withAttachment = false;
            smaller.withIcon = false;
            eml = ComposeEml(smaller, &why);
        }
        if (eml.empty()) {
            error_ = "the MIME writer refused message " + m.uid + ", " + why;
            return Undo(written);
        }
        // Generated stores keep only the sources without a file in the Eml
        // table.
        if (!InsertRows(m, eml, m.source == SourceKind::EmlOnly) ||
            !WriteSource(m, eml, written)) {
            return Undo(written);
        }
    }
    // A failed commit is undone like any other step, or the files would remain without rows.
    return Exec("COMMIT") || Undo(written);
}

// m belongs to the caller and is changed: it gets the chosen UID and SourceKind::File. eml is
// stored as given, without a pass through the MIME writer.
bool MailStoreWriter::StoreGiven(MessageFields& m, const std::string& eml,
                                 const StoreHooks& hooks) {
    if (db_ == nullptr || !Prepare()) {
        return Fail("store not open");
    }
    if (!Exec("BEGIN IMMEDIATE")) {
        return false;
    }
    std::vector<std::string> written;
    // Chosen inside the transaction, so two writers can't pick the same number. The GLOB pairs
    // keep texts made only of digits, which leaves out local ids.
    if (m.uid.empty()) {
        // The next decimal UID after every decimal one in Mail and Eml.
        sqlite3_stmt* next = nullptr;
        const char* sql =
            "SELECT max(n) FROM (SELECT max(CAST(UID AS INTEGER)) AS n FROM Mail WHERE UID "
            "GLOB '[0-9]*' AND UID NOT GLOB '*[^0-9]*' UNION ALL SELECT max(CAST(UID AS INTEGER)) "
            "FROM Eml WHERE UID GLOB '[0-9]*' AND UID NOT GLOB '*[^0-9]*')";
        int64_t last = 0;
        bool read = sqlite3_prepare_v2(db_, sql, -1, &next, nullptr) == SQLITE_OK &&
                    sqlite3_step(next) == SQLITE_ROW;
        // An aggregate gives a row even for empty tables. Its value is then NULL, which reads as
        // 0, so the first UID is 1.
        if (read) {
            last = sqlite3_column_int64(next, 0);
        }
        sqlite3_finalize(next);
        // 4294967295 is the highest decimal UID, so a store that has reached it gets no further
        // number.
        if (!read || last >= 4294967295LL) {
            Fail("cannot choose the next UID");
            return Undo(written);
        }
        m.uid = std::to_string(last + 1);
    }
    if (!IsStorableUid(m.uid)) {
        error_ = "UID \"" + m.uid + "\" cannot be stored";
        return Undo(written);
    }
    // Runs before the message's rows and files exist, once the UID is settled. A false result
    // abandons the delivery; an unset hook is skipped.
    if (hooks.beforeFiles && !hooks.beforeFiles(m.uid)) {
        error_ = "the delivery could not record UID " + m.uid;
        return Undo(written);
    }
    m.source = SourceKind::File;
    // A source of up to 8192 bytes is stored twice, in the Eml table and as a file; one byte more
    // and only the file has it.
    if (!InsertRows(m, eml, eml.size() <= kMaxEmlOnlyBytes) || !WriteSource(m, eml, written)) {
        return Undo(written);
    }
    // The hook works on the same connection, so what it writes is committed or rolled back with
    // the message. It must not end the transaction itself.
    if (hooks.inTransaction && !hooks.inTransaction(db_, m.uid)) {
        Fail("cannot finish the delivery of " + m.uid);
        return Undo(written);
    }
    return Exec("COMMIT") || Undo(written);
}

// Does nothing without an open store, and each open sets the timeout back to ten seconds, so this
// belongs after Create or Open.
void MailStoreWriter::SetBusyTimeout(int milliseconds) {
    if (db_ != nullptr) {
        sqlite3_busy_timeout(db_, milliseconds);
    }
}

// Each batch is its own transaction: 12000 messages go in as 5000, 5000 and 2000, and if the third
// fails the first two stay. The full count is passed on as the total, so the ages run on across
// batches.
bool MailStoreWriter::Populate(const StoreOptions& options, uint32_t count) {
    constexpr uint32_t kBatch = 5000;
    for (uint32_t start = 0; start < count; start += kBatch) {
        std::vector<MessageFields> batch;
        for (uint32_t i = start; i < count && i < start + kBatch; ++i) {
            batch.push_back(MakeSyntheticMessage(options, i, count));
        }
        if (!Add(batch)) {
            return false;
        }
    }
    return true;
}

void MailStoreWriter::Close() {
    // The statements go before the handle, because sqlite3_close refuses while one is left.
    // Finalizing null does nothing, so closing twice or before any open is harmless.
    sqlite3_finalize(insertMail_);
    sqlite3_finalize(insertEml_);
    sqlite3_finalize(upsertGroup_);
    sqlite3_finalize(findUid_);
    // Null again, so that Prepare makes new statements after the next open instead of keeping the
    // freed ones.
    insertMail_ = insertEml_ = upsertGroup_ = findUid_ = nullptr;
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

}  // namespace mailstore
