// pagetool: one page of the dialog, the destination check or an
// activity-panel effect over the real page registry and the framework's
// stand-in, printing what they do.
//
//   pagetool getdata [--colour R,G,B,A] [--script FILE]
//   pagetool msgdialog --kind K [--code C] [--text T] [--script FILE]
//                    (T: "\n" a line break)
//   pagetool hxcheck [--own-fail CODE] [--context CODE] [--tx-fail N CODE]
//                    [--cancel-at N] ID[=CODE|=label:TEXT]...
//   pagetool effects --effect panel|user|unit [--param P0,P1,P2,P3|none]
//                    [--size W,H] [--mask W,H] [--textures N] [--setups N]
//                    [--teardowns N]
//   (each also takes --resources FILE, the plug-in's resources)
//
// Page scripts (one command a line; blank lines and lines starting with '#'
// are skipped; FILE "-" is stdin) take the commands of the framework
// stand-in's interpreter (platform/oru/oru_host.h) and: mailer-ready,
// input-enabled, wake-up (the registry's broadcasts), update KIND VALUE
// (prints progress V|none), answer CODE [WORD] (the open dialog's listener
// gets the result code; "answer none" without one), close (the page's
// Close). Without a script the get-data page runs one frame.
//
// Exit 0; 2 for a bad argument (after "error ...") or a bad script line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/pagetool/effects_run.h"
#include "tools/pagetool/hx_check_run.h"
#include "tools/pagetool/page_session.h"

#ifndef QEL_DEFAULT_RESOURCES
// Used when --resources is not given. The guard lets the build set another path; this one is
// relative, so it depends on the working directory.
#define QEL_DEFAULT_RESOURCES "resources/hx_message_dialog_impl_plugin.res"
#endif

namespace {

// The reason goes to standard output, like the results, and the exit code is returned so that a
// caller can report and leave in one statement.
int Fail(const std::string& why) {
    std::printf("error %s\n", why.c_str());
    return 2;
}

// Base 0 lets strtoll read decimal, 0x hexadecimal and leading-zero octal, so 010 is 8. The whole
// text must be used up, so 12x is refused. A number too big for long long comes back as that
// type's limit, which the range test refuses with the bounds used in this file. The result is
// written only on success.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

// A status code: 0x80000000 to 0xffffffff written in hexadecimal, or a
// negative decimal.
bool ParseCode(const std::string& text, int32_t* out) {
    // The wide range admits both spellings of a code: 0x80000001 is 2147483649, and the step
    // through uint32_t turns it into -2147483647, the same bits. A value such as 5 parses but is
    // refused at the end, as it does not come out negative.
    int64_t value = 0;
    if (!ParseInt(text, INT32_MIN, UINT32_MAX, &value) || value == 0) {
        return false;
    }
    *out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return *out < 0;
}

// Exactly count numbers must be present. On failure the numbers parsed so far stay in out, so it
// may be used only after true.
bool ParseFloats(const std::string& text, size_t count, float* out) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t comma = text.find(',', at);
        const std::string part =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        out[i] = std::strtof(part.c_str(), &end);
        if (part.empty() || *end != '\0') {
            return false;
        }
        // The comma must be missing at the last number and nowhere else. With count 4, "1,2,3"
        // fails at the third number, where the comma is gone too early, and "1,2,3,4,5" at the
        // fourth, where one is left over.
        if ((comma == std::string::npos) != (i + 1 == count)) {
            return false;
        }
        at = comma + 1;
    }
    return true;
}

