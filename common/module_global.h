// Storage for a module-wide object that is built at module start and
// destroyed at module stop, never by a static initialiser or destructor
// (dlopen order and dlclose destructors would run outside the module's own
// start and stop). The storage itself is constant-initialised.
//
// Build constructs the object in place and registers its destruction with the
// framework's exit handlers, which module stop runs in reverse order. A
// module's start builds its globals from one ordered list
// (StartModuleGlobalList), so objects that use each other come up in order
// and go down in the reverse one.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "platform/oru/oru.h"

namespace common {

template <class T>
class ModuleGlobal {
  public:
    constexpr ModuleGlobal() noexcept = default;
    ModuleGlobal(const ModuleGlobal&) = delete;
    ModuleGlobal& operator=(const ModuleGlobal&) = delete;

    // Builds the object from args and registers its destruction. 0;
    // kOruErrorState when it is already built; kOruErrorNoMemory when the
    // exit handler cannot be registered (the object is destroyed again).
    template <class... Args>
    [[nodiscard]] int32_t Build(Args&&... args) {
        if (built_) {
            return kOruErrorState;
        }
        new (storage_) T(std::forward<Args>(args)...);
        built_ = true;
        const int32_t rc = Oru_RegisterExitHandler(&ModuleGlobal::DestroyHandler, this);
        if (rc != kOruOk) {
            Destroy();
        }
        return rc;
    }

    // Destroys the object when it is built; nothing otherwise.
    void Destroy() noexcept {
        if (built_) {
            built_ = false;
            Object()->~T();
        }
    }

    bool IsBuilt() const noexcept { return built_; }
    T& Get() noexcept { return *Object(); }
    const T& Get() const noexcept { return *Object(); }
    T* operator->() noexcept { return Object(); }

  private:
    static void DestroyHandler(void* self) { static_cast<ModuleGlobal*>(self)->Destroy(); }

    T* Object() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }
    const T* Object() const noexcept { return std::launder(reinterpret_cast<const T*>(storage_)); }

    alignas(T) unsigned char storage_[sizeof(T)] = {};
    bool built_ = false;
};

// One entry of a module's ordered start list.
struct ModuleGlobalEntry {
    const char* name;
    int32_t (*build)();
};

// Runs each entry's build in order; stops at the first failure and returns
// its code (what was built so far stays registered for module stop).
[[nodiscard]] int32_t StartModuleGlobalList(const ModuleGlobalEntry* entries, int32_t count);

}  // namespace common
