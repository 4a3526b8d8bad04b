// Parser of the plug-in resource file (format: the top of
// resources/hx_message_dialog_impl_plugin.res).
#include "platform/oru/resource_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace qelplatform {
namespace {

// Turns line-based text into a ResourceSet, checking each line as it comes and the references
// between records at the end. LoadResourceFile reads the bytes and passes them to ParseResources,
// which cuts them at line feeds and feeds a Parser; that picks the record by its first word and
// splits the fields with a LineReader. A widget belongs to the page or template record before it,
// so order matters there, while strings and images may come after the widgets that use them. The
// first error stops the parse and empties the set.
constexpr size_t kMaxNameLength = 63;
// Applies to whatever ParseFloat reads, so an animation length is held to 1000000 as well.
constexpr float kMaxCoordinate = 1.0e6f;

struct ClassName {
    OruWidgetKind kind;
    const char* name;
};
// Read in both directions, by WidgetClassName and ParseWidgetClass. A kind without a row here
// prints as "?" and cannot be written in a resource file.
constexpr ClassName kClassNames[] = {
    {OruWidgetKind::kA, "A"},       {OruWidgetKind::kB, "B"},       {OruWidgetKind::kC, "C"},
    {OruWidgetKind::kD, "D"},       {OruWidgetKind::kE, "E"},       {OruWidgetKind::kG, "G"},
    {OruWidgetKind::kH, "H"},       {OruWidgetKind::kI, "I"},       {OruWidgetKind::kJ, "J"},
    {OruWidgetKind::kK, "K"},       {OruWidgetKind::kList, "list"}, {OruWidgetKind::kBare, "bare"},
    {OruWidgetKind::kPage, "page"},
};

// One line being read: its fields and the text after the first few.
class LineReader {
public:
    // Keeps pointers only, so the line's characters must outlive the reader.
    LineReader(const char* begin, const char* end) : end_(end), cursor_(begin) {}

    // The next blank-separated field; false at the end.
    bool Next(std::string* field) {
        // A run of blanks and tabs counts as one separator, so a field is never empty.
        while (cursor_ < end_ && (*cursor_ == ' ' || *cursor_ == '\t')) {
            ++cursor_;
        }
        if (cursor_ >= end_) {
            return false;
        }
        const char* start = cursor_;
        while (cursor_ < end_ && *cursor_ != ' ' && *cursor_ != '\t') {
            ++cursor_;
        }
        field->assign(start, static_cast<size_t>(cursor_ - start));
        return true;
    }
    // What follows the current field after one blank (a string's text).
    std::string Rest() const {
        // Drops exactly one blank, so further ones belong to the text: after the name, two blanks
        // and "hi" give " hi".
        const char* start = cursor_;
        if (start < end_ && (*start == ' ' || *start == '\t')) {
            ++start;
        }
        return std::string(start, static_cast<size_t>(end_ - start));
    }
    // Skips trailing blanks first, so they do not count as an extra field.
    bool AtEnd() {
        while (cursor_ < end_ && (*cursor_ == ' ' || *cursor_ == '\t')) {
            ++cursor_;
        }
        return cursor_ >= end_;
    }

private:
    const char* end_;
    const char* cursor_;
};

// Commas and equals signs are not allowed, which lets a name stand in the flag field that Flags
// and Flag split at those characters.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool ParseHex32(const std::string& text, uint32_t* value) {
    // Three to ten characters leave one to eight digits after the prefix, so the value always fits
    // 32 bits.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    uint32_t v = 0;
    const char* first = text.data() + 2;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, v, 16);
    // Stopping before the end means a character that is no hex digit, as in "0x12g".
    if (ec != std::errc() || ptr != last) {
        return false;
    }
    *value = v;
    return true;
}

// Both bounds are allowed values. Blanks, a leading plus and trailing characters are refused, and
// *value is written only on success.
bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t* value) {
    int32_t v = 0;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), last, v, 10);
    if (text.empty() || ec != std::errc() || ptr != last || v < low || v > high) {
        return false;
    }
    *value = v;
    return true;
}

bool ParseFloat(const std::string& text, float* value) {
    float v = 0.0f;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), last, v, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", so the finite test is needed before the range test.
    if (text.empty() || ec != std::errc() || ptr != last || !std::isfinite(v) ||
        std::fabs(v) > kMaxCoordinate) {
        return false;
    }
    *value = v;
    return true;
}

