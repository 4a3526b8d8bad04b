/*
 * Turns a text file of "name value" lines into a CallerParams. ReadCallerParams strips and filters
 * the lines and hands each remaining one to ApplyCallerParam, which splits it at the first space,
 * checks the value and sets one field. Fields without a line keep their defaults, and a repeated
 * name replaces the earlier value. The first bad line stops the reading, with the lines before it
 * already applied.
 */
#include "tools/host/caller_params.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host {

namespace {

// Empty items vanish: "a,,b," gives "a" and "b".
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) {
        if (!item.empty()) {
            out.push_back(item);
        }
    }
    return out;
}

bool Number(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    // strtoll would read an empty text as 0 and stop at its NUL, so it has to be refused here.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8. A value too large for the type
    // is clamped to its limit, which lies outside the ranges used in this file, so it is refused
    // as well.
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (end == nullptr || *end != '\0' || v < low || v > high) {
        return false;
    }
    out = v;
    return true;
}

// "\n" and "\\" in a text value.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            // Besides "\n", "\t" gives a tab; another escaped character stands for itself, so "\q"
            // gives "q". A lone backslash at the end of the text is kept.
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

bool ApplyCallerParam(const std::string& line, CallerParams& p, std::string& reason) {
    const size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    // Later spaces belong to the value. A name without a space gets an empty value, so "subject"
    // alone sets a present but empty subject, and "to" alone clears the list.
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    int64_t n = 0;
    auto number = [&](int64_t low, int64_t high) {
        if (!Number(value, low, high, n)) {
            reason = "bad number for " + name;
            return false;
        }
        return true;
    };
    if (name == "submode") {
        if (!number(INT32_MIN, INT32_MAX)) return false;
        p.subMode = static_cast<int32_t>(n);
    } else if (name == "option") {
        if (!number(INT32_MIN, INT32_MAX)) return false;
        p.option = static_cast<int32_t>(n);
    } else if (name == "word") {
        if (!number(0, UINT32_MAX)) return false;
        p.word = static_cast<uint32_t>(n);
    } else if (name == "to") {
        p.to = SplitCommas(value);
    } else if (name == "table") {
        p.table = SplitCommas(value);
    } else if (name == "subject") {
        p.subject = Unescape(value);
    } else if (name == "data") {
        p.dataFile = value;
    } else if (name == "icon") {
        p.icon = value;
    } else if (name == "expiry") {
        if (!number(0, 0xFFFF)) return false;
        p.expiry = static_cast<uint16_t>(n);
    } else if (name == "body") {
        p.body = Unescape(value);
    } else if (name == "colour") {
        const std::vector<std::string> parts = SplitCommas(value);
        // Empty items are already gone here, so "1,,3,4" counts as three parts and is refused.
        if (parts.size() != 4) {
            reason = "colour wants R,G,B,A";
            return false;
        }
        for (size_t i = 0; i < 4; ++i) {
            if (!Number(parts[i], 0, 255, n)) {
                reason = "colour bytes are 0 to 255";
                return false;
            }
            p.colour[i] = static_cast<uint8_t>(n);
        }
    } else if (name == "status") {
        if (!number(INT32_MIN, INT32_MAX)) return false;
        p.status = static_cast<int32_t>(n);
    } else if (name == "key") {
        p.key = value;
    } else if (name == "preview-cap") {
        // At most 16777216 bytes (16 MiB); data-cap below allows 67108864 (64 MiB).
        if (!number(0, 1 << 24)) return false;
        p.previewCapacity = static_cast<uint32_t>(n);
    } else if (name == "data-cap") {
        if (!number(0, 1 << 26)) return false;
        p.dataCapacity = static_cast<uint32_t>(n);
    } else if (name == "title-id") {
        p.titleId = value;
    } else if (name == "comm-id") {
        p.commId = value;
    } else if (name == "content-id") {
        p.contentId = value;
    } else if (name == "title-name") {
        p.titleName = value;
    } else if (name == "no-send-request") {
        p.noSendRequest = true;
    } else if (name == "no-data-request") {
        p.noDataRequest = true;
    } else {
        reason = "unknown name " + name;
        return false;
    }
    return true;
}

bool ReadCallerParams(const std::string& path, CallerParams& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string line;
    // Skipped lines count too, so the number in an error matches the line in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        // Drops the CR of a CRLF ending before the blank test, so that a line holding just a CR
        // counts as blank.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::string reason;
        if (!ApplyCallerParam(line, out, reason)) {
            error = path + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    return true;
}

}  // namespace host
