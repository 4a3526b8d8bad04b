// pagetool's page runs: one page (the get-data page or the message dialog)
// over the real page registry and the framework's UI stand-in, with a
// recording observer in the dialog controller's place, driven by a script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/gui_state_machine_interface.h"

namespace pagetool {

struct PageRun {
    enum class Page { kGetData, kMessageDialog } page = Page::kGetData;
    core::BgColor colour{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t kind = 0;
    int32_t code = 0;
    std::string text;
    // Script lines; empty: the page's default script.
    std::vector<std::string> script;
    std::string resources;
};

// Opens the page, runs the script and closes the page. Prints
//   event 0xCODE ARG1 ARG2 payload KIND     for each event the page posts
//   create ...                              for each dialog the library is asked for
//   > LINE                                  before each script line, then its answer
// Returns 0, or 2 when a script line was bad.
int RunPageSession(const PageRun& run);

}  // namespace pagetool