// "0x..." or "=" (the hash of the name that follows).
bool ParseId(const std::string& text, uint32_t* id, bool* named) {
    // The 0 is a placeholder: the name has not been read yet, and TakeIdAndName puts its hash
    // here.
    if (text == "=") {
        *named = true;
        *id = 0;
        return true;
    }
    *named = false;
    return ParseHex32(text, id);
}

// Turns \n, \s and \\ into a line feed, a blank and a backslash; false on
// another escape.
bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        // A backslash at the very end has nothing to escape and is an error.
        if (i + 1 >= text.size()) {
            return false;
        }
        // Steps over the escaped character, so it is not read again: two backslashes and an n give
        // one backslash and an n, not a line feed.
        char next = text[++i];
        if (next == 'n') {
            out->push_back('\n');
        } else if (next == 's') {
            out->push_back(' ');
        } else if (next == '\\') {
            out->push_back('\\');
        } else {
            return false;
        }
    }
    return true;
}

// Holds what must be remembered between lines: the open block and the ids and names already used.
// Line takes the lines in order and Finish comes last; after either returns false the set is only
// partly filled, and ParseResources clears it.
class Parser {
public:
    Parser(ResourceSet* out, ResourceError* error) : out_(out), error_(error) {}

    // True means the line was accepted, also when it was blank or a comment.
    bool Line(int32_t number, const char* begin, const char* end) {
        line_ = number;
        if (static_cast<size_t>(end - begin) > kMaxResourceLine) {
            return Fail("line too long");
        }
        // Runs before the comment test, so it holds for comments too. A file with CR LF line ends
        // fails at its first line.
        for (const char* p = begin; p < end; ++p) {
            if (*p == '\0' || *p == '\r') {
                return Fail("control character in line");
            }
        }
        LineReader reader(begin, end);
        std::string keyword;
        // Returns before block_ is reset, so blank lines and comments may stand between the
        // widgets of one block.
        if (!reader.Next(&keyword) || keyword[0] == '#') {
            return true;
        }
        if (keyword == "widget") {
            return Widget(reader);
        }
        // Any other record closes the open block. This also drops the pointer before Block adds to
        // the vector it points into, which may move the elements.
        block_ = nullptr;
        if (keyword == "plugin") {
            return Plugin(reader);
        }
        if (keyword == "page" || keyword == "template") {
            return Block(reader, keyword == "page");
        }
        if (keyword == "string") {
            return String(reader);
        }
        if (keyword == "image") {
            return Image(reader);
        }
        if (keyword == "anim") {
            return Anim(reader);
        }
        return Fail("unknown record '" + keyword + "'");
    }

    // Looks up references only now, when all strings and images are known, so a widget may name
    // one that is defined further down.
    bool Finish() {
        line_ = 0;
        if (out_->plugin.empty()) {
            return Fail("no plugin record");
        }
        std::unordered_set<std::string> strings;
        std::unordered_set<std::string> images;
        for (const auto& s : out_->strings) {
            strings.insert(s.name);
        }
        for (const auto& i : out_->images) {
            images.insert(i.name);
        }
        for (const auto* blocks : {&out_->pages, &out_->templates}) {
            for (const auto& block : *blocks) {
                for (const auto& w : block.widgets) {
                    line_ = w.line;
                    // Empty means that the widget has no text; ValidName refuses empty names, so
                    // the two cases cannot be confused.
                    if (!w.text.empty() && strings.count(w.text) == 0) {
                        return Fail("unknown string '" + w.text + "'");
                    }
                    if (!w.image.empty() && images.count(w.image) == 0) {
                        return Fail("unknown image '" + w.image + "'");
                    }
                }
            }
        }
        return true;
    }

private:
    // Always returns false, so a caller can record the error and leave in one statement.
    bool Fail(const std::string& reason) {
        error_->line = line_;
        error_->reason = reason;
        return false;
    }

    bool TakeIdAndName(LineReader& reader, uint32_t* id, bool* named, std::string* name) {
        std::string idText;
        if (!reader.Next(&idText) || !ParseId(idText, id, named)) {
            return Fail("bad id");
        }
        if (!reader.Next(name) || !ValidName(*name)) {
            return Fail("bad name");
        }
        // Hashes only after the name has passed ValidName. The duplicate checks of the callers
        // then see the final id, never the placeholder.
        if (*named) {
            *id = OruIdParam::HashName(name->c_str());
        }
        return true;
    }

