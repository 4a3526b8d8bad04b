// The state objects of one machine, as module globals: one storage for each
// state class, built in their order by the module's start (the machine's
// Start...MachineGlobals) and destroyed at module stop. The storage is
// constant-initialised; nothing is built before Build.
#pragma once

#include <cstdint>
#include <tuple>

#include "common/module_global.h"
#include "mailer/job_machine_pattern.h"

namespace mailer {

template <class... States>
class TgoStateObjects {
  public:
    constexpr TgoStateObjects() noexcept = default;
    TgoStateObjects(const TgoStateObjects&) = delete;
    TgoStateObjects& operator=(const TgoStateObjects&) = delete;

    // Builds each object not built yet, in order; 0 or the first failure.
    [[nodiscard]] int32_t Build() {
        return std::apply([](auto&... objects) { return BuildStateObjects(objects...); }, objects_);
    }
    bool Built() const {
        return std::apply([](const auto&... objects) { return StateObjectsBuilt(objects...); },
                          objects_);
    }
    template <class State>
    State& Get() {
        return std::get<common::ModuleGlobal<State>>(objects_).Get();
    }

  private:
    std::tuple<common::ModuleGlobal<States>...> objects_;
};

}  // namespace mailer
