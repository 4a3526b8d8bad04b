// uidriver: drives the framework's UI stand-in from a script of commands, on
// a frozen clock, with frames only when told.
//
//   uidriver [--resources FILE] [--script FILE]
//
// Commands come from the script file, or stdin without --script; each gets
// one answer line (render and events: several, ended by "end"). The commands
// are those of OruHost_Execute (platform/oru/oru_host.h). Exit 0, or 2 when
// a command was bad (or the arguments or resources were).
#include <cstdio>
#include <cstring>

#include "platform/oru/oru_host.h"

#ifndef QEL_DEFAULT_RESOURCES
#define QEL_DEFAULT_RESOURCES "resources/hx_message_dialog_impl_plugin.res"
#endif

int main(int argc, char** argv) {
    const char* resources = QEL_DEFAULT_RESOURCES;
    const char* script = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--resources") == 0 && i + 1 < argc) {
            resources = argv[++i];
        } else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
            script = argv[++i];
        } else {
            std::fprintf(stderr, "usage: uidriver [--resources FILE] [--script FILE]\n");
            return 2;
        }
    }
    OruHost_FreezeTime();
    if (OruHost_LoadPlugin("hx_message_dialog_impl_plugin", resources) != kOruOk) {
        std::fprintf(stderr, "uidriver: cannot load %s\n", resources);
        return 2;
    }
    FILE* in = stdin;
    if (script != nullptr) {
        in = std::fopen(script, "r");
        if (in == nullptr) {
            std::fprintf(stderr, "uidriver: cannot read %s\n", script);
            return 2;
        }
    }
    int status = OruHost_RunScript(in, stdout);
    if (in != stdin) {
        std::fclose(in);
    }
    (void)OruHost_UnloadPlugin("hx_message_dialog_impl_plugin");
    return status;
}
