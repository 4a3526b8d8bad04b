// The fixed ids the pages, the message dialog, the popup list and the page
// registry name, with the kind of resource each must be.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rescheck {

enum class Kind : uint8_t {
    kWidget,    // a widget of `widgetClass` ("" when any class serves)
    kTemplate,
    kPage,
    kString,
    kImage,
};

struct FixedId {
    uint32_t id;
    Kind kind;
    const char* widgetClass;
};

extern const FixedId kFixedIds[];
extern const size_t kFixedIdCount;

// Names made at run time (besides those made from online ids).
extern const char* const kRuntimeNames[];
extern const size_t kRuntimeNameCount;

}  // namespace rescheck