    bool Plugin(LineReader& reader) {
        std::string name;
        // A name cannot be empty, so a filled one shows that a plugin record was already read.
        if (!out_->plugin.empty()) {
            return Fail("second plugin record");
        }
        if (!reader.Next(&name) || !ValidName(name) || !reader.AtEnd()) {
            return Fail("bad plugin record");
        }
        out_->plugin = name;
        return true;
    }

    bool Block(LineReader& reader, bool page) {
        ResourceBlock block;
        block.line = line_;
        if (!TakeIdAndName(reader, &block.id, &block.named, &block.name)) {
            return false;
        }
        if (!reader.AtEnd()) {
            return Fail("extra fields");
        }
        // Pages and templates have separate id sets, so one of each may share an id.
        auto& seen = page ? pageIds_ : templateIds_;
        if (!seen.insert(block.id).second) {
            return Fail(page ? "duplicate page id" : "duplicate template id");
        }
        auto& blocks = page ? out_->pages : out_->templates;
        blocks.push_back(std::move(block));
        // Stays valid only until the next addition to the same vector; Line clears it before that
        // can happen.
        block_ = &blocks.back();
        // Widget names and ids need to be unique within their block only, so both sets start
        // afresh.
        blockNames_.clear();
        blockIds_.clear();
        return true;
    }

    // Reads id, name, class, parent, x, y, width and height, then an optional flag field. The
    // widget joins the block only after the last check.
    bool Widget(LineReader& reader) {
        if (block_ == nullptr) {
            return Fail("widget outside a page or template");
        }
        if (block_->widgets.size() >= kMaxResourceWidgets) {
            return Fail("too many widgets");
        }
        ResourceWidget w;
        w.line = line_;
        if (!TakeIdAndName(reader, &w.id, &w.named, &w.name)) {
            return false;
        }
        std::string field;
        // "page" is a known class name but is refused here, since pages have their own record.
        if (!reader.Next(&field) || !ParseWidgetClass(field, &w.kind) ||
            w.kind == OruWidgetKind::kPage) {
            return Fail("bad class");
        }
        if (!reader.Next(&field)) {
            return Fail("missing parent");
        }
        if (field != "-") {
            // Only widgets already added to this block are found, so a parent's index is lower
            // than its child's and no cycle can arise. With "-" the parent keeps its default.
            auto it = blockNames_.find(field);
            if (it == blockNames_.end()) {
                return Fail("unknown parent '" + field + "'");
            }
            w.parent = it->second;
        }
        float geometry[4];
        for (float& g : geometry) {
            if (!reader.Next(&field) || !ParseFloat(field, &g)) {
                return Fail("bad geometry");
            }
        }
        w.position = OruVector4(geometry[0], geometry[1], 0.0f, 0.0f);
        // The position may be negative, the size may not.
        if (geometry[2] < 0.0f || geometry[3] < 0.0f) {
            return Fail("negative size");
        }
        w.size = OruVector4(geometry[2], geometry[3], 0.0f, 0.0f);
        // Without a further field the flags are skipped and the defaults stay.
        if (reader.Next(&field) && !Flags(field, &w)) {
            return false;
        }
        if (!reader.AtEnd()) {
            return Fail("extra fields");
        }
        // The index is the count before the widget is added: the third widget of a block gets 2.
        if (!blockNames_.emplace(w.name, static_cast<int32_t>(block_->widgets.size())).second) {
            return Fail("duplicate widget name '" + w.name + "'");
        }
        if (!blockIds_.insert(w.id).second) {
            return Fail("duplicate widget id");
        }
        block_->widgets.push_back(std::move(w));
        return true;
    }

