// compose OUT --from ADDR --to ADDR[,ADDR...] [--subject TEXT] [--text FILE]
//         [--attach FILE]...
// Composes a message with the MIME writer. An address is "addr@host" or
// "NAME <addr@host>"; texts are UTF-8, on the command line or in files. OUT and
// each FILE are device paths ("ux0:mail/a.eml", used as file regions) or host
// paths (read into memory, or written from memory).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "charconv/mail_front_end.h"
#include "mime/address_writer.h"
#include "mime/data_descriptor.h"
#include "mime/header_writer.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/multipart_writer.h"
#include "mime/part_writer.h"
#include "platform/kernel/kernel.h"
#include "platform/rtc/rtc.h"
#include "tools/mimetool/commands.h"

namespace mimetool {
namespace {

using mime::DataDescriptor;

// UTF-8 to the program's 16-bit text through the charset front end.
bool ToText16(const std::string& utf8, std::u16string* text) {
    // The text is converted twice: one pass into a descriptor with no buffer, to learn the size,
    // and one into a buffer of that size. On failure *text is not restored, so callers use it only
    // after true.
    text->clear();
    // An empty string is a valid text and is answered here, so the converter is never run on zero
    // bytes.
    if (utf8.empty())
        return true;
    DataDescriptor in{};
    in.kind = mime::kDataMemory;
    in.charset = mime::kCharsetUtf8;
    in.length = static_cast<uint32_t>(utf8.size());
    // The descriptor's data pointer isn't const; the cast lets the string's own bytes serve as
    // input without a copy.
    in.data = const_cast<char*>(utf8.data());
    DataDescriptor counting{};
    counting.charset = mime::kCharsetUtf16;
    if (charconv::ConvertText(&counting, &in) != mime::kMimeOk)
        return false;
    // The counted length is in bytes, and two bytes make one unit. "Hi" counts 4 bytes, so the
    // buffer gets 4 / 2 + 1 = 3 units, one of them spare, and a capacity of 6 bytes.
    text->resize(counting.length / 2 + 1);
    DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.charset = mime::kCharsetUtf16;
    out.capacity = static_cast<uint32_t>(text->size() * 2);
    out.data = text->data();
    if (charconv::ConvertText(&out, &in) != mime::kMimeOk)
        return false;
    // Cuts the string to the units the second pass reports, so the spare one doesn't become part
    // of the text.
    text->resize(out.length / 2);
    return true;
}

// What a text that ToText16 refused is not.
std::string NotText16(const std::string& what) {
    return what + " is not valid UTF-8, or holds a character above U+FFFF";
}

// Strips spaces and tabs only; line breaks stay. For " a b " the first kept index is 1 and the
// last 3, so 3 characters from index 1 remain.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// hasName tells AddressLine whether to pass a name at all; when it is false a null pointer goes to
// the writer instead of an empty string.
struct Address {
    std::string address;
    bool hasName = false;
    std::u16string name;
};

// "addr" or "NAME <addr>" (NAME may stand in double quotes).
bool ParseAddress(const std::string& text, Address* out) {
    const std::string t = Trim(text);
    const size_t open = t.rfind('<');
    if (open == std::string::npos || t.empty() || t.back() != '>') {
        // Without a closing bracket at the end the whole trimmed text is the address. Only empty
        // text is refused here; the address's syntax isn't looked at.
        out->address = t;
        return !t.empty();
    }
    out->address = t.substr(open + 1, t.size() - open - 2);
    std::string name = Trim(t.substr(0, open));
    // Removes one surrounding pair of quotes. The size test keeps a lone quote from counting as
    // both ends, and backslashes inside the quotes are kept as they are.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    out->hasName = !name.empty();
    return !out->address.empty() && ToText16(name, &out->name);
}

// Splits at commas outside double quotes and angle brackets.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    std::string current;
    bool quoted = false;
    int angle = 0;
    for (char c : list) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == '<')
            ++angle;
        // A stray '>' must not take the depth below zero, or later commas would no longer split.
        if (!quoted && c == '>' && angle > 0)
            --angle;
        if (c == ',' && !quoted && angle == 0) {
            items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    items.push_back(current);
    return items;
}

// Runs a writer into a counting output, then into a block of that size plus
// one NUL; returns the writer's result.
template <typename Writer>
int32_t WriteLine(Writer writer, std::string* line) {
    // The writer is called twice, so it must produce the same output each time and leave what it
    // captured unchanged.
    DataDescriptor counting{};
    int32_t rc = writer(&counting);
    if (rc != mime::kMimeOk)
        return rc;
    // The two bytes beyond the count also keep the block non-empty, so its data pointer is valid
    // when nothing was counted.
    std::vector<char> block(counting.length + 2, '\0');
    DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    rc = writer(&out);
    if (rc != mime::kMimeOk)
        return rc;
    // Takes exactly the bytes reported as written, replacing the old contents. On the failure
    // paths above, *line keeps its former value.
    line->assign(block.data(), out.length);
    return rc;
}

// Builds two parallel arrays for the address list writer. Their pointers borrow from `list`, which
// outlives both passes because WriteLine runs the writer before it returns.
int32_t AddressLine(const char* field, const std::vector<Address>& list, std::string* line) {
    std::vector<const char16_t*> names;
    std::vector<const char*> addresses;
    for (const Address& a : list) {
        names.push_back(a.hasName ? a.name.c_str() : nullptr);
        addresses.push_back(a.address.c_str());
    }
    return WriteLine(
        [&](DataDescriptor* out) {
            return mime::WriteAddressListHeader(out, names.data(), addresses.data(),
                                                static_cast<uint32_t>(addresses.size()), field);
        },
        line);
}

// Chooses the part source by extension, ignoring ASCII case: "photo.JPG" becomes "jpg". A dot in a
// folder name only, as in "a.gif/file", gives "gif/file", which matches nothing and falls back to
// plain data.
uint32_t KindOfName(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == "jpg" || ext == "jpeg")
        return mime::kPartSourceJpeg;
    if (ext == "gif")
        return mime::kPartSourceGif;
    if (ext == "png")
        return mime::kPartSourcePng;
    return mime::kPartSourceData;
}

