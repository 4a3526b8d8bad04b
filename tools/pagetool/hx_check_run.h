// pagetool's destination check runs: the destination check job on a
// one-worker queue named as the image queue, over scripted identity
// services (scripted_hx_services.h); a destination ID=CODE fails its
// look-up with CODE, ID=label:TEXT comes with the label TEXT (so it is not
// looked up).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pagetool {

struct HxCheckDestination {
    std::string onlineId;
    std::string label;
    // 0: the look-up succeeds; else the code it fails with.
    int32_t failure = 0;
};

struct HxCheckRun {
    std::vector<HxCheckDestination> destinations;
    int32_t ownFailure = 0;
    int32_t contextFailure = 0;
    int32_t transactionFailAt = 0;  // 0: none
    int32_t transactionFailure = 0;
    int32_t cancelAt = 0;  // 0: none
};

// Runs the job and prints
//   dest I ID kind K label "L"        per destination
//   slot I ID|-                       for the 16 identity slots
//   last-error 0x%08x
//   open contexts C transactions T aborted A lookups L
// Returns 0, or 2 when the job could not run.
int RunHxCheck(const HxCheckRun& run);

}  // namespace pagetool
