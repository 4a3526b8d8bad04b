// The plug-in resource parser on arbitrary text: it answers a status and,
// when it accepts, every parent index points at an earlier widget.
#include <cstdint>
#include <cstdlib>

#include "platform/oru/resource_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qelplatform::ResourceSet resources;
    qelplatform::ResourceError error;
    int32_t status = qelplatform::ParseResources(reinterpret_cast<const char*>(data), size,
                                                 &resources, &error);
    if (status != kOruOk) {
        return 0;
    }
    for (const auto* blocks : {&resources.pages, &resources.templates}) {
        for (const auto& block : *blocks) {
            for (size_t i = 0; i < block.widgets.size(); ++i) {
                if (block.widgets[i].parent >= static_cast<int32_t>(i)) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