// The colon is a separator too, so "ux0:a.eml" gives "a.eml" just as "ux0:mail/a.eml" does.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}


// Owns the path, contents and name that an attachment's part descriptor points into, so it must
// stay in place until composing is done.
struct Attachment {
    std::string path;   // device path, or empty for memory
    std::string bytes;  // host file contents
    std::u16string name;
    uint32_t kind = 0;
};

}  // namespace

// Checks all options before it reads or writes any file. It then builds the header lines, joins
// them into the header section, makes a descriptor for each part and composes the whole.
int RunCompose(const Args& args) {
    if (args.empty())
        return Usage("compose needs OUT, --from and --to");
    const std::string outPath = args[0];
    std::vector<Address> from, to;
    std::string subject;
    bool hasSubject = false;
    std::vector<std::string> texts;
    std::vector<std::string> attachPaths;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& opt = args[i];
        // Each option takes a value, so options are read in pairs. This test comes before the name
        // is known, and an unknown option at the end is reported as lacking its value.
        if (i + 1 >= args.size())
            return Usage("compose: " + opt + " needs a value");
        const std::string& value = args[++i];
        if (opt == "--from" || opt == "--to") {
            // Addresses add up over repeated options: two --to options with one address each equal
            // one with both, separated by a comma.
            for (const std::string& item : SplitList(value)) {
                Address a;
                if (!ParseAddress(item, &a))
                    return Usage("compose: bad address \"" + item + "\"");
                (opt == "--from" ? from : to).push_back(a);
            }
        } else if (opt == "--subject") {
            subject = value;
            // Kept apart from the text so that --subject "" still writes a Subject line. When the
            // option is repeated, the last value counts.
            hasSubject = true;
        } else if (opt == "--text") {
            texts.push_back(value);
        } else if (opt == "--attach") {
            attachPaths.push_back(value);
        } else {
            return Usage("compose: unknown option " + opt);
        }
    }
    if (from.size() != 1 || to.empty())
        return Usage("compose needs one --from address and at least one --to address");

    std::vector<std::string> lines;
    std::string line;
    uint64_t now = 0;
    char date[64];
    // The date is optional: if the clock or the formatting fails, the message is composed without
    // a Date line.
    if (Rtc_GetCurrentTick(&now) == 0 && Rtc_FormatMailDate(date, sizeof date, &now) >= 0) {
        lines.push_back(std::string("Date: ") + date);
    }
    int32_t rc = AddressLine("From", from, &line);
    if (rc != mime::kMimeOk)
        return Fail(rc, "the From line");
    lines.push_back(line);
    if ((rc = AddressLine("To", to, &line)) != mime::kMimeOk)
        return Fail(rc, "the To line");
    lines.push_back(line);
    if (hasSubject) {
        std::u16string subject16;
        if (!ToText16(subject, &subject16))
            return Fail(mime::kMimeUnconvertible, NotText16("the subject"));
        rc = WriteLine(
            [&](DataDescriptor* out) {
                return mime::WriteHeaderLine(out, "Subject", subject16.c_str());
            },
            &line);
        if (rc != mime::kMimeOk)
            return Fail(rc, "the Subject line");
        lines.push_back(line);
    }
    // Pointers are taken only now that `lines` is complete, because adding a string could move the
    // earlier ones.
    std::vector<const char*> linePointers;
    for (const std::string& l : lines)
        linePointers.push_back(l.c_str());
    std::string header;
    rc = WriteLine(
        [&](DataDescriptor* out) {
            return mime::WriteMimeHeaderStart(out, linePointers.data(),
                                              static_cast<uint32_t>(linePointers.size()));
        },
        &header);
    if (rc != mime::kMimeOk)
        return Fail(rc, "the header section");
    DataDescriptor headerSection{};
    headerSection.kind = mime::kDataMemory;
    headerSection.tag = mime::kTagHeaderSection;
    headerSection.length = static_cast<uint32_t>(header.size());
    headerSection.data = header.data();

    // Both vectors get their final size before any pointer is taken. Growing them later would move
    // their strings and leave the descriptors in `parts` dangling.
    std::vector<std::u16string> bodies(texts.size());
    std::vector<Attachment> attachments(attachPaths.size());
    std::vector<DataDescriptor> parts;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string utf8;
        if (!ReadHostFile(texts[i], &utf8))
            return Fail(mime::kMimeFailed, "can't read " + texts[i]);
        if (!ToText16(utf8, &bodies[i]))
            return Fail(mime::kMimeUnconvertible, NotText16(texts[i]));
        DataDescriptor part{};
        // An empty text still makes a part, marked as having no data.
        part.kind = bodies[i].empty() ? mime::kDataNone : mime::kDataMemory;
        part.tag = mime::kPartSourceText;
        // The length is in bytes: 5 units give 10.
        part.length = static_cast<uint32_t>(bodies[i].size() * 2);
        part.data = bodies[i].data();
        parts.push_back(part);
    }
    for (size_t i = 0; i < attachPaths.size(); ++i) {
        Attachment& a = attachments[i];
        const std::string& path = attachPaths[i];
        if (!ToText16(BaseName(path), &a.name))
            return Fail(mime::kMimeUnconvertible, NotText16("the name of " + path));
        a.kind = KindOfName(path);
        DataDescriptor part{};
        part.tag = a.kind;
        part.name = a.name.c_str();
        // A device file isn't read here; its descriptor carries just the path. A host file is read
        // whole into `a.bytes`, which must not change afterwards.
        if (IsDevicePath(path)) {
            a.path = path;
            part.kind = mime::kDataFile;
            part.data = a.path.data();
        } else {
            if (!ReadHostFile(path, &a.bytes))
                return Fail(mime::kMimeFailed, "can't read " + path);
            part.kind = a.bytes.empty() ? mime::kDataNone : mime::kDataMemory;
            part.length = static_cast<uint32_t>(a.bytes.size());
            part.data = a.bytes.data();
        }
        parts.push_back(part);
    }

    const uint32_t count = static_cast<uint32_t>(parts.size());
    // A device file is composed directly, in one pass. Any file already there is removed first,
    // and the result is ignored because there may be none.
    if (IsDevicePath(outPath)) {
        (void)LibKernel_RemoveFile(outPath.c_str());
        DataDescriptor out{};
        out.kind = mime::kDataFile;
        out.data = const_cast<char*>(outPath.c_str());
        rc = mime::ComposeMultipart(&out, &headerSection, parts.data(), count);
        return rc == mime::kMimeOk ? 0 : Fail(rc, "composing " + outPath);
    }
    // A host file is composed in memory, and opened only after both passes succeed, so a message
    // that can't be composed leaves an existing file untouched.
    DataDescriptor counting{};
    rc = mime::ComposeMultipart(&counting, &headerSection, parts.data(), count);
    if (rc != mime::kMimeOk)
        return Fail(rc, "composing " + outPath);
    std::vector<uint8_t> block(counting.length + 1);
    DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    rc = mime::ComposeMultipart(&out, &headerSection, parts.data(), count);
    if (rc != mime::kMimeOk)
        return Fail(rc, "composing " + outPath);
    FILE* f = std::fopen(outPath.c_str(), "wb");
    if (f == nullptr)
        return Fail(mime::kMimeFailed, "can't write " + outPath);
    const bool ok = std::fwrite(block.data(), 1, out.length, f) == out.length;
    // The file is closed even after a short write, and the close is checked because buffered bytes
    // may fail only when they are flushed.
    if (std::fclose(f) != 0 || !ok)
        return Fail(mime::kMimeFailed, "can't write " + outPath);
    return 0;
}

}  // namespace mimetool
