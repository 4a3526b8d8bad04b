// Runs a tool as a child process with its standard input given and its two
// outputs and exit status taken back.
#pragma once

#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
    int exit = -1;  // the exit status, or -1 when the tool didn't exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args`, writes `input` to its standard input and waits
// at most 60 s for it to end (it is killed after that).
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "");

}  // namespace tooltest
