// The two process queries the Initialize job hands the mail API's start: the
// calling process's id and the process manager's mark (non-zero selects the
// service parameter 3).
#pragma once

#include <cstdint>

namespace mailer {

int32_t CurrentProcessId();
int32_t QueryProcessMark();

}  // namespace mailer
