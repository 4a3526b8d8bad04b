/*
 * Turns a command and its words into calls on the mailer proxy, and prints the message or detail
 * that a later event brings back. Run checks the words and starts the operation; the outcome
 * arrives through OnNotify. Detail buffers and outgoing messages are stored in the object before
 * the proxy is called and are not removed, so they outlast the jobs using them. Detail answers are
 * matched to requests by order alone, the oldest unanswered one first. One mutex guards the
 * queues, the answer counter and the overflow flag, and is not held while the proxy or the printer
 * is called.
 */
#include "tools/mailerdrive/content_commands.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/date_time_value.h"
#include "common/destination.h"
#include "core/message_param.h"
#include "mailer/mailer_proxy_interface.h"

namespace mailerdrive {

namespace {

// Both lengths of a detail start at this value. It is above any capacity StartDetail accepts, so a
// length that was not written cannot pass for a real one in PrintDetail.
constexpr uint32_t kUntouched = 0xFFFFFFFFu;
// Added behind each buffer but left out of the capacity given to the proxy, so a job that keeps to
// its capacity does not touch these bytes.
constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuard = 0xA5;
// The most a buffer of a detail may ask for.
constexpr uint64_t kMostBuffer = 64ull << 20;
constexpr uint32_t kDefaultSyncWord = 200;

// The characters that stand for themselves. Space, comma and '%' are not among them, so an encoded
// value stays one word and one item of a to= list.
bool Plain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("-._~@:/", c) != nullptr;
}

// Takes digits of either case; -1 marks anything else, which PercentDecode tests before it
// combines two digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string Hex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// "-" for an empty value.
std::string Field(const std::string& bytes) {
    return bytes.empty() ? "-" : PercentEncode(bytes);
}

std::string Field(const OruString& text) {
    return Field(std::string(text.GetText(), static_cast<size_t>(text.GetLength())));
}

bool ParseNumber(const std::string& text, uint64_t high, uint64_t* out) {
    // strtoull accepts a minus sign and negates in the unsigned type, so "-18446744073709551615"
    // would come out as 1 and pass the range check.
    if (text.empty() || text[0] == '-') {
        return false;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older value would be
    // taken for a failure.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value > high) {
        return false;
    }
    *out = value;
    return true;
}

// The signed counterpart of ParseNumber: a kind may be negative, and the range test keeps the cast
// to 32 bits exact where long is wider.
bool ParseKind(const std::string& text, int32_t* kind) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    *kind = static_cast<int32_t>(value);
    return true;
}

// "ID:ADDR" (percent-encoded halves); ADDR "-" is a destination of kind 1.
bool ParseDestination(const std::string& text, common::Destination* out) {
    // The split at the first colon comes before decoding, so a colon inside the id must be written
    // %3A, while the address may hold plain ones.
    const size_t colon = text.find(':');
    std::string id;
    std::string address;
    if (colon == std::string::npos || !PercentDecode(text.substr(0, colon), &id) || id.empty() ||
        !PercentDecode(text.substr(colon + 1), &address)) {
        return false;
    }
    *out = common::Destination(OruString(id.c_str()), OruString(address == "-" ? "" : address.c_str()));
    // "bob:-" gives the id bob, an empty address and the marked kind; "bob:x" gives the address x
    // and the ordinary kind.
    out->SetKind(address == "-" ? common::kDestinationMarked : common::kDestinationOrdinary);
    return true;
}

}  // namespace

std::string PercentEncode(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Unsigned, because a signed char from 0x80 up would be negative and so would the index from
    // the shift below.
    for (unsigned char c : bytes) {
        if (Plain(c)) {
            text += static_cast<char>(c);
        } else {
            text += '%';
            text += kDigits[c >> 4];
            text += kDigits[c & 0xF];
        }
    }
    return text;
}