// Splits at the first comma, so "64,32,1" fails: its second part, "32,1", is not a whole number.
// Both parts are parsed into locals first, so a bad pair leaves the caller's values untouched.
bool ParseSize(const std::string& text, int32_t* width, int32_t* height) {
    const size_t comma = text.find(',');
    int64_t w = 0;
    int64_t h = 0;
    if (comma == std::string::npos || !ParseInt(text.substr(0, comma), 1, 2048, &w) ||
        !ParseInt(text.substr(comma + 1), 1, 2048, &h)) {
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

// "\n" a line break, "\\" a backslash; everything else as it stands.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both characters are consumed together, so two backslashes and an n give a backslash and
        // an n, not a line break. A single backslash at the end of the text has no partner and is
        // kept.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ReadScript(const std::string& path, std::vector<std::string>* lines) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        file.open(path);
        if (!file) {
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        // getline removes only the line feed. The carriage return of a CRLF file has to go before
        // the empty test, or a blank line would be kept as a command.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        lines->push_back(line);
    }
    return true;
}

// Options of one command: "--name value" pairs (and, for hxcheck, the
// destinations).
class Arguments {
  public:
    // Skips the program name and the command, so argc must be at least 2; main checks that before
    // building this.
    Arguments(int argc, char** argv) : args_(argv + 2, argv + argc) {}

    // The value after `name`, if given; false with *error set when the
    // value is missing.
    bool Take(const std::string& name, std::string* value, bool* given) {
        *given = false;
        // Only the first match is taken, and name and value are erased together. An option given
        // twice therefore stays in the list once and is later refused as unknown. Whatever follows
        // the name is its value, even if it starts with two dashes.
        for (size_t i = 0; i < args_.size(); ++i) {
            if (args_[i] != name) {
                continue;
            }
            if (i + 1 >= args_.size()) {
                error_ = name + " needs a value";
                return false;
            }
            *value = args_[i + 1];
            *given = true;
            args_.erase(args_.begin() + static_cast<long>(i),
                        args_.begin() + static_cast<long>(i) + 2);
            return true;
        }
        return true;
    }
    // What no Take has claimed yet. Once the known options are taken, this holds the arguments to
    // refuse or, for hxcheck, --tx-fail and the destinations.
    const std::vector<std::string>& Rest() const { return args_; }
    const std::string& Error() const { return error_; }
    std::string& MutableError() { return error_; }

  private:
    std::vector<std::string> args_;
    std::string error_;
};

// main has already set the page and the resources; run is a copy that gets its other values here.
// Each successful Take shortens the list, so what is left after --script is unknown.
int RunPage(Arguments& a, pagetool::PageRun run) {
    std::string value;
    bool given = false;
    if (run.page == pagetool::PageRun::Page::kGetData) {
        if (!a.Take("--colour", &value, &given)) {
            return Fail(a.Error());
        }
        float c[4] = {0, 0, 0, 0};
        if (given && !ParseFloats(value, 4, c)) {
            return Fail("--colour takes R,G,B,A");
        }
        run.colour = core::BgColor{c[0], c[1], c[2], c[3]};
    } else {
        int64_t number = 0;
        if (!a.Take("--kind", &value, &given)) {
            return Fail(a.Error());
        }
        if (!given || !ParseInt(value, INT32_MIN, INT32_MAX, &number)) {
            return Fail("--kind takes a number");
        }
        run.kind = static_cast<int32_t>(number);
        if (!a.Take("--code", &value, &given)) {
            return Fail(a.Error());
        }
        if (given) {
            if (!ParseInt(value, INT32_MIN, UINT32_MAX, &number)) {
                return Fail("--code takes a number");
            }
            // The step through uint32_t makes 0xffffffff and -1 the same code.
            run.code = static_cast<int32_t>(static_cast<uint32_t>(number));
        }
        if (!a.Take("--text", &value, &given)) {
            return Fail(a.Error());
        }
        run.text = given ? Unescaped(value) : "";
    }
    if (!a.Take("--script", &value, &given)) {
        return Fail(a.Error());
    }
    if (given && !ReadScript(value, &run.script)) {
        return Fail("cannot read " + value);
    }
    if (!a.Rest().empty()) {
        return Fail("unknown argument " + a.Rest()[0]);
    }
    return pagetool::RunPageSession(run);
}

int RunHxCheck(Arguments& a) {
    pagetool::HxCheckRun run;
    std::string value;
    bool given = false;
    if (!a.Take("--own-fail", &value, &given)) {
        return Fail(a.Error());
    }
    if (given && !ParseCode(value, &run.ownFailure)) {
        return Fail("--own-fail takes a negative status code");
    }
    if (!a.Take("--context", &value, &given)) {
        return Fail(a.Error());
    }
    if (given && !ParseCode(value, &run.contextFailure)) {
        return Fail("--context takes a negative status code");
    }
    if (!a.Take("--cancel-at", &value, &given)) {
        return Fail(a.Error());
    }
    int64_t number = 0;
    if (given) {
        if (!ParseInt(value, 1, 1000, &number)) {
            return Fail("--cancel-at takes a look-up number from 1");
        }
        run.cancelAt = static_cast<int32_t>(number);
    }
    // --tx-fail has two values, which Take cannot handle, so the remaining arguments are walked by
    // hand. This must follow the Takes above: the value of --context, say, would otherwise be read
    // as a destination.
    std::vector<std::string> rest = a.Rest();
    std::vector<std::string> ids;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "--tx-fail") {
            if (i + 2 >= rest.size() || !ParseInt(rest[i + 1], 1, 1000, &number) ||
                !ParseCode(rest[i + 2], &run.transactionFailure)) {
                return Fail("--tx-fail takes N and a negative status code");
            }
            run.transactionFailAt = static_cast<int32_t>(number);
            // Steps over N and the code; the loop's own increment passes the name.
            i += 2;
        } else if (rest[i].rfind("--", 0) == 0) {
            return Fail("unknown argument " + rest[i]);
        } else {
            ids.push_back(rest[i]);
        }
    }
    for (const std::string& text : ids) {
        pagetool::HxCheckDestination d;
        const size_t equals = text.find('=');
        // Without an equals sign, equals is npos and substr returns the whole text.
        d.onlineId = text.substr(0, equals);
        if (d.onlineId.empty()) {
            return Fail("an empty online id in " + text);
        }
        if (equals != std::string::npos) {
            const std::string what = text.substr(equals + 1);
            // The prefix is tested before the text is tried as a code, and 6 is its length:
            // "x1=label:Home" gives the id x1 and the label Home, and failure stays 0.
            if (what.rfind("label:", 0) == 0) {
                d.label = what.substr(6);
            } else if (!ParseCode(what, &d.failure)) {
                return Fail("ID=CODE takes a negative status code: " + text);
            }
        }
        run.destinations.push_back(d);
    }
    return pagetool::RunHxCheck(run);
}

