// Reading and caching the network platform's directory file.
#include "platform/hx/hx_directory.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/kernel/device_path.h"
#include "platform/oru/http_transfer.h"

namespace qelplatform {

namespace {

// The file's identity when it was last read; a change in any of these reads
// it again.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    std::string path;

    bool operator==(const FileStamp&) const = default;
};

// Guards g_stamp, g_cached and g_selfOverride. The last two are made on first use and kept for the
// life of the process.
std::mutex g_lock;
FileStamp g_stamp;
HxDirectory* g_cached = nullptr;
std::string* g_selfOverride = nullptr;

// Empty fields are dropped, so several tabs in a row count as one separator and no returned field
// is empty: two tabs between user and ann still give two fields.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at <= line.size()) {
        const size_t tab = line.find('\t', at);
        const size_t end = tab == std::string::npos ? line.size() : tab;
        if (end > at) {
            fields.push_back(line.substr(at, end - at));
        }
        if (tab == std::string::npos) {
            break;
        }
        at = tab + 1;
    }
    return fields;
}

// Takes the whole text or nothing, and writes the result only on success. Base 16 needs a 0x
// prefix and at least one digit; with max 255, the text 256 is refused.
bool ParseUnsigned(const std::string& text, int base, uint64_t max, uint64_t* out) {
    if (text.empty()) {
        return false;
    }
    const char* begin = text.c_str();
    if (base == 16) {
        if (text.size() < 3 || (text.compare(0, 2, "0x") != 0 && text.compare(0, 2, "0X") != 0)) {
            return false;
        }
        begin += 2;
    }
    // strtoull itself takes leading blanks, a sign and, in base 16, a second 0x, so each character
    // is checked first.
    for (const char* p = begin; *p != '\0'; ++p) {
        const bool digit = *p >= '0' && *p <= '9';
        const bool hex = (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F');
        if (!(digit || (base == 16 && hex))) {
            return false;
        }
    }
    // strtoull reports overflow only through errno, which it does not clear on success.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(begin, &end, base);
    if (errno != 0 || *end != '\0' || value > max) {
        return false;
    }
    *out = value;
    return true;
}

// An online id of a directory line: 1 to 16 printable ASCII characters.
bool IsDirectoryId(const std::string& id) {
    if (id.empty() || id.size() > 16) {
        return false;
    }
    for (char c : id) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// "HOST:PORT" with a numeric port.
bool IsHostPort(const std::string& text) {
    const size_t colon = text.rfind(':');
    uint64_t port = 0;
    return colon != std::string::npos && colon > 0 &&
           ParseUnsigned(text.substr(colon + 1), 10, 65535, &port) && port > 0 &&
           text.find_first_of(" \t") == std::string::npos;
}

// All or nothing: a field without an equals sign, an unknown key or a number that does not parse
// drops the whole user line, which leaves an earlier entry for the same id as it was.
void ParseUser(const std::vector<std::string>& f, HxDirectory* d) {
    HxUserEntry user;
    if (f.size() < 3 || !IsDirectoryId(f[1]) || !ParseUnsigned(f[2], 10, UINT64_MAX, &user.number)) {
        return;
    }
    user.onlineId = f[1];
    for (size_t i = 3; i < f.size(); ++i) {
        // Split at the first equals sign, so an address may hold more of them in its query.
        const size_t eq = f[i].find('=');
        if (eq == std::string::npos) {
            return;
        }
        const std::string key = f[i].substr(0, eq);
        const std::string value = f[i].substr(eq + 1);
        uint64_t number = 0;
        if (key == "colour" && ParseUnsigned(value, 16, 0xFFFFFFFFu, &number)) {
            user.colour = static_cast<uint32_t>(number);
        } else if (key == "avatar") {
            user.avatarUrl = value;
        } else if (key == "picture") {
            user.pictureUrl = value;
        } else if (key == "lookup" && ParseUnsigned(value, 16, 0xFFFFFFFFu, &number)) {
            user.hasLookupStatus = true;
            // Codes such as 0x8055081B have the top bit set, so they go through uint32_t to become
            // the negative int32_t of the same bits.
            user.lookupStatus = static_cast<int32_t>(static_cast<uint32_t>(number));
        } else if (key == "delay" && ParseUnsigned(value, 10, 600000, &number)) {
            user.delayMs = static_cast<uint32_t>(number);
        } else {
            return;
        }
    }
    // A later line for the same id replaces the earlier one.
    for (auto& existing : d->users) {
        if (existing.onlineId == user.onlineId) {
            existing = user;
            return;
        }
    }
    d->users.push_back(user);
}

// A missing path or one that is not a regular file gives exists = false and zeros, so two such
// stamps of one path compare equal and cause no new read.
FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    stamp.path = path;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return stamp;
}

std::string DirectoryPath() {
    char root[PATH_MAX];
    if (!RootFolder(root, sizeof(root))) {
        return std::string();
    }
    return std::string(root) + "/hx/directory";
}

// The directory file is small; a larger one is refused as damaged.
constexpr off_t kMaxDirectoryBytes = 4 * 1024 * 1024;

std::string ReadFileText(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char buffer[8192];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, n);
        // Checked after each block, so memory use stays near the limit. The cleared text parses to
        // an empty directory, the same as for a file that cannot be opened.
        if (text.size() > static_cast<size_t>(kMaxDirectoryBytes)) {
            text.clear();
            break;
        }
    }
    std::fclose(file);
    return text;
}

}  // namespace

