// Result: the one-word status holder that nearly every operation fills.
#pragma once

#include <cstdint>

namespace common {

// Builds a status code from its usual hexadecimal form (0x80xxxxxx).
constexpr int32_t StatusCode(uint32_t code) {
    return static_cast<int32_t>(code);
}

class Result {
  public:
    Result() noexcept = default;
    explicit Result(int32_t code) noexcept : code_(code) {}

    int32_t GetCode() const noexcept { return code_; }
    // Stores the code and returns the holder, so that a caller can write a
    // code and return it in one expression.
    Result& SetCode(int32_t code) noexcept {
        code_ = code;
        return *this;
    }
    bool IsOk() const noexcept { return code_ == 0; }
    // No text is kept for any code.
    const char* GetText() const noexcept { return "(UNDEFINED)"; }

  private:
    int32_t code_ = 0;
};

}  // namespace common
