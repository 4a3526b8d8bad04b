// The script interpreter's parts shared by its two files: a command line,
// one command's session (its first fault), and the commands that take more
// than a few lines. Runs on the UI thread or under the UI lock. Not part of
// the module face.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "platform/oru/host_internal.h"
#include "platform/oru/oru.h"

namespace qelplatform {

inline constexpr const char* kScriptPluginName = "hx_message_dialog_impl_plugin";

struct Command {
    std::vector<std::string> words;
    std::string line;
    // The text after the first `n` words (a TEXT argument runs to the end).
    std::string RestAfter(size_t n) const {
        size_t at = 0;
        for (size_t i = 0; i < n; ++i) {
            at = line.find_first_not_of(' ', at);
            at = line.find(' ', at);
            if (at == std::string::npos) {
                return std::string();
            }
        }
        return at + 1 <= line.size() ? line.substr(at + 1) : std::string();
    }
};

// The listener of the dialogs the script opens: it only records.

class Session {
public:
    explicit Session(const Command& command) : command_(command) {}

    const Command& Words() const { return command_; }
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    void Fail(const std::string& text) {
        if (error_.empty()) {
            error_ = "error " + text;
        }
    }

    OruPlugin* Plugin() {
        OruPlugin* plugin = OruPlugin::Find(kScriptPluginName);
        if (plugin == nullptr) {
            Fail("no plug-in loaded");
        }
        return plugin;
    }
    OruWidget* Widget(const std::string& idText, OruWidget* from = nullptr) {
        OruWidget* widget = Ok() ? FindByIdText(idText, from) : nullptr;
        if (widget == nullptr) {
            Fail("no widget " + idText);
        }
        return widget;
    }
    double Float(const std::string& text) {
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(value)) {
            Fail("bad number " + text);
            return 0.0;
        }
        return value;
    }
    int64_t Integer(const std::string& text, int64_t low, int64_t high) {
        char* end = nullptr;
        long long value = std::strtoll(text.c_str(), &end, 0);
        if (text.empty() || end == nullptr || *end != '\0' || value < low || value > high) {
            Fail("bad number " + text);
            return low;
        }
        return value;
    }
    // The command has low to high arguments.
    bool Arity(size_t low, size_t high) {
        size_t n = command_.words.size() - 1;
        if (n < low || n > high) {
            Fail("bad arguments for " + command_.words[0]);
        }
        return Ok();
    }

private:
    const Command& command_;
    std::string error_;
};

std::string Number(double value);
std::string Hex(uint32_t value);

// The commands: each answers its line, or leaves a fault in the session.
std::string PageCommand(Session& s, bool open);
std::string Apply(Session& s);
std::string Set(Session& s);
std::string Get(Session& s);
std::string Dialog(Session& s);
std::string Find(Session& s);
std::string PressRow(Session& s, int64_t row);
std::string Background();
std::string Events();
std::string MakeList(Session& s);
std::string Scroll(Session& s);
std::string RowsOfListInView(Session& s);

}  // namespace qelplatform
