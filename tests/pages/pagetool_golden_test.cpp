// Golden pagetool runs: each data/pagetool/NAME.args holds one line of
// pagetool's arguments (double quotes group words; @DATA@ is that folder);
// NAME.out is what the run prints, then "exit N". QEL_UPDATE_GOLDEN=1
// rewrites the .out files from the runs.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace pagestest {
namespace {

// Runs while the tests are being registered, before any of them starts. A folder that cannot be
// opened gives an empty list and so no cases. Sorting is needed because readdir promises no order.
std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    DIR* dir = opendir(QEL_GOLDEN_DIR);
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The size check leaves out a file called just ".args", whose case name would be empty.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".args") == 0) {
            names.push_back(name.substr(0, name.size() - 5));
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as empty text. A missing .out file therefore shows up as a
// mismatch, since a run's text has at least its exit line.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitArguments(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Tells an empty quoted word from no word at all: `a "" "b c"` gives three arguments, the
    // second one empty.
    bool any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\n') && !quoted) {
            if (any) {
                words.push_back(word);
            }
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) {
        words.push_back(word);
    }
    for (std::string& w : words) {
        // Replaced after the splitting, so a folder name with spaces stays within one argument.
        for (size_t at = w.find("@DATA@"); at != std::string::npos; at = w.find("@DATA@")) {
            w.replace(at, 6, QEL_GOLDEN_DIR);
        }
    }
    return words;
}

class PagetoolGoldenTest : public testing::TestWithParam<std::string> {};

TEST_P(PagetoolGoldenTest, PrintsWhatItsGoldenFileHolds) {
    const std::string base = std::string(QEL_GOLDEN_DIR) + "/" + GetParam();
    const std::vector<std::string> args = SplitArguments(ReadFile(base + ".args"));
    const tooltest::ToolRun run = tooltest::RunTool(QEL_PAGETOOL, args);
    const std::string got = run.out + "exit " + std::to_string(run.exit) + "\n";
    // Being set is enough, whatever the value. The run then passes without comparing anything.
    if (std::getenv("QEL_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(base + ".out", std::ios::binary) << got;
        return;
    }
    EXPECT_EQ(got, ReadFile(base + ".out")) << "stderr: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, PagetoolGoldenTest, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // The case name becomes part of the test's name, where GoogleTest
                             // accepts only letters, digits and underscores, so the .args files
                             // have to be named accordingly.
                             return info.param;
                         });

}  // namespace
}  // namespace pagestest
