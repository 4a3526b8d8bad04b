/*
 * Keeps a bounded queue of answered calls under one lock and renders it as text, oldest first.
 */
#include "platform/resident/call_log.h"

#include "platform/resident/request_records.h"

#include <cstdio>

namespace resident {

void CallLog::Add(LoggedCall call) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Drops the oldest entry before adding, so the size never passes kMaxEntries.
    if (calls_.size() >= kMaxEntries) {
        calls_.pop_front();
    }
    calls_.push_back(std::move(call));
}

std::string CallLog::Lines(bool withInput) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::string out;
    for (const LoggedCall& call : calls_) {
        char line[160];
        std::snprintf(line, sizeof line, "%s 0x%x %s %zu 0x%08x", call.service.c_str(),
                      call.method, call.device.c_str(), call.inputSize,
                      static_cast<uint32_t>(call.result));
        out += line;
        // Added outside the fixed buffer, which would cut the hex off at 159 characters.
        if (withInput) {
            out += " " + HexOf(call.input);
        }
        out += "\n";
    }
    return out;
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
}

}  // namespace resident
