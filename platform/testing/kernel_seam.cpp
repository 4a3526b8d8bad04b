#include "platform/testing/kernel_seam.h"

#include "platform/kernel/device_path.h"
#include "platform/kernel/kernel_internal.h"

namespace qeltest {

void SetOpenId(const LibKernelOpenId* openId) { qelplatform::SetOpenId(openId); }
bool RegisterDevice(const char* name) { return qelplatform::RegisterDevice(name); }
void UnregisterDevice(const char* name) { qelplatform::UnregisterDevice(name); }
int32_t GetSemaWaiterCount(int32_t semaId) { return qelplatform::SemaWaiterCount(semaId); }
void FixRandomWords(uint32_t first, uint32_t step) {
    qelplatform::SetRandomWords(true, first, step);
}
void ReleaseRandomWords() { qelplatform::SetRandomWords(false, 0, 0); }

}  // namespace qeltest
