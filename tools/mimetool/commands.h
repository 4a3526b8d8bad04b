// Subcommands of mimetool. Each takes the arguments after its own name and
// returns the process's exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mimetool {

using Args = std::vector<std::string>;

// Reads all of standard input; false when it can't be read.
bool ReadStdin(std::vector<uint8_t>* data);
bool WriteStdout(const uint8_t* data, size_t n);
// Prints "error CODE" to standard error; returns exit code 1.
int Fail(int32_t code);
int Usage();

int RunEncode(const Args& args);
int RunDecode(const Args& args);
int RunHeader(const Args& args);
int RunParam(const Args& args);
int RunParts(const Args& args);
int RunBody(const Args& args);
int RunWords(const Args& args);
int RunAddresses(const Args& args);
int RunCompose(const Args& args);

}  // namespace mimetool
