// The script interpreter on arbitrary command lines, over the committed
// plug-in resources: every line gets an answer and nothing crashes or hangs.
// Each input starts with no page or dialog open, on a frozen clock.
#include <cstdint>
#include <string>

#include "platform/oru/oru_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) {
        return 0;
    }
    static bool loaded = [] {
        OruHost_FreezeTime();
        return OruHost_LoadPlugin("hx_message_dialog_impl_plugin", QEL_FUZZ_RESOURCES) == kOruOk;
    }();
    if (!loaded) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    int lines = 0;
    while (start <= text.size() && lines++ < 256) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos
                                                                         : end - start);
        std::string answer;
        (void)OruHost_Execute(line, &answer);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    std::string answer;
    while (OruHost_Execute("dialog close", &answer) == 0 && answer == "ok") {
    }
    while (OruInputLock::GetCount() > 0) {
        OruInputLock::Release();
    }
    for (OruPage* page : OruHost_GetPages()) {
        OruHost_RunOnUi([](void* p) { static_cast<OruPage*>(p)->Destroy(); }, page);
    }
    return 0;
}
