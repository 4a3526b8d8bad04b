/*
 * Turns a small text file into a filled settings record, or into an all-zero one.
 * LoadTitleServerSettings gathers the file in a temporary buffer and passes it with its length to
 * ParseTitleServerSettings, which walks it line by line and gives the value of a known name to
 * SetText or SetKey. A refused value ends the walk, and the parser then wipes whatever earlier
 * lines had stored.
 */
#include "core/title_server_settings.h"

#include <cstring>

#include "platform/oru/oru.h"

namespace core {

namespace {

// The settings file is a few lines; anything longer is not it.
constexpr uint32_t kMaxSettingsBytes = 16 * 1024;

// Gives 0 to 15, or -1 for any other character, so SetKey can tell a bad digit from the digit 0 by
// its sign.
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A value into a text field: printable ASCII without blanks, fitting whole.
bool SetText(char* field, size_t size, const char* value, size_t length) {
    // The terminator needs a byte too: the 64-byte hostLabel takes at most 63 characters.
    if (length == 0 || length >= size) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // Bytes from 0x80 up are refused whether char is signed (negative, so below the blank) or
        // unsigned (above '~').
        if (value[i] <= ' ' || value[i] > '~') {
            return false;
        }
    }
    std::memcpy(field, value, length);
    field[length] = '\0';
    return true;
}

bool SetKey(uint8_t* key, const char* value, size_t length) {
    if (length != 128) {
        return false;
    }
    // Two digits make one byte, high half first: "1f" gives 1 * 16 + 15 = 31. A bad digit returns
    // with earlier bytes already stored, which the parser clears.
    for (size_t i = 0; i < 64; ++i) {
        const int high = HexValue(value[2 * i]);
        const int low = HexValue(value[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        key[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

}  // namespace

bool ParseTitleServerSettings(const char* text, uint32_t length, TitleServerSettings* out) {
    std::memset(out, 0, sizeof(*out));
    if (text == nullptr) {
        return false;
    }
    bool label = false;
    bool suffix = false;
    bool key = false;
    bool ok = true;
    uint32_t at = 0;
    while (at < length && ok) {
        uint32_t end = at;
        while (end < length && text[end] != '\n') {
            ++end;
        }
        uint32_t lineEnd = end;
        if (lineEnd > at && text[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        uint32_t p = at;
        while (p < lineEnd && IsBlank(text[p])) {
            ++p;
        }
        if (p < lineEnd && text[p] != '#') {
            const uint32_t nameStart = p;
            while (p < lineEnd && !IsBlank(text[p])) {
                ++p;
            }
            const uint32_t nameLength = p - nameStart;
            while (p < lineEnd && IsBlank(text[p])) {
                ++p;
            }
            uint32_t valueEnd = lineEnd;
            while (valueEnd > p && IsBlank(text[valueEnd - 1])) {
                --valueEnd;
            }
            const char* name = text + nameStart;
            const char* value = text + p;
            const size_t valueLength = valueEnd - p;
            // The name is not terminated inside the text, so the lengths must agree before the
            // bytes are compared; "host" does not match "host_label".
            auto is = [&](const char* word) {
                return nameLength == std::strlen(word) && std::memcmp(name, word, nameLength) == 0;
            };
            // A name that matches none of the three leaves ok true and is skipped. A repeated name
            // overwrites the earlier value.
            if (is("host_label")) {
                ok = SetText(out->hostLabel, sizeof(out->hostLabel), value, valueLength);
                label = ok;
            } else if (is("host_suffix")) {
                const size_t root = std::strlen(kTitleServerPathRoot);
                // The root has 11 characters, so a value needs at least 12. The length test must
                // come first, or the compare would start before the value.
                ok = valueLength > root &&
                     std::memcmp(value + valueLength - root, kTitleServerPathRoot, root) == 0 &&
                     SetText(out->hostSuffix, sizeof(out->hostSuffix), value, valueLength);
                suffix = ok;
            } else if (is("path_key")) {
                ok = SetKey(out->pathKey, value, valueLength);
                key = ok;
            }
        }
        // Steps over the '\n'; a last line without one puts at past length, which ends the loop.
        at = end + 1;
    }
    if (!(ok && label && suffix && key)) {
        std::memset(out, 0, sizeof(*out));
        return false;
    }
    return true;
}

bool LoadTitleServerSettings(TitleServerSettings* out) {
    std::memset(out, 0, sizeof(*out));
    OruSharedRef<OruLocalFile> file;
    if (OruLocalFile::Open(&file, kTitleServerSettingsPath, OruLocalFile::kFlagRead) != kOruOk) {
        return false;
    }
    // The extra byte shows an oversized file: 16384 bytes are accepted, a 16385th is refused.
    auto* text = static_cast<char*>(Oru_AllocTemp(kMaxSettingsBytes + 1));
    if (text == nullptr) {
        return false;
    }
    uint32_t used = 0;
    bool ok = true;
    // One read may return less than asked, so reading goes on until it yields nothing.
    for (;;) {
        uint32_t got = 0;
        if (file->Read(text + used, kMaxSettingsBytes + 1 - used, &got) != kOruOk) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        used += got;
        if (used > kMaxSettingsBytes) {
            ok = false;
            break;
        }
    }
    ok = ok && ParseTitleServerSettings(text, used, out);
    Oru_FreeTemp(text);
    return ok;
}

}  // namespace core
