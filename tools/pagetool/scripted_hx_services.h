// Scripted identity services for the destination check (pagetool and the
// pages' tests): an online id resolves to an identity holding it, whose
// address text is "ID@example.net"; a look-up, the own identity, the title
// context or the Nth transaction can be told to fail with a code, and the
// Nth look-up can be cancelled while it runs (a second thread cancels the
// job, and the abort makes the look-up answer kLookupAborted). The script
// counts what is open, aborted and looked up.
//
// One script is installed at a time (Install replaces the pages' services
// until Uninstall); its counters may be read while a job runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/hx_check_job.h"

namespace pagetool {

struct ScriptedHxServices {
    // Look-ups of these ids fail with their code.
    std::vector<std::pair<std::string, int32_t>> failures;
    int32_t ownFailure = 0;
    int32_t contextFailure = 0;
    int32_t transactionFailAt = 0;  // 0: none
    int32_t transactionFailure = 0;
    int32_t cancelAt = 0;  // 0: none
    // Each look-up yields this many times before it answers (to widen races).
    int32_t lookupYields = 0;
    // The job that cancelAt cancels.
    core::TgoHxCheckJobInterface* job = nullptr;

    std::atomic<int32_t> openContexts{0};
    std::atomic<int32_t> openTransactions{0};
    std::atomic<int32_t> transactionsMade{0};
    std::atomic<int32_t> aborted{0};
    std::atomic<int32_t> lookups{0};

    std::mutex lock;
    std::set<int32_t> abortedTransactions;
};

// The own identity's online id under the script.
inline constexpr const char* kScriptedOwnId = "pagetool_self";

// Makes `script` the pages' identity services.
void InstallScriptedHxServices(ScriptedHxServices* script);
// Back to the default services.
void UninstallScriptedHxServices();

}  // namespace pagetool
