/*
 * Serves integer registry keys from a small text file that is read afresh on each call, so no key
 * is cached between calls. A public call checks its arguments, takes the one lock, consumes a
 * planned failure if there is one, loads all keys, finds its key and then reads or changes it.
 * Changes are made in the loaded list, which is then saved whole. The two state functions at the
 * end plan those failures and change key types under the same lock.
 */
#include "platform/regmgr/regmgr.h"

#include "platform/kernel/device_path.h"
#include "platform/regmgr/regmgr_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One line of the key file. The value stays text whatever the type says, so an integer is parsed
// only when it is read.
struct Key {
    std::string category;
    std::string name;
    uint32_t type;
    std::string value;
};

constexpr int32_t kCallKinds = 3;

// Guards the failure plan and also each whole load, change and save, so two writers cannot
// overwrite each other's keys. It is not recursive: the helpers below run with it held and must
// not take it.
std::mutex g_lock;
int32_t g_failCode[kCallKinds] = {};
int32_t g_failCount[kCallKinds] = {};

std::vector<Key> DefaultKeys() {
    return {
        {"/CONFIG/MAIL", "fetch_interval", REGMGR_TYPE_INT, "0"},
        {"/CONFIG/HX2/WUBMSG", "fetch_interval", REGMGR_TYPE_INT, "0"},
    };
}

bool KeyFolder(std::string& folder) {
    char root[4096];
    if (!qelplatform::RootFolder(root, sizeof root)) {
        return false;
    }
    folder = std::string(root) + "/registry";
    return true;
}

// A pending failure of this call kind, consumed; 0 when none.
int32_t TakeFailure(int32_t kind) {
    if (g_failCount[kind] > 0) {
        --g_failCount[kind];
        return g_failCode[kind];
    }
    return 0;
}

// One line: category TAB name TAB type TAB value. False when malformed.
bool ParseLine(const std::string& line, Key& key) {
    size_t a = line.find('\t');
    // A failed search passes npos on to the next one, so testing c alone covers all three tabs.
    size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
    // An empty category or an empty name is refused; an empty value is not.
    if (c == std::string::npos || a == 0 || b == a + 1) {
        return false;
    }
    // For "/CONFIG/MAIL", "fetch_interval", "0", "15" joined by tabs, a is 12, b is 27 and c is
    // 29, so the type is the one character at 28 and the value starts at 30.
    std::string type = line.substr(b + 1, c - b - 1);
    if (type.size() != 1 || type[0] < '0' || type[0] > '2') {
        return false;
    }
    key.category = line.substr(0, a);
    key.name = line.substr(a + 1, b - a - 1);
    key.type = static_cast<uint32_t>(type[0] - '0');
    // Everything after the third tab, so a value may itself contain tabs.
    key.value = line.substr(c + 1);
    return true;
}

// The keys of the file, or the defaults when there is none yet.
int32_t LoadKeys(std::vector<Key>& keys) {
    std::string folder;
    if (!KeyFolder(folder)) {
        return REGMGR_ERROR_IO;
    }
    FILE* file = std::fopen((folder + "/keys").c_str(), "rb");
    if (file == nullptr) {
        // Only a missing file means defaults, and they are not written here. Any other open error
        // must fail, or the next save would replace real keys with the defaults.
        if (errno == ENOENT) {
            keys = DefaultKeys();
            return 0;
        }
        return REGMGR_ERROR_IO;
    }
    keys.clear();
    std::string line;
    int32_t status = 0;
    // The file is ours and small; a line longer than this is damage.
    constexpr size_t kMaxLine = 1024;
    for (int ch = std::fgetc(file);; ch = std::fgetc(file)) {
        // End of file is handled like a newline, so a last line without one still counts. Blank
        // lines are skipped.
        if (ch == EOF || ch == '\n') {
            if (!line.empty()) {
                Key key;
                if (!ParseLine(line, key)) {
                    status = REGMGR_ERROR_IO;
                    break;
                }
                keys.push_back(key);
            }
            line.clear();
            if (ch == EOF) {
                break;
            }
            continue;
        }
        // A line of 1024 characters passes; the 1025th fails the load.
        if (line.size() >= kMaxLine) {
            status = REGMGR_ERROR_IO;
            break;
        }
        line.push_back(static_cast<char>(ch));
    }
    // fgetc returns EOF for a read error as well as for the end, and only ferror tells them apart.
    if (std::ferror(file)) {
        status = REGMGR_ERROR_IO;
    }
    std::fclose(file);
    return status;
}

