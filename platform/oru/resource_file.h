// The plug-in resource file: a line format of ours, documented at the top of
// resources/hx_message_dialog_impl_plugin.res. The parser is the framework's
// (OruHost_LoadPlugin) and the resource check tool's (tools/rescheck); it is
// not part of the module face.
//
// Bounds: a file of at most kMaxResourceBytes, lines of at most
// kMaxResourceLine bytes, at most kMaxResourceWidgets widgets in a page or
// template. Anything else malformed is refused with the line and a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/oru/oru.h"

namespace qelplatform {

inline constexpr size_t kMaxResourceBytes = 4u << 20;
inline constexpr size_t kMaxResourceLine = 4096;
inline constexpr size_t kMaxResourceWidgets = 4096;

struct ResourceWidget {
    uint32_t id = 0;
    // The id is the hash of the name: the widget carries the name at run time.
    bool named = false;
    std::string name;
    OruWidgetKind kind = OruWidgetKind::kBare;
    int32_t parent = -1;  // index in the block, -1: the block's parent
    OruVector4 position;
    OruVector4 size;
    OruVector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float opacity = 1.0f;
    bool hidden = false;
    bool disabled = false;
    bool fixed = false;
    bool animate = false;
    int32_t alignH = 0;
    int32_t alignV = 0;
    int32_t maxLength = -1;
    std::string text;   // name of a string resource, or ""
    std::string image;  // name of an image resource, or ""
    int32_t line = 0;
};

// A page tree or a template.
struct ResourceBlock {
    uint32_t id = 0;
    bool named = false;
    std::string name;
    std::vector<ResourceWidget> widgets;
    int32_t line = 0;
};

struct ResourceString {
    uint32_t id = 0;
    bool named = false;
    std::string name;
    std::string utf8;
    int32_t line = 0;
};

struct ResourceImage {
    uint32_t id = 0;
    bool named = false;
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t rgba = 0;
    int32_t line = 0;
};

struct ResourceAnimation {
    int32_t id = 0;
    float lengthMs = 0.0f;
    int32_t line = 0;
};

struct ResourceSet {
    std::string plugin;
    std::vector<ResourceBlock> pages;
    std::vector<ResourceBlock> templates;
    std::vector<ResourceString> strings;
    std::vector<ResourceImage> images;
    std::vector<ResourceAnimation> animations;
};

struct ResourceError {
    int32_t line = 0;
    std::string reason;
};

// Parses a whole resource text. 0, or kOruErrorInvalidArgument with the
// first fault in *error (line 0: the file as a whole).
int32_t ParseResources(const char* text, size_t size, ResourceSet* out, ResourceError* error);
// Reads and parses a file (a host path). kOruErrorNotFound when it cannot be
// read, kOruErrorInvalidArgument when malformed or over kMaxResourceBytes.
int32_t LoadResourceFile(const char* path, ResourceSet* out, ResourceError* error);

// "A" ... "K", "list", "bare", "page".
const char* WidgetClassName(OruWidgetKind kind);
bool ParseWidgetClass(const std::string& text, OruWidgetKind* kind);

}  // namespace qelplatform
