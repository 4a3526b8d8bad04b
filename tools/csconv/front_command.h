// csconv front FROM-ID TO-ID [--cap N]: one ConvertText run of the mail charset front end.
#pragma once

#include <cstdint>

// Runs the front subcommand; argv[1] is "front". Returns the exit status.
int RunFrontCommand(int argc, char** argv);

// Says on standard error that the text ended at a NUL before the end of the input, when it
// did: the conversion consumed fewer bytes than the input holds.
void NoteEarlyNul(uint64_t consumedBytes, uint64_t inputBytes);
