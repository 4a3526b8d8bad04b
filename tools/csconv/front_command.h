// csconv front FROM-ID TO-ID [--cap N]: one ConvertText run of the mail charset front end.
#pragma once

// Runs the front subcommand; argv[1] is "front". Returns the exit status.
int RunFrontCommand(int argc, char** argv);