// Characters outside an escape pass unchanged. On failure *out keeps its old value, since the
// bytes are gathered in a local string first.
bool PercentDecode(const std::string& text, std::string* out) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%4" i is 1, i + 2 equals the size 3, and the
        // escape is refused as cut short.
        if (i + 2 >= text.size()) {
            return false;
        }
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        // "%4a" gives 4 * 16 + 10 = 74, the letter J. The step of 2 and the loop's own ++i then
        // pass the whole escape.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    *out = bytes;
    return true;
}

// One detail's buffers, each with its guard bytes behind it, and the length
// places.
struct ContentCommands::Detail {
    // Sized once in StartDetail and not resized afterwards, since the proxy is given a raw pointer
    // into it.
    std::vector<uint8_t> preview;
    std::vector<uint8_t> data;
    uint32_t previewCapacity = 0;
    uint32_t dataCapacity = 0;
    // The proxy gets the addresses of the two lengths, so a Detail must neither move nor be freed
    // while its job may still write.
    uint32_t previewLength = kUntouched;
    uint32_t dataLength = kUntouched;
};

// A message being sent and the bytes of its data.
struct ContentCommands::Outgoing {
    core::MessageParam message;
    std::vector<uint8_t> data;
};

ContentCommands::ContentCommands(mailer::TgoMailerProxy& proxy, std::string communicationId,
                                 Printer print)
    : proxy_(proxy), communicationId_(std::move(communicationId)), print_(print) {}

// Defined here because unique_ptr needs the complete Detail and Outgoing to destroy them, and the
// header only declares both.
ContentCommands::~ContentCommands() = default;

bool ContentCommands::Overflowed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return overflowed_;
}

// Each branch also tests the number of words, so a known command with a wrong count ends at the
// final false like an unknown one. True means only that the words were good and the call was made;
// the proxy's own result is dropped.
bool ContentCommands::Run(const std::string& command, const std::vector<std::string>& words) {
    uint64_t number = 0;
    if (command == "sync" && words.size() <= 1) {
        number = kDefaultSyncWord;
        if (!words.empty() && !ParseNumber(words[0], UINT32_MAX, &number)) {
            return false;
        }
        (void)proxy_.SyncMessage(static_cast<uint32_t>(number));
        return true;
    }
    if (command == "list" && words.size() == 1) {
        if (!ParseNumber(words[0], INT32_MAX, &number)) {
            return false;
        }
        (void)proxy_.GetMessagesInfo(static_cast<int32_t>(number));
        return true;
    }
    if (command == "next" && words.empty()) {
        (void)proxy_.GetNextMessagesInfo();
        return true;
    }
    if (command == "prev" && words.empty()) {
        (void)proxy_.GetPreviousMessagesInfo();
        return true;
    }
    if (command == "get" && words.size() == 1) {
        std::string key;
        if (!PercentDecode(words[0], &key)) {
            return false;
        }
        (void)proxy_.GetMessage(OruString(key.c_str()));
        return true;
    }
    if (command == "detail" && words.size() == 4) {
        return StartDetail(words);
    }
    if (command == "send" && !words.empty()) {
        return Send(words);
    }
    return false;
}

bool ContentCommands::StartDetail(const std::vector<std::string>& words) {
    std::string key;
    uint64_t previewCapacity = 0;
    uint64_t dataCapacity = 0;
    uint64_t mark = 0;
    if (!PercentDecode(words[0], &key) || !ParseNumber(words[1], kMostBuffer, &previewCapacity) ||
        !ParseNumber(words[2], kMostBuffer, &dataCapacity) || !ParseNumber(words[3], 1, &mark)) {
        return false;
    }
    auto detail = std::make_unique<Detail>();
    detail->previewCapacity = static_cast<uint32_t>(previewCapacity);
    detail->dataCapacity = static_cast<uint32_t>(dataCapacity);
    // The guard bytes follow the capacity: 100 asked for makes 164 bytes. With a capacity of 0 the
    // buffer is guard alone, and any changed byte there counts as an overflow.
    detail->preview.assign(previewCapacity + kGuardBytes, kGuard);
    detail->data.assign(dataCapacity + kGuardBytes, kGuard);
    // Stays valid after the move below: the pointer changes owner, but the Detail keeps its
    // address.
    Detail& d = *detail;
    {
        // Queued before the proxy is called, so that a quick answer finds its entry. The lock ends
        // with this block because PrintDetail takes it too and would block if the answer came from
        // inside the call.
        std::lock_guard<std::mutex> hold(lock_);
        details_.push_back(std::move(detail));
    }
    (void)proxy_.GetMessageDetail(OruString(key.c_str()), reinterpret_cast<char*>(d.preview.data()),
                                  d.previewCapacity, &d.previewLength, d.data.data(),
                                  d.dataCapacity, &d.dataLength, static_cast<uint8_t>(mark));
    return true;
}

