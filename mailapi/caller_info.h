// The caller's application information that a send names: its title id.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mailapi {

inline constexpr size_t kTitleIdTextSize = 32;

// The title id of the caller's application information record (the
// application manager's), NUL-terminated: 0, or the application manager's
// code when the record cannot be read (titleId "").
[[nodiscard]] int32_t ReadCallerTitleId(int32_t processId, char (&titleId)[kTitleIdTextSize]);

}  // namespace mailapi
