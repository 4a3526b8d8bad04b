// rescheck: checks the plug-in's resource file against the ids the system
// uses, and that no name made at run time collides with another or with a
// fixed id.
//
//   rescheck [FILE] [--names FILE]   check (FILE: the committed resources)
//   rescheck [FILE] --hash NAME...   print "0x%08x NAME" for each name
//   rescheck [FILE] --show 0xID      print "0xID CLASS NAME" of each resource of that id
//   rescheck [FILE] --string 0xID    print the string's text
//
// The check prints "rescheck: ok N ids" and exits 0, or one line per fault
// ("missing 0x...", "class 0x... X want Y", "collision NAME 0x...") and exits
// 1. A malformed resource file gives "FILE:LINE: reason" and exit 2, as do
// bad arguments. --names FILE names online ids, one a line; each adds the
// run-time names ID, "tgo_dest_plane_ID" and "tgo_dest_id_ID".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/oru/oru.h"
#include "platform/oru/resource_file.h"
#include "tools/rescheck/id_table.h"

#ifndef QEL_DEFAULT_RESOURCES
#define QEL_DEFAULT_RESOURCES "resources/hx_message_dialog_impl_plugin.res"
#endif

namespace {

using qelplatform::ResourceSet;

constexpr size_t kMaxNameLine = 256;

struct Found {
    rescheck::Kind kind;
    std::string widgetClass;  // widgets only
    std::string name;
};

// Every resource of the file by id (several for ids used in several blocks).
std::multimap<uint32_t, Found> Index(const ResourceSet& r, std::vector<uint32_t>* fixedIds) {
    std::multimap<uint32_t, Found> index;
    auto add = [&](uint32_t id, bool named, rescheck::Kind kind, std::string cls, std::string name) {
        index.emplace(id, Found{kind, std::move(cls), std::move(name)});
        if (!named) {
            fixedIds->push_back(id);
        }
    };
    for (const auto& page : r.pages) {
        add(page.id, page.named, rescheck::Kind::kPage, "", page.name);
    }
    for (const auto* blocks : {&r.pages, &r.templates}) {
        for (const auto& block : *blocks) {
            if (blocks == &r.templates) {
                add(block.id, block.named, rescheck::Kind::kTemplate, "", block.name);
            }
            for (const auto& w : block.widgets) {
                add(w.id, w.named, rescheck::Kind::kWidget, qelplatform::WidgetClassName(w.kind),
                    w.name);
            }
        }
    }
    for (const auto& s : r.strings) {
        add(s.id, s.named, rescheck::Kind::kString, "", s.name);
    }
    for (const auto& i : r.images) {
        add(i.id, i.named, rescheck::Kind::kImage, "", i.name);
    }
    return index;
}

const char* KindName(rescheck::Kind kind) {
    switch (kind) {
        case rescheck::Kind::kWidget: return "widget";
        case rescheck::Kind::kTemplate: return "template";
        case rescheck::Kind::kPage: return "page";
        case rescheck::Kind::kString: return "string";
        case rescheck::Kind::kImage: return "image";
    }
    return "?";
}

bool ParseId(const char* text, uint32_t* id) {
    if (text == nullptr || std::strncmp(text, "0x", 2) != 0 || std::strlen(text) > 10 ||
        std::strlen(text) < 3) {
        return false;
    }
    char* end = nullptr;
    unsigned long value = std::strtoul(text + 2, &end, 16);
    if (end == nullptr || *end != '\0') {
        return false;
    }
    *id = static_cast<uint32_t>(value);
    return true;
}

// Online ids of the names file, one a line; false when it cannot be read.
bool ReadNames(const char* path, std::vector<std::string>* names) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    char line[kMaxNameLine + 2];
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
            name.pop_back();
        }
        if (!name.empty() && name[0] != '#') {
            names->push_back(name);
        }
    }
    std::fclose(file);
    return true;
}

