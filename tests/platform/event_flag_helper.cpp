// Sets bits of a named event flag from a separate process:
//   event_flag_helper <name> <bits, hex> <delay in microseconds>
// Opens the flag (waiting up to two seconds for it to exist), waits the
// delay, sets the bits, closes its id. Exit status 0 on success.
#include <cstdio>
#include <cstdlib>

#include "platform/kernel/kernel.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s name bits delay_us\n", argv[0]);
        return 2;
    }
    uint32_t bits = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 16));
    uint32_t delay = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    int32_t id = -1;
    for (int attempt = 0; attempt < 200 && id < 0; ++attempt) {
        id = Threadmgr_OpenEventFlag(argv[1]);
        if (id < 0) {
            LibKernel_DelayThread(10000);
        }
    }
    if (id < 0) {
        std::fprintf(stderr, "cannot open %s: 0x%08x\n", argv[1], static_cast<unsigned>(id));
        return 1;
    }
    LibKernel_DelayThread(delay);
    int32_t rc = Threadmgr_SetEventFlag(id, bits);
    Threadmgr_CloseEventFlag(id);
    return rc == 0 ? 0 : 1;
}