// The pointer leads into users and holds only while that vector is unchanged. The match is exact,
// including case.
const HxUserEntry* HxDirectory::FindUser(const char* onlineId) const {
    if (onlineId == nullptr) {
        return nullptr;
    }
    for (const auto& user : users) {
        if (user.onlineId == onlineId) {
            return &user;
        }
    }
    return nullptr;
}

// For domain, env, self and commid the last valid line wins, while connect lines add up. The
// length checks match fixed record fields: under 32 characters for envLabel, at most 9 for the
// communication id.
HxDirectory ParseHxDirectory(const std::string& text) {
    HxDirectory d;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::vector<std::string> f = SplitTabs(line);
        if (f.empty() || f[0][0] == '#') {
            continue;
        }
        uint64_t number = 0;
        if (f[0] == "domain" && f.size() == 2) {
            d.domain = f[1];
        } else if (f[0] == "env" && f.size() == 2 && f[1].size() < 32) {
            d.envLabel = f[1];
        } else if (f[0] == "self" && f.size() == 2 && IsDirectoryId(f[1])) {
            d.self = f[1];
        } else if (f[0] == "commid" && f.size() == 3 && !f[1].empty() && f[1].size() <= 9 &&
                   ParseUnsigned(f[2], 10, 255, &number)) {
            d.hasCommunicationId = true;
            d.communicationIdText = f[1];
            d.communicationIdNumber = static_cast<uint8_t>(number);
        } else if (f[0] == "connect" && f.size() == 3 && IsHostPort(f[1]) && IsHostPort(f[2]) &&
                   f[1].size() + f[2].size() < 300) {
            // The two parts total at most 299 characters, so with the joining colon and the
            // terminator a route takes at most 301 bytes and fits the 320-byte entries of
            // HxConnectRoutes.
            d.routes.push_back(f[1] + ":" + f[2]);
        } else if (f[0] == "user") {
            ParseUser(f, &d);
        }
    }
    return d;
}

HxDirectory ReadHxDirectory() {
    const std::string path = DirectoryPath();
    // Stamped before the text is read: a write in between leaves the older stamp stored, so the
    // next call sees a difference and reads again.
    const FileStamp stamp = StampOf(path);
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_cached == nullptr || !(stamp == g_stamp)) {
        HxDirectory fresh = stamp.exists ? ParseHxDirectory(ReadFileText(path)) : HxDirectory();
        if (g_cached == nullptr) {
            g_cached = new HxDirectory(std::move(fresh));
        } else {
            *g_cached = std::move(fresh);
        }
        g_stamp = stamp;
    }
    HxDirectory copy = *g_cached;
    // The override goes into the copy only, so the cache keeps the self line and clearing the
    // override brings it back.
    if (g_selfOverride != nullptr && !g_selfOverride->empty()) {
        copy.self = *g_selfOverride;
    }
    return copy;
}

std::string HxSelfOnlineId(const HxDirectory& directory) { return directory.self; }

// Zeroing first fills the padding and the terminator, which the copy of a 16-character id does not
// reach.
void MakeHxId(const HxUserEntry& user, HxId* out) {
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out->onlineId.data, user.onlineId.data(),
                std::min<size_t>(user.onlineId.size(), sizeof(out->onlineId.data)));
    // Lowest byte first whatever the host's byte order: 0x0102 gives number[0] = 0x02 and
    // number[1] = 0x01.
    for (int i = 0; i < 8; ++i) {
        out->number[i] = static_cast<uint8_t>(user.number >> (8 * i));
    }
}

std::string OnlineIdOf(const HxOnlineId& record) {
    size_t n = 0;
    while (n < sizeof(record.data) && record.data[n] != '\0') {
        ++n;
    }
    return std::string(record.data, n);
}

int32_t HxConnectRoutes(char (*entries)[320], int32_t max) {
    const HxDirectory d = ReadHxDirectory();
    int32_t count = 0;
    for (const auto& route : d.routes) {
        if (count >= max) {
            break;
        }
        std::snprintf(entries[count], 320, "%s", route.c_str());
        ++count;
    }
    return count;
}

}  // namespace qelplatform

// A null or empty id removes the override. The cached directory needs no refresh because the
// override is applied at each read.
extern "C" void QelHxState_SetSelf(const char* onlineId) {
    std::lock_guard<std::mutex> hold(qelplatform::g_lock);
    if (qelplatform::g_selfOverride == nullptr) {
        qelplatform::g_selfOverride = new std::string;
    }
    *qelplatform::g_selfOverride = onlineId == nullptr ? "" : onlineId;
}