int Check(const ResourceSet& r, const std::vector<std::string>& onlineIds) {
    std::vector<uint32_t> fixed;
    std::multimap<uint32_t, Found> index = Index(r, &fixed);
    std::vector<std::string> faults;
    char line[256];
    for (size_t i = 0; i < rescheck::kFixedIdCount; ++i) {
        const rescheck::FixedId& want = rescheck::kFixedIds[i];
        fixed.push_back(want.id);
        bool present = false;
        auto range = index.equal_range(want.id);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.kind != want.kind) {
                continue;
            }
            present = true;
            if (want.kind == rescheck::Kind::kWidget && want.widgetClass[0] != '\0' &&
                it->second.widgetClass != want.widgetClass) {
                std::snprintf(line, sizeof(line), "class 0x%08x %s want %s", want.id,
                              it->second.widgetClass.c_str(), want.widgetClass);
                faults.push_back(line);
            }
        }
        if (!present) {
            std::snprintf(line, sizeof(line), "missing 0x%08x", want.id);
            faults.push_back(line);
        }
    }
    std::vector<std::string> names(rescheck::kRuntimeNames,
                                   rescheck::kRuntimeNames + rescheck::kRuntimeNameCount);
    for (const std::string& id : onlineIds) {
        names.push_back(id);
        names.push_back("tgo_dest_plane_" + id);
        names.push_back("tgo_dest_id_" + id);
    }
    std::map<uint32_t, std::string> seen;
    for (const std::string& name : names) {
        uint32_t hash = OruIdParam::HashName(name.c_str());
        auto clash = seen.find(hash);
        bool fixedClash = false;
        for (uint32_t id : fixed) {
            fixedClash = fixedClash || id == hash;
        }
        if ((clash != seen.end() && clash->second != name) || fixedClash) {
            std::snprintf(line, sizeof(line), "collision %s 0x%08x", name.c_str(), hash);
            faults.push_back(line);
        }
        seen.emplace(hash, name);
    }
    for (const std::string& fault : faults) {
        std::printf("%s\n", fault.c_str());
    }
    if (!faults.empty()) {
        return 1;
    }
    std::printf("rescheck: ok %zu ids\n", rescheck::kFixedIdCount);
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: rescheck [FILE] [--names FILE | --hash NAME... | --show 0xID | "
                 "--string 0xID]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = QEL_DEFAULT_RESOURCES;
    int at = 1;
    if (at < argc && std::strncmp(argv[at], "--", 2) != 0) {
        file = argv[at++];
    }
    if (at < argc && std::strcmp(argv[at], "--hash") == 0) {
        for (++at; at < argc; ++at) {
            std::printf("0x%08x %s\n", OruIdParam::HashName(argv[at]), argv[at]);
        }
        return 0;
    }
    ResourceSet resources;
    qelplatform::ResourceError error;
    int32_t status = qelplatform::LoadResourceFile(file, &resources, &error);
    if (status != kOruOk) {
        std::printf("%s:%d: %s\n", file, error.line, error.reason.c_str());
        return 2;
    }
    if (at == argc) {
        return Check(resources, {});
    }
    if (std::strcmp(argv[at], "--names") == 0 && at + 2 == argc) {
        std::vector<std::string> names;
        if (!ReadNames(argv[at + 1], &names)) {
            std::printf("%s:0: cannot read the file\n", argv[at + 1]);
            return 2;
        }
        return Check(resources, names);
    }
    uint32_t id = 0;
    if (at + 2 != argc || !ParseId(argv[at + 1], &id)) {
        return Usage();
    }
    if (std::strcmp(argv[at], "--show") == 0) {
        std::vector<uint32_t> fixed;
        std::multimap<uint32_t, Found> index = Index(resources, &fixed);
        auto range = index.equal_range(id);
        if (range.first == range.second) {
            std::printf("0x%08x none\n", id);
            return 1;
        }
        for (auto it = range.first; it != range.second; ++it) {
            const Found& f = it->second;
            std::printf("0x%08x %s %s\n", id,
                        f.kind == rescheck::Kind::kWidget ? f.widgetClass.c_str()
                                                          : KindName(f.kind),
                        f.name.c_str());
        }
        return 0;
    }
    if (std::strcmp(argv[at], "--string") == 0) {
        for (const auto& s : resources.strings) {
            if (s.id == id) {
                std::printf("%s\n", s.utf8.c_str());
                return 0;
            }
        }
        std::printf("0x%08x none\n", id);
        return 1;
    }
    return Usage();
}