int RunEffects(Arguments& a, const std::string& resources) {
    pagetool::EffectsRun run;
    run.resources = resources;
    std::string value;
    bool given = false;
    if (!a.Take("--effect", &value, &given)) {
        return Fail(a.Error());
    }
    if (!given || (value != "panel" && value != "user" && value != "unit")) {
        return Fail("--effect takes panel, user or unit");
    }
    run.effect = value == "panel"  ? pagetool::EffectsRun::Effect::kPanel
                 : value == "user" ? pagetool::EffectsRun::Effect::kUser
                                   : pagetool::EffectsRun::Effect::kUnit;
    if (!a.Take("--param", &value, &given)) {
        return Fail(a.Error());
    }
    // There are three outcomes: "none" asks for the effect without a parameter, four numbers are
    // set after the attach operation, and leaving the option out keeps whatever that operation
    // sets.
    if (given) {
        float p[4];
        if (value == "none") {
            run.noParam = true;
        } else if (ParseFloats(value, 4, p)) {
            run.hasParam = true;
            run.param = OruVector4(p[0], p[1], p[2], p[3]);
        } else {
            return Fail("--param takes P0,P1,P2,P3 or none");
        }
    }
    // Each row points at fields of run, so a parsed pair lands there directly and an absent option
    // keeps the default from EffectsRun.
    struct SizeOption {
        const char* name;
        int32_t* width;
        int32_t* height;
    };
    for (const SizeOption& o : {SizeOption{"--size", &run.width, &run.height},
                                SizeOption{"--mask", &run.maskWidth, &run.maskHeight}}) {
        if (!a.Take(o.name, &value, &given)) {
            return Fail(a.Error());
        }
        if (given && !ParseSize(value, o.width, o.height)) {
            return Fail(std::string(o.name) + " takes W,H (1 to 2048)");
        }
    }
    struct CountOption {
        const char* name;
        int32_t* out;
        int64_t high;
    };
    // Each count carries its own upper limit; 3 for --textures matches the number of texture sizes
    // that the effect run has.
    for (const CountOption& o :
         {CountOption{"--textures", &run.textures, 3}, CountOption{"--setups", &run.setups, 100},
          CountOption{"--teardowns", &run.teardowns, 100}}) {
        int64_t number = 0;
        if (!a.Take(o.name, &value, &given)) {
            return Fail(a.Error());
        }
        if (given) {
            if (!ParseInt(value, 0, o.high, &number)) {
                return Fail(std::string(o.name) + " takes 0 to " + std::to_string(o.high));
            }
            *o.out = static_cast<int32_t>(number);
        }
    }
    if (!a.Rest().empty()) {
        return Fail("unknown argument " + a.Rest()[0]);
    }
    return pagetool::RunEffects(run);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Fail("usage: pagetool getdata|msgdialog|hxcheck|effects [options]");
    }
    const std::string command = argv[1];
    Arguments a(argc, argv);
    std::string resources = QEL_DEFAULT_RESOURCES;
    std::string value;
    bool given = false;
    // Taken before the command is looked at, since all commands accept it; left in the list, it
    // would be refused there as unknown.
    if (!a.Take("--resources", &value, &given)) {
        return Fail(a.Error());
    }
    if (given) {
        resources = value;
    }
    if (command == "getdata" || command == "msgdialog") {
        pagetool::PageRun run;
        run.page = command == "getdata" ? pagetool::PageRun::Page::kGetData
                                        : pagetool::PageRun::Page::kMessageDialog;
        run.resources = resources;
        return RunPage(a, run);
    }
    if (command == "hxcheck") {
        return RunHxCheck(a);
    }
    if (command == "effects") {
        return RunEffects(a, resources);
    }
    return Fail("unknown command " + command);
}