    bool Flags(const std::string& text, ResourceWidget* w) {
        size_t start = 0;
        // With <= a trailing comma is caught: "hidden," has 7 characters, start becomes 7, and the
        // empty flag read there is refused as unknown.
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            std::string flag = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
            if (!Flag(flag, w)) {
                return false;
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        return true;
    }

    bool Flag(const std::string& flag, ResourceWidget* w) {
        // Splits at the first equals sign. The sign alone makes it a flag with a value, so
        // "hidden=" is refused as unknown.
        size_t eq = flag.find('=');
        std::string key = flag.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : flag.substr(eq + 1);
        bool hasValue = eq != std::string::npos;
        if (!hasValue) {
            if (key == "hidden") {
                w->hidden = true;
            } else if (key == "disabled") {
                w->disabled = true;
            } else if (key == "fixed") {
                w->fixed = true;
            } else if (key == "animate") {
                w->animate = true;
            } else {
                return Fail("unknown flag '" + flag + "'");
            }
            return true;
        }
        if (key == "align") {
            // The form is horizontal/vertical, each 0 to 2: "1/2" sets alignH to 1 and alignV to
            // 2.
            size_t slash = value.find('/');
            int32_t h = 0;
            int32_t v = 0;
            if (slash == std::string::npos || !ParseInt(value.substr(0, slash), 0, 2, &h) ||
                !ParseInt(value.substr(slash + 1), 0, 2, &v)) {
                return Fail("bad align");
            }
            w->alignH = h;
            w->alignV = v;
        } else if (key == "text" || key == "image") {
            // Checks the spelling only; whether the name exists is tested in Finish.
            if (!ValidName(value)) {
                return Fail("bad " + key + " name");
            }
            (key == "text" ? w->text : w->image) = value;
        } else if (key == "colour") {
            uint32_t rgba = 0;
            if (!ParseHex32(value, &rgba)) {
                return Fail("bad colour");
            }
            // The bytes are red, green, blue and alpha from the top: 0xFF8000FF gives 1.0, about
            // 0.502, 0.0 and 1.0. Missing leading digits count as zero, so 0xFF is black with full
            // alpha.
            w->color = OruVector4(static_cast<float>(rgba >> 24) / 255.0f,
                                  static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                                  static_cast<float>((rgba >> 8) & 0xFF) / 255.0f,
                                  static_cast<float>(rgba & 0xFF) / 255.0f);
        } else if (key == "opacity") {
            // Written straight into the widget, which is discarded if the range test fails.
            if (!ParseFloat(value, &w->opacity) || w->opacity < 0.0f || w->opacity > 1.0f) {
                return Fail("bad opacity");
            }
        } else if (key == "maxlen") {
            if (!ParseInt(value, 0, 65535, &w->maxLength)) {
                return Fail("bad maxlen");
            }
        } else {
            return Fail("unknown flag '" + key + "'");
        }
        return true;
    }

    bool String(LineReader& reader) {
        ResourceString s;
        s.line = line_;
        if (!TakeIdAndName(reader, &s.id, &s.named, &s.name)) {
            return false;
        }
        // The text is the whole rest of the line, with its blanks and any '#'; it may be empty.
        if (!Unescape(reader.Rest(), &s.utf8)) {
            return Fail("bad escape");
        }
        // Two different names that hash to the same id are refused here as well.
        if (!stringIds_.insert(s.id).second) {
            return Fail("duplicate string id");
        }
        // Names must be unique because widgets refer to strings by name, not by id.
        if (!stringNames_.insert(s.name).second) {
            return Fail("duplicate string name");
        }
        out_->strings.push_back(std::move(s));
        return true;
    }

    bool Image(LineReader& reader) {
        ResourceImage image;
        image.line = line_;
        if (!TakeIdAndName(reader, &image.id, &image.named, &image.name)) {
            return false;
        }
        std::string field;
        if (!reader.Next(&field)) {
            return Fail("missing image size");
        }
        // The size is width, 'x' and height without blanks, each from 1 to 2048: "64x32". A
        // missing half fails in ParseInt.
        size_t x = field.find('x');
        if (x == std::string::npos || !ParseInt(field.substr(0, x), 1, 2048, &image.width) ||
            !ParseInt(field.substr(x + 1), 1, 2048, &image.height)) {
            return Fail("bad image size");
        }
        if (!reader.Next(&field) || !ParseHex32(field, &image.rgba) || !reader.AtEnd()) {
            return Fail("bad image colour");
        }
        if (!imageIds_.insert(image.id).second) {
            return Fail("duplicate image id");
        }
        if (!imageNames_.insert(image.name).second) {
            return Fail("duplicate image name");
        }
        out_->images.push_back(std::move(image));
        return true;
    }

    bool Anim(LineReader& reader) {
        ResourceAnimation anim;
        anim.line = line_;
        std::string field;
        if (!reader.Next(&field) || !ParseInt(field, 0, 65535, &anim.id)) {
            return Fail("bad animation id");
        }
        // The range test of ParseFloat allows negative numbers, so the sign is tested apart.
        if (!reader.Next(&field) || !ParseFloat(field, &anim.lengthMs) || anim.lengthMs < 0.0f ||
            !reader.AtEnd()) {
            return Fail("bad animation length");
        }
        // Compares with the animations read so far instead of keeping a set, as for the other
        // records.
        for (const auto& a : out_->animations) {
            if (a.id == anim.id) {
                return Fail("duplicate animation");
            }
        }
        out_->animations.push_back(anim);
        return true;
    }

    ResourceSet* out_;
    ResourceError* error_;
    int32_t line_ = 0;
    ResourceBlock* block_ = nullptr;
    // Maps a widget's name to its index in the open block, which is what a child stores as its
    // parent.
    std::unordered_map<std::string, int32_t> blockNames_;
    std::unordered_set<uint32_t> blockIds_;
    std::unordered_set<uint32_t> pageIds_;
    std::unordered_set<uint32_t> templateIds_;
    std::unordered_set<uint32_t> stringIds_;
    std::unordered_set<uint32_t> imageIds_;
    std::unordered_set<std::string> stringNames_;
    std::unordered_set<std::string> imageNames_;
};

}  // namespace

