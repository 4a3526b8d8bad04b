// The mailer's module globals: the state objects of the job machines, built
// at module start from the module's ordered start list and destroyed at
// module stop through the framework's exit handlers (never by a static
// initialiser or destructor). Tests of the mailer call StartMailerGlobals
// themselves before making jobs.
#pragma once

#include <cstdint>

namespace mailer {

// Builds every state object of the mailer's machines. 0, or the first
// failure (what was built before it is still destroyed at module stop).
// A second call while they are built answers 0 and builds nothing.
[[nodiscard]] int32_t StartMailerGlobals();
// Whether every state object is built.
bool MailerGlobalsBuilt();

}  // namespace mailer
