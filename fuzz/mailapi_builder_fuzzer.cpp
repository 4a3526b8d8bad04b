// Fuzzes the message builder with arbitrary caller texts (addresses, display
// names, header names and values, subjects, charset names, bodies and
// attachment names) composed into a message in memory, which the MIME reader
// must read back: one From address, the To and Cc addresses that were added,
// no Bcc line, and one part per body and attachment.
#include "mailapi/message_builder.h"
#include "mailapi/message_composer.h"

#include "mime/address_reader.h"
#include "mime/header_reader.h"
#include "mime/mime_tables.h"
#include "mime/part_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Turns the input into a series of builder calls, keeps its own tally of what was accepted, and
// checks the finished message against that tally. Script supplies the operations and texts; the
// loop applies them, and the message is then prepared, written to memory and parsed again. CountOf
// does the address side of the comparison. Refused calls are no failure, they just leave the tally
// unchanged.
constexpr int32_t kUtf8 = mailapi::MAILAPI_STRING_MODE_UTF8;

// The input as operations: an op byte, then the NUL-terminated texts it
// takes.
class Script {
  public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    // Returns 0 once the input has run out, so an operation cut short still gets defined
    // arguments.
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Reads up to a NUL or the end of the input. From the bytes a, NUL, b the first call gives "a"
    // and the second "b"; later calls give an empty string.
    std::string Text() {
        std::string out;
        while (at_ < size_ && data_[at_] != 0) {
            out += static_cast<char>(data_[at_++]);
        }
        // Steps over the NUL. At the end of the input this moves past size_, which is harmless
        // because the position is only ever compared with less-than.
        ++at_;
        return out;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A field that cannot be read counts as 0 addresses, which is what an absent line should give. A
// field that is read but does not parse as an address list aborts.
uint32_t CountOf(const mime::DataDescriptor& message, const char* field) {
    std::string value(1 << 16, '\0');
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(value.size());
    out.data = value.data();
    if (mime::GetHeaderField(&out, &message, field, 0) != 1) {
        return 0;
    }
    // Describes the field value just written, over the same storage, with its actual length
    // instead of the full capacity.
    mime::DataDescriptor list{};
    list.kind = mime::kDataMemory;
    list.length = out.length;
    list.capacity = out.length;
    list.data = value.data();
    uint32_t count = 0;
    if (mime::CountAddresses(&count, &list) != 1) {
        std::abort();
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto builder = std::make_unique<mailapi::MailApiMessageBuilder>();
    mailapi::BuilderClear(builder.get());
    std::vector<std::string> attachments;  // referenced data lives here
    // The builder is given pointers into these strings, so they must not move. At most 64 steps
    // run and each adds at most one, so the vector never reallocates.
    attachments.reserve(64);
    uint32_t added[3] = {};
    std::set<std::string> callerFields;  // lower-case names of the extra lines
    Script script(data, size);
    const int32_t mode = script.Byte() % 2 == 0 ? -1 : 0;
    bool from = false;
    for (int steps = 0; script.More() && steps < 64; ++steps) {
        const uint8_t op = script.Byte();
        switch (op % 8) {
            case 0: {
                const std::string address = script.Text();
                const std::string name = script.Text();
                // Stays true after one success, even if a later attempt to set the address is
                // refused.
                from |= mailapi::BuilderSetAddress(builder.get(), &builder->from, address.c_str(),
                                                   name.c_str(), kUtf8) == 0;
                break;
            }
            case 1: {
                const int32_t kind = script.Byte() % 4;
                const std::string address = script.Text();
                const std::string name = script.Text();
                // An empty name is passed as null, so recipients without a display name are
                // covered too.
                if (mailapi::BuilderAddRecipient(builder.get(), kind, address.c_str(),
                                                 name.empty() ? nullptr : name.c_str(),
                                                 kUtf8) == 0) {
                    ++added[kind];
                }
                break;
            }
            case 2: {
                const std::string address = script.Text();
                const std::string name = script.Text();
                (void)mailapi::BuilderSetAddress(builder.get(), &builder->replyTo,
                                                 address.c_str(), name.c_str(), kUtf8);
                break;
            }
            case 3:
                (void)mailapi::BuilderSetSubject(builder.get(), script.Text().c_str(), kUtf8);
                break;
            case 4: {
                const std::string name = script.Text();
                const std::string value = script.Text();
                // Only accepted headers are remembered, because a refused one cannot add a second
                // line to the message.
                if (mailapi::BuilderAddHeader(builder.get(), name.c_str(), value.c_str(),
                                              kUtf8) == 0) {
                    std::string lower;
                    for (char c : name) {
                        // Folds ASCII letters only, without regard to locale: F is 70 and becomes
                        // 102, f. The result matches the lower-case names in the table below.
                        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
                    }
                    callerFields.insert(lower);
                }
                break;
            }
            case 5:
                (void)mailapi::BuilderSetCharset(builder.get(), script.Text().c_str());
                break;
            case 6:
                (void)mailapi::BuilderAddBody(builder.get(), script.Text().c_str(), kUtf8);
                break;
            default: {
                const int32_t kind = script.Byte() % 6;
                // The added character keeps the data from being empty: an empty text still yields
                // an attachment of 1 byte.
                attachments.push_back(script.Text() + "!");
                const std::string name = script.Text();
                (void)mailapi::BuilderAddAttachmentData(
                    builder.get(), kind, attachments.back().data(),
                    static_cast<uint32_t>(attachments.back().size()), name.c_str(), kUtf8);
                break;
            }
        }
    }

    mailapi::PreparedMessage prepared{};
    // Both the builder and the attachment strings have to live on until the message is written.
    // The default charset is set to 0 right after this call, ahead of the early returns, so that
    // it happens on every path.
    const int32_t prepared_rc =
        mailapi::PrepareOutgoingMessage(builder.get(), mode, 0xE3238F169F8FB9ull, &prepared);
    (void)mime::SetDefaultCharset(0);
    if (prepared_rc != 0) {
        return 0;
    }
    // Preparation may succeed only if some From address was accepted.
    if (!from) {
        std::abort();
    }
    std::string buffer(4 << 20, '\0');
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(buffer.size());
    out.data = buffer.data();
    if (mailapi::WriteOutgoingMessage(prepared, &out) != 0) {
        return 0;
    }
    mime::DataDescriptor message{};
    message.kind = mime::kDataMemory;
    // The reader is given the written length, not the 4 MiB capacity, so the zero bytes after the
    // message are not parsed.
    message.length = out.length;
    message.capacity = out.length;
    message.data = buffer.data();
    // A field the caller added as an extra line may stand twice; the others
    // are the builder's alone.
    const struct {
        const char* name;
        const char* lower;
        uint32_t count;
    } fields[] = {{"From", "from", 1}, {"To", "to", added[0]}, {"Cc", "cc", added[1]},
                  {"Bcc", "bcc", 0}};
    // The expected counts come from the tally, with Bcc fixed at 0 even when such recipients were
    // accepted. A name the caller also added as a header is skipped, as its count is no longer
    // known.
    for (const auto& field : fields) {
        if (callerFields.count(field.lower) == 0 && CountOf(message, field.name) != field.count) {
            std::abort();
        }
    }
    const uint32_t sourceParts = builder->bodyCount + builder->attachmentCount;
    uint32_t parts = 0;
    // With no source or just one, the message counts as a single part; from two on, each body and
    // attachment is its own part, so 1 body and 2 attachments give 3.
    if (mime::CountParts(&parts, nullptr, &message) != 1 ||
        parts != (sourceParts < 2 ? 1 : sourceParts)) {
        std::abort();
    }
    return 0;
}
