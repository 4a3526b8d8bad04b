// Test seam of the application information, parameters and launches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qeltest {

void SetAppTitleId(const char* titleId);
// null removes the parameter.
void SetAppParam(int32_t param, const char* value);
void FailAppInfo(int32_t result);
void FailAppParams(int32_t result);
// Forgets the parameters, title id, failures and launches.
void ResetAppState();

struct LaunchRequest {
    std::string text;
    uint32_t flags;
};
std::vector<LaunchRequest> Launches();

}  // namespace qeltest
