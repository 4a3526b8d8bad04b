// `mailresidentd ctl`: the commands, their parsing, and the control socket
// DIR/run/mailresidentd.ctl they travel over. A request is u32 length and
// then the arguments, each NUL-terminated (at most 64 KiB in all); the reply
// is the command's lines followed by "ok" or "error TEXT".
#pragma once

#include "platform/resident/faults.h"
#include "tools/mailstore/mail_store_writer.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace resident {

class ResidentService;

enum class CtlKind {
    Status,
    Calls,
    Answer,
    Busy,
    Pending,
    Delay,
    Short,
    CountOver,
    DropNotification,
    DropBit,
    HoldLock,
    ReleaseLock,
    DbLock,
    DiskFull,
    Partial,
    Inject,
    Restart,
    Crash,
    Reset,
};

struct CtlCommand {
    CtlKind kind = CtlKind::Status;
    bool clear = false;   // calls --clear
    bool input = false;   // calls --input
    uint32_t method = 0;  // answer, busy, delay, short
    CallPlan plan;        // answer's result, reply and detail
    int64_t count = kForever;
    uint32_t number = 0;  // ms of delay, db-lock and restart; bytes of short; bits of drop-bit
    std::string device;
    std::string uid;
    bool on = false;      // disk-full, partial
    bool server = false;  // inject --server
    mailstore::MessageFields message;  // inject
};

// Parses the arguments after "ctl --root DIR". False with *error.
bool ParseCtlCommand(const std::vector<std::string>& args, CtlCommand* out, std::string* error);

// The request's bytes, and the arguments back from them (false when
// malformed).
std::vector<uint8_t> EncodeCtlRequest(const std::vector<std::string>& args);
bool DecodeCtlRequest(const std::vector<uint8_t>& bytes, std::vector<std::string>* args);

// Sends the command to the service of the root and prints its reply: 0 ok, 1
// error, 3 none running.
int RunCtlClient(const std::string& root, const std::vector<std::string>& args);

// The control socket's listener; each request is handled in turn.
class CtlServer {
  public:
    explicit CtlServer(ResidentService* service) : service_(service) {}
    CtlServer(const CtlServer&) = delete;
    CtlServer& operator=(const CtlServer&) = delete;
    ~CtlServer();
    bool Listen(const std::string& path, std::string* error);
    void Stop();

  private:
    void Loop();
    void Serve(int fd);

    ResidentService* service_;
    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace resident