// The message is handed over only when every word has been accepted; a bad one returns false and
// drops the half-built message with its data.
bool ContentCommands::Send(const std::vector<std::string>& words) {
    auto outgoing = std::make_unique<Outgoing>();
    core::MessageParam& message = outgoing->message;
    int32_t kind = 0;
    if (!ParseKind(words[0], &kind)) {
        return false;
    }
    message.SetKind(kind);
    // Set before the options are read, so that comm-id= can replace it.
    message.SetCommunicationId(OruString(communicationId_.c_str()));
    common::DestinationList destinations;
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t equals = words[i].find('=');
        if (equals == std::string::npos) {
            return false;
        }
        const std::string name = words[i].substr(0, equals);
        const std::string raw = words[i].substr(equals + 1);
        std::string value;
        // from= and to= bypass the common decoding further down. ParseDestination decodes each
        // half after the split; decoding first could produce colons or commas that would be taken
        // for separators.
        if (name == "from") {
            common::Destination sender;
            if (!ParseDestination(raw, &sender)) {
                return false;
            }
            message.SetSender(sender);
            continue;
        }
        if (name == "to") {
            // The <= sends an empty last item to ParseDestination, which refuses it: in "a:b," the
            // comma is at 3, start becomes 4, the size, and the empty item fails. Several to=
            // words add to one list.
            for (size_t start = 0; start <= raw.size();) {
                const size_t comma = raw.find(',', start);
                const std::string one =
                    raw.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                common::Destination destination;
                if (!ParseDestination(one, &destination)) {
                    return false;
                }
                destinations.GetVector().PushBack(destination);
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
            continue;
        }
        if (!PercentDecode(raw, &value)) {
            return false;
        }
        uint64_t minutes = 0;
        if (name == "subject") {
            message.SetSubject(Oru_Utf8ToWString(value.c_str()));
        } else if (name == "body") {
            message.SetBody(Oru_Utf8ToWString(value.c_str()));
        } else if (name == "data") {
            std::ifstream file(value, std::ios::binary);
            if (!file) {
                return false;
            }
            outgoing->data.assign(std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>());
            message.SetAttachmentMode(core::kAttachmentInMemory);
            message.SetAttachmentType(5);
            message.SetAttachmentSize(static_cast<uint32_t>(outgoing->data.size()));
        } else if (name == "file") {
            message.SetAttachmentMode(core::kAttachmentFile);
            message.SetAttachmentPath(OruString(value.c_str()));
        } else if (name == "icon") {
            message.SetIconPath(OruString(value.c_str()));
        } else if (name == "expiry-min" && ParseNumber(value, 65535, &minutes)) {
            // As the dialog's open: the current UTC time plus the minutes,
            // without the fraction of a second.
            OruDateTime expiry = common::DateTimeValue::NowUtc().GetRecord();
            expiry.microsecond = 0;
            if (expiry.AddMinutes(static_cast<int64_t>(minutes)) != kOruOk) {
                return false;
            }
            message.SetExpiryDate(common::DateTimeValue(expiry));
        } else if (name == "title-id") {
            message.SetTitleId(OruString(value.c_str()));
        } else if (name == "title-name") {
            message.SetTitleName(Oru_Utf8ToWString(value.c_str()));
        } else if (name == "content-id") {
            message.SetContentId(OruString(value.c_str()));
        } else if (name == "comm-id") {
            message.SetCommunicationId(OruString(value.c_str()));
        } else {
            // Also reached by expiry-min= with a bad number, because the parsing is part of that
            // branch's condition.
            return false;
        }
    }
    message.SetDestinations(destinations);
    // The address is taken after all words are read, since a second data= would fill the vector
    // anew and could move its bytes.
    if (!outgoing->data.empty()) {
        message.SetAttachmentData(outgoing->data.data());
    }
    // Refers to the heap object, so it outlives the move into sent_ below.
    const core::MessageParam& queued = outgoing->message;
    {
        std::lock_guard<std::mutex> hold(lock_);
        sent_.push_back(std::move(outgoing));
    }
    (void)proxy_.SendMessage(queued);
    return true;
}

