// mailresidentd: the resident mail services of a root, and its control.
#include "platform/resident/ctl_protocol.h"
#include "platform/resident/resident_service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kHelp[] =
    "usage: mailresidentd --root DIR\n"
    "       mailresidentd ctl --root DIR COMMAND [ARGS]\n"
    "\n"
    "Serves the accounts DIR/<device>/ (each with a messages.db) as the services\n"
    "QelMailProxy and QelWubMailRs on DIR/run/, with the event flag\n"
    "QelWubMailResidentWubMail. Prints \"mailresidentd ready pid N\" once it\n"
    "listens; SIGTERM ends it. One instance per root.\n"
    "\n"
    "ctl commands (print their lines, then ok; error TEXT exits 1; 3 when no\n"
    "service runs on DIR):\n"
    "  status                        pid, accounts, connections, in-flight\n"
    "  calls [--clear] [--input]     SERVICE 0xMETHOD DEVICE INSIZE 0xRESULT\n"
    "  answer METHOD RESULT [--reply C] [--detail D] [--count N]\n"
    "  busy N [METHOD]               0x80686201 (METHOD default 0x01)\n"
    "  pending N                     0x200/0x203 answer 1\n"
    "  delay METHOD MS [--count N]   short METHOD BYTES [--count N]\n"
    "  count-over N                  drop-notification [N]   drop-bit BITS [N]\n"
    "  hold-lock DEV UID             release-lock DEV UID\n"
    "  db-lock DEV MS                disk-full on|off   partial on|off\n"
    "  inject DEV [mailstore add options but --uid] [--server]   prints uid N;\n"
    "                                --server: arrives as new mail\n"
    "  restart proxy [MS]            crash   reset\n"
    "Counts left out mean until reset.\n";

// The longest socket name under DIR/run/.
const size_t kLongestSocket = std::strlen("/run/") + std::strlen(resident::kCtlName);

// Puts the current folder in front of a relative path, without resolving "." or "..". If `getcwd`
// fails, the path comes back unchanged.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

// Creates each parent in turn, then the folder itself; one that already exists counts as success.
// For "/a/b/run" the calls are "/", "/a", "/a/b" and "/a/b/run".
bool MakeFolders(const std::string& path) {
    for (size_t slash = 1; slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string piece = path.substr(0, slash);
        if (!piece.empty() && ::mkdir(piece.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Returns the absolute root, or "" for a usage error. The root has to come first: words after it
// go to `rest` in order, a second "--root" among them. A word before it, or an extra word when
// `rest` is null, is an error.
std::string RootArgument(int argc, char** argv, int first, std::vector<std::string>* rest) {
    std::string root;
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc && root.empty()) {
            root = argv[++i];
        } else if (rest != nullptr && !root.empty()) {
            rest->push_back(argv[i]);
        } else {
            return "";
        }
    }
    // "/srv/mail//" becomes "/srv/mail". The size test keeps "/" itself from becoming empty, which
    // would read as a usage error.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root.empty() ? "" : Absolute(root);
}

int Serve(const std::string& root) {
    // Tested before anything is created, so a root that is too long leaves no folder or pid file
    // behind.
    if (root.size() + kLongestSocket > rolk::Server::kMaxSocketPath) {
        std::fprintf(stderr,
                     "mailresidentd: %s is too long: its socket paths would pass %zu bytes, the "
                     "limit of a Unix socket path\n",
                     root.c_str(), rolk::Server::kMaxSocketPath);
        return 1;
    }
    if (!MakeFolders(root + "/run")) {
        std::fprintf(stderr, "mailresidentd: cannot create %s/run: %s\n", root.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::string pidPath = root + "/run/mailresidentd.pid";
    // Opened without O_TRUNC, because the file may belong to a running instance whose pid is read
    // below for the message.
    int pidFd = ::open(pidPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // The lock, not the presence of the file, marks a running instance. `pidFd` stays open so that
    // the lock lasts as long as the process; after a kill the kernel drops it, and a leftover file
    // does not block the next start.
    if (pidFd < 0 || ::flock(pidFd, LOCK_EX | LOCK_NB) != 0) {
        char other[32] = {};
        if (pidFd >= 0) {
            (void)!::read(pidFd, other, sizeof other - 1);
        }
        std::fprintf(stderr, "mailresidentd: another instance runs on %s (pid %s)\n",
                     root.c_str(), other[0] != '\0' ? other : "?");
        return 1;
    }
    // The file is emptied before the write because an older pid may be longer: "678" written over
    // "12345" would otherwise read "67845".
    std::string pid = std::to_string(::getpid());
    (void)!::ftruncate(pidFd, 0);
    (void)!::pwrite(pidFd, pid.data(), pid.size(), 0);
    ::setenv("QEL_ROOT", root.c_str(), 1);

    // Signals are taken by sigwait below; every thread inherits the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // This has to happen before the service starts: a thread created earlier would not have the
    // mask, and a SIGTERM delivered to it would end the process without the cleanup below.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Not deleted on any path: a normal end goes through `_exit`, so the service's destructor does
    // not run at shutdown.
    auto* service = new resident::ResidentService(root);
    std::string error;
    if (!service->Start(&error)) {
        std::fprintf(stderr, "mailresidentd: %s\n", error.c_str());
        return 1;
    }
    std::printf("mailresidentd ready pid %d\n", static_cast<int>(::getpid()));
    // Into a pipe or file, stdout is block-buffered, so without the flush a parent waiting for the
    // ready line would not see it.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    // The store is safe at any point (delivery survives a kill), so the end
    // only takes the sockets away.
    for (const char* name : {resident::kProxyName, resident::kResidentName, resident::kCtlName}) {
        ::unlink((root + "/run/" + name).c_str());
    }
    ::unlink(pidPath.c_str());
    // `_exit` skips the stdio flush along with exit handlers and static destructors, so buffered
    // output has to be written here.
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace

// Exit codes: 0 for help, 2 for wrong usage, 1 when `Serve` cannot start; a ctl command returns
// what its client gives.
int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "ctl") == 0) {
        std::vector<std::string> args;
        std::string root = RootArgument(argc, argv, 2, &args);
        if (root.empty() || args.empty()) {
            std::fprintf(stderr, "mailresidentd: ctl needs --root DIR and a command\n\n%s", kHelp);
            return 2;
        }
        return resident::RunCtlClient(root, args);
    }
    std::string root = RootArgument(argc, argv, 1, nullptr);
    if (root.empty()) {
        std::fprintf(stderr, "%s", kHelp);
        return 2;
    }
    return Serve(root);
}
