// The calls mailresidentd answered, for `mailresidentd ctl calls`: the most
// recent kMaxEntries of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace resident {

struct LoggedCall {
    std::string service;  // "proxy" or "resident"
    uint32_t method = 0;
    std::string device;
    size_t inputSize = 0;
    int32_t result = 0;
    std::vector<uint8_t> input;
};

class CallLog {
  public:
    static constexpr size_t kMaxEntries = 10000;
    void Add(LoggedCall call);
    // Lines "SERVICE 0xMETHOD DEVICE INSIZE 0xRESULT" (and the input in hex).
    std::string Lines(bool withInput);
    void Clear();

  private:
    std::mutex mutex_;
    std::deque<LoggedCall> calls_;
};

}  // namespace resident