void ContentCommands::OnNotify(const common::Value& event) {
    const auto& notification = static_cast<const common::Notification&>(event);
    if (notification.GetCode() == mailer::kGetMessageFinished) {
        PrintMessage(event);
    } else if (notification.GetCode() == mailer::kGetMessageDetailFinished) {
        PrintDetail();
    }
}

void ContentCommands::PrintMessage(const common::Value& event) {
    const auto& notification = static_cast<const common::Notification&>(event);
    // The payload kind must be known before the cast below; the same code with another payload
    // prints nothing.
    if (notification.GetPayloadKind() != common::kPayloadJobResultAndMessageParam) {
        return;
    }
    const core::MessageParam& message =
        *static_cast<const mailer::JobResultMessageNotification&>(event).GetSecondPointer();
    const OruString subject = Oru_WStringToUtf8(message.GetSubject());
    print_("message " + Field(message.GetKey().Get()) + " " +
           std::to_string(message.GetKind()) + " " + std::to_string(message.GetMailFlags()) +
           " " + Field(message.GetSender().GetOnlineId()) + " " + Field(message.GetIconPath()) +
           " " + Field(subject));
}

void ContentCommands::PrintDetail() {
    Detail* detail = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // An answer with no open request is ignored. Entries stay in the queue once answered, so
        // the pointer remains good after the lock is released.
        if (detailsAnswered_ >= details_.size()) {
            return;
        }
        detail = details_[detailsAnswered_++].get();
    }
    const Detail& d = *detail;
    auto guardsHold = [](const std::vector<uint8_t>& buffer, uint32_t capacity) {
        for (size_t i = capacity; i < buffer.size(); ++i) {
            if (buffer[i] != kGuard) {
                return false;
            }
        }
        return true;
    };
    const bool overflow =
        !guardsHold(d.preview, d.previewCapacity) || !guardsHold(d.data, d.dataCapacity);
    std::string dataHash = "-";
    // Hashes only a length that was written, is not 0 and fits the buffer. A reported 500 for a
    // capacity of 100 would read past the end, so the hash stays "-" while the line still shows
    // 500.
    if (d.dataLength != kUntouched && d.dataLength != 0 && d.dataLength <= d.dataCapacity) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(d.data.data(), d.dataLength, digest, &length, EVP_sha256(), nullptr) == 1) {
            dataHash = Hex(digest, length);
        }
    }
    std::string preview = "-";
    if (d.previewLength != kUntouched && d.previewLength != 0 &&
        d.previewLength <= d.previewCapacity) {
        preview = Hex(d.preview.data(), d.previewLength);
    }
    print_("detail " + std::to_string(d.previewLength) + " " + std::to_string(d.dataLength) +
           " " + dataHash + " " + preview);
    if (overflow) {
        print_("overflow");
        std::lock_guard<std::mutex> hold(lock_);
        overflowed_ = true;
    }
}

}  // namespace mailerdrive
