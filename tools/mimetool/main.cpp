// mimetool COMMAND ...: runs one operation of the MIME layer over a message
// file or standard input and writes its result to standard output.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "mime/mime_status.h"
#include "tools/mimetool/commands.h"

namespace mimetool {

namespace {

// Printed to standard output for --help and -h. It is separate from the command table in main, so
// a new or changed command has to be entered in both.
const char kHelp[] =
    "usage: mimetool COMMAND [ARGUMENTS]\n"
    "\n"
    "Runs one operation of the MIME layer and writes its result to standard output.\n"
    "FILE is a device path (ux0:mail/a.eml, the file under $QEL_ROOT/ux0/mail, read\n"
    "as a file region) or a host path (read into memory).\n"
    "\n"
    "  encode CODEC < in > out   transfer-encodes standard input; CODEC is base64\n"
    "                            (76-column lines), base64-nobreak (one line),\n"
    "                            mbase64 (the modified base64 of mailbox names) or qp\n"
    "  decode CODEC < in > out   decodes standard input; CODEC is base64, mbase64, qp,\n"
    "                            qp-header (the Q form of encoded words), percent or uu\n"
    "  header FILE NAME          the value of header field NAME\n"
    "  param FILE NAME PARAM     parameter PARAM of header field NAME\n"
    "  parts FILE                one line per top-level part: number, media type,\n"
    "                            transfer encoding, 1 for an attachment, its file name,\n"
    "                            decoded size and SHA-256, separated by tabs (\"-\" for a\n"
    "                            body that doesn't decode)\n"
    "  body FILE                 the text shown for the message, as UTF-8\n"
    "  words < value             the header value with its encoded words decoded\n"
    "  addresses < list          one line per address of the list: display name, tab,\n"
    "                            address\n"
    "  compose OUT --from ADDR --to ADDR[,ADDR...] [--subject TEXT] [--text FILE]\n"
    "          [--attach FILE]...\n"
    "                            composes a message into OUT; ADDR is addr@host or\n"
    "                            NAME <addr@host>; texts are UTF-8\n"
    "  --help                    this text\n"
    "\n"
    "A failure prints \"error CODE (NAME)\" on standard error (what was read before it\n"
    "is still written) and exits 1; a usage error exits 2.\n";

}  // namespace

// Appends to *data until end of input. A read may return less than a full chunk, for instance from
// a pipe, so only a result of 0 ends the loop.
bool ReadStdin(std::vector<uint8_t>* data) {
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = read(STDIN_FILENO, chunk, sizeof(chunk));
        // The bytes read before the error stay in *data.
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        data->insert(data->end(), chunk, chunk + got);
    }
}

// Repeats because the system may accept only part of the data: if 60 of 100 bytes are taken, the
// next round offers the last 40. With n of 0 it succeeds without looking at `data`.
bool WriteStdout(const uint8_t* data, size_t n) {
    while (n > 0) {
        ssize_t put = write(STDOUT_FILENO, data, n);
        // Zero counts as failure too; otherwise a descriptor that accepts nothing would keep the
        // loop running forever.
        if (put <= 0)
            return false;
        data += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Returns the exit code so that a command can end with "return Fail(...)". Standard output is left
// for results.
int Fail(int32_t code, const std::string& detail) {
    std::fprintf(stderr, "error %d (%s)%s%s\n", code, mime::MimeStatusName(code),
                 detail.empty() ? "" : ": ", detail.c_str());
    return 1;
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "mimetool: %s (see mimetool --help)\n", problem.c_str());
    return 2;
}

}  // namespace mimetool

int main(int argc, char** argv) {
    if (argc < 2)
        return mimetool::Usage("no command");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(mimetool::kHelp, stdout);
        return 0;
    }
    // Drops the program and command names, so "mimetool header a.eml Subject" passes a.eml and
    // Subject. The argc test above guarantees that this range is valid.
    const mimetool::Args args(argv + 2, argv + argc);
    const struct {
        const char* name;
        int (*run)(const mimetool::Args&);
    } commands[] = {
        {"encode", mimetool::RunEncode},       {"decode", mimetool::RunDecode},
        {"header", mimetool::RunHeader},       {"param", mimetool::RunParam},
        {"parts", mimetool::RunParts},         {"body", mimetool::RunBody},
        {"words", mimetool::RunWords},         {"addresses", mimetool::RunAddresses},
        {"compose", mimetool::RunCompose},
    };
    // Names must match exactly, including case. The command checks its own arguments, and its
    // return value becomes the exit code.
    for (const auto& c : commands) {
        if (command == c.name)
            return c.run(args);
    }
    return mimetool::Usage("unknown command \"" + command + "\"");
}
