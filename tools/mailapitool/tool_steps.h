// The steps of mailapitool. A step is a keyword followed by its own words and
// options, up to the next keyword; an option that takes a value takes the
// next word whatever it spells. Each step prints its lines (a keyword
// followed by tab-separated fields) through PrintLine, which the event
// lines share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mailapitool {

// One use of a repeatable option, with its values.
struct OptionUse {
    std::string name;
    std::vector<std::string> values;
};

struct Step {
    std::string keyword;
    std::vector<std::string> words;               // positional words, in order
    std::map<std::string, std::string> options;   // --name -> value (the last given)
    std::vector<std::pair<std::string, std::string>> ordered;  // every option, in order
    std::vector<std::string> flags;               // --name without a value
    std::vector<Step> inner;                      // bg: the step it runs
    std::vector<OptionUse> uses;                  // repeatable options, in command-line order
};

// What a step's run reports: 0 ran; 1 a failure the command needs (the
// error line is printed by the step); 2 bad usage (the message is printed).
struct StepResult {
    int code = 0;
};

using StepRunner = StepResult (*)(const Step& step);
// Checks a parsed step's words before anything runs; false with *problem.
using StepCheck = bool (*)(const Step& step, std::string* problem);

struct StepKind {
    const char* keyword;
    StepRunner run;
    StepCheck check;  // may be null
    std::vector<std::string> valueOptions;  // options that take a value
    std::vector<std::string> flagOptions;   // options that take none
    int minWords;
    int maxWords;  // -1: any number
    // Options that may be given any number of times, each with the number of
    // values it takes (taken whatever they spell); kept in Step::uses.
    std::vector<std::pair<std::string, int>> repeatOptions = {};
};

// Every step the tool knows (the core steps, and those of the later
// components, each adding its own entries).
const std::vector<StepKind>& StepKinds();

// One output line: the fields joined by tabs, written whole and flushed.
void PrintLine(const std::vector<std::string>& fields);
// "error OPCODE RESULT" on standard error.
void PrintError(uint32_t opcode, int32_t result);
// A usage problem on standard error.
void PrintUsage(const std::string& problem);

// The library's state as the steps see it.
bool LibraryStarted();
void SetLibraryStarted(bool started);

std::string Hex(const uint8_t* data, size_t size);
bool ParseHex(const std::string& text, std::vector<uint8_t>* out);
bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* out);

// The sending steps (send_steps.cpp): send, invite, search-invite,
// resident-value, fetch-interval, time-base.
const std::vector<StepKind>& SendStepKinds();

// The core steps.
bool CheckRequest(const Step& step, std::string* problem);
bool CheckCancel(const Step& step, std::string* problem);
bool CheckSleep(const Step& step, std::string* problem);
StepResult RunStart(const Step& step);
StepResult RunStop(const Step& step);
StepResult RunRequest(const Step& step);
StepResult RunCancel(const Step& step);
StepResult RunSleep(const Step& step);

}  // namespace mailapitool