int32_t SaveKeys(const std::vector<Key>& keys) {
    std::string folder;
    if (!KeyFolder(folder)) {
        return REGMGR_ERROR_IO;
    }
    // Every folder of the path, like mkdir -p: the root may not exist yet.
    for (size_t at = 1; at <= folder.size(); ++at) {
        // Starts at 1 to step over a leading slash. For "/a/registry" it makes "/a" at 2 and the
        // full path at 11.
        if (at == folder.size() || folder[at] == '/') {
            const std::string part = folder.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                return REGMGR_ERROR_IO;
            }
        }
    }
    const std::string temp = folder + "/keys.tmp";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        return REGMGR_ERROR_IO;
    }
    bool ok = true;
    for (const Key& key : keys) {
        ok = ok && std::fprintf(file, "%s\t%s\t%u\t%s\n", key.category.c_str(), key.name.c_str(),
                                key.type, key.value.c_str()) > 0;
    }
    // Closing flushes the buffer, so a write error may show only here. fclose stands first so that
    // the file is closed even when ok is already false.
    ok = std::fclose(file) == 0 && ok;
    // Until the rename succeeds the old key file is untouched, and a failure leaves no temporary
    // file in use.
    if (!ok || std::rename(temp.c_str(), (folder + "/keys").c_str()) != 0) {
        std::remove(temp.c_str());
        return REGMGR_ERROR_IO;
    }
    return 0;
}

// Returns the first match as a pointer into the vector, valid only until the vector is resized or
// destroyed.
Key* FindKey(std::vector<Key>& keys, const char* category, const char* name) {
    for (Key& key : keys) {
        if (key.category == category && key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

// A decimal value of 32 bits, else false.
bool ParseInt(const std::string& text, int32_t* value) {
    if (text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused; "2147483648" parses as a long long but is one above the
    // 32-bit maximum.
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    *value = static_cast<int32_t>(parsed);
    return true;
}

// Runs work on an integer key under the lock, after the call kind's pending
// failure, the load and the key's type test.
template <typename Work>
int32_t OnIntegerKey(int32_t kind, const char* category, const char* name, Work&& work) {
    if (category == nullptr || name == nullptr) {
        return REGMGR_ERROR_INVALID_ARGUMENT;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    // Comes after the null checks, so a call with bad arguments does not use up a planned failure.
    if (int32_t failure = TakeFailure(kind)) {
        return failure;
    }
    std::vector<Key> all;
    if (int32_t rc = LoadKeys(all)) {
        return rc;
    }
    Key* key = FindKey(all, category, name);
    if (key == nullptr) {
        return REGMGR_ERROR_NOT_FOUND;
    }
    if (key->type != REGMGR_TYPE_INT) {
        return REGMGR_ERROR_TYPE_MISMATCH;
    }
    // Gets the whole list as well as the key, because a write has to save every key. The lock is
    // still held.
    return work(all, *key);
}

}  // namespace

extern "C" {

int32_t RegMgr_GetKeysInfo(const char* category, RegMgrKeyInfo* keys, int32_t count) {
    if (category == nullptr || keys == nullptr || count < 1) {
        return REGMGR_ERROR_INVALID_ARGUMENT;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (int32_t failure = TakeFailure(0)) {
        return failure;
    }
    std::vector<Key> all;
    if (int32_t rc = LoadKeys(all)) {
        return rc;
    }
    // The first pass checks every entry and the second fills them, so a bad entry at the end
    // leaves no types written.
    for (int32_t k = 0; k < count; ++k) {
        if (keys[k].size != sizeof(RegMgrKeyInfo) || keys[k].name == nullptr) {
            return REGMGR_ERROR_INVALID_ARGUMENT;
        }
        if (FindKey(all, category, keys[k].name) == nullptr) {
            return REGMGR_ERROR_NOT_FOUND;
        }
    }
    for (int32_t k = 0; k < count; ++k) {
        keys[k].type = FindKey(all, category, keys[k].name)->type;
    }
    return 0;
}

int32_t RegMgr_GetKeyInt(const char* category, const char* name, int32_t* value) {
    if (value == nullptr) {
        return REGMGR_ERROR_INVALID_ARGUMENT;
    }
    return OnIntegerKey(1, category, name, [value](std::vector<Key>&, Key& key) {
        int32_t parsed = 0;
        if (!ParseInt(key.value, &parsed)) {
            return REGMGR_ERROR_IO;
        }
        *value = parsed;
        return 0;
    });
}

int32_t RegMgr_SetKeyInt(const char* category, const char* name, int32_t value) {
    // The key refers to an element of the list, so changing it changes what is saved.
    return OnIntegerKey(2, category, name, [value](std::vector<Key>& all, Key& key) {
        key.value = std::to_string(value);
        return SaveKeys(all);
    });
}

void QelRegMgrState_FailCalls(int32_t kind, int32_t code, int32_t count) {
    if (kind < 0 || kind >= kCallKinds) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_failCode[kind] = code;
    // Replaces the earlier plan for this kind; a count of 0 or less cancels it.
    g_failCount[kind] = count < 0 ? 0 : count;
}

int32_t QelRegMgrState_SetKeyType(const char* category, const char* name, uint32_t type) {
    if (category == nullptr || name == nullptr || type > REGMGR_TYPE_BINARY) {
        return REGMGR_ERROR_INVALID_ARGUMENT;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<Key> all;
    if (int32_t rc = LoadKeys(all)) {
        return rc;
    }
    Key* key = FindKey(all, category, name);
    if (key == nullptr) {
        return REGMGR_ERROR_NOT_FOUND;
    }
    // Only the type changes. The value text stays, so setting the type back to integer makes the
    // old number readable again.
    key->type = type;
    return SaveKeys(all);
}

}  // extern "C"