// The returned text lives in the constant table and must not be freed.
const char* WidgetClassName(OruWidgetKind kind) {
    for (const auto& c : kClassNames) {
        if (c.kind == kind) {
            return c.name;
        }
    }
    return "?";
}

bool ParseWidgetClass(const std::string& text, OruWidgetKind* kind) {
    for (const auto& c : kClassNames) {
        if (text == c.name) {
            *kind = c.kind;
            return true;
        }
    }
    return false;
}

int32_t ParseResources(const char* text, size_t size, ResourceSet* out, ResourceError* error) {
    ResourceError ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    *out = ResourceSet();
    // Null with size 0 passes as empty input and then fails in Finish for want of a plugin record.
    if (text == nullptr && size > 0) {
        error->line = 0;
        error->reason = "no text";
        return kOruErrorInvalidArgument;
    }
    if (size > kMaxResourceBytes) {
        error->line = 0;
        error->reason = "file too large";
        return kOruErrorInvalidArgument;
    }
    Parser parser(out, error);
    const char* end = text + size;
    const char* line = text;
    int32_t number = 0;
    while (line < end) {
        // Counted before the call, so the first line is 1 in error reports.
        ++number;
        const char* newline = static_cast<const char*>(std::memchr(line, '\n', end - line));
        // A last line without a line feed is still parsed, while a closing line feed adds no empty
        // line: "a\nb" and "a\nb\n" both have two.
        const char* lineEnd = newline == nullptr ? end : newline;
        if (!parser.Line(number, line, lineEnd)) {
            *out = ResourceSet();
            return kOruErrorInvalidArgument;
        }
        line = newline == nullptr ? end : newline + 1;
    }
    if (!parser.Finish()) {
        *out = ResourceSet();
        return kOruErrorInvalidArgument;
    }
    return kOruOk;
}

// If the file cannot be read or is too large, *out is left as it was; from ParseResources on it is
// replaced.
int32_t LoadResourceFile(const char* path, ResourceSet* out, ResourceError* error) {
    ResourceError ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    FILE* file = path == nullptr ? nullptr : std::fopen(path, "rb");
    if (file == nullptr) {
        error->line = 0;
        error->reason = "cannot read the file";
        return kOruErrorNotFound;
    }
    std::string text;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        text.append(chunk, got);
        // Tested after each chunk, so an oversized file is given up at most 65536 bytes past the
        // limit instead of being read whole.
        if (text.size() > kMaxResourceBytes) {
            std::fclose(file);
            error->line = 0;
            error->reason = "file too large";
            return kOruErrorInvalidArgument;
        }
    }
    // fread gives 0 both at the end and on an error; ferror tells them apart and must be asked
    // before the file is closed.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error->line = 0;
        error->reason = "cannot read the file";
        return kOruErrorNotFound;
    }
    return ParseResources(text.data(), text.size(), out, error);
}

}  // namespace qelplatform
