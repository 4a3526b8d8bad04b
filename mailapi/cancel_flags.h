// The per-worker cancel bytes (index 0 Receive, 1 Send, 2 Search; any other
// index has none and reads 0) and the get-new byte (1 while a get-new
// request, opcode 18, runs). Set by the cancel operations on the caller's
// thread, tested and cleared by the workers: atomics.
#pragma once

#include <cstdint>

namespace mailapi {

inline constexpr uint32_t kWorkerReceive = 0;
inline constexpr uint32_t kWorkerSend = 1;
inline constexpr uint32_t kWorkerSearch = 2;
inline constexpr uint32_t kNoWorker = 3;
inline constexpr uint32_t kWorkerCount = 3;

void SetCancelByte(uint32_t workerIndex);
[[nodiscard]] bool GetCancelByte(uint32_t workerIndex);
void ClearCancelByte(uint32_t workerIndex);
// Clears the byte and tells whether it was set.
[[nodiscard]] bool TakeCancelByte(uint32_t workerIndex);

void SetGetNewRunning(bool running);
[[nodiscard]] bool IsGetNewRunning();

}  // namespace mailapi
