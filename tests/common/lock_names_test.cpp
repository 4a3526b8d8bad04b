// The framework locks behind the queue and the observable bear their whole
// names, as trace output and lock diagnostics show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/blocking_queue.h"
#include "common/observable.h"
#include "platform/testing/oru_seam.h"

namespace common {
namespace {

TEST(LockNamesTest, QueueAndObservableLocksKeepTheirWholeNames) {
    qeltest::StartRecordingLockNames();
    {
        TgoBlockingQueue<2> queue("QelTgoMailerProxyWaiteQueue", 4);
        TgoObservable observable;
    }
    EXPECT_EQ(qeltest::StopRecordingLockNames(),
              (std::vector<std::string>{"mutex QelTgoMailerProxyWaiteQueue_mutex",
                                        "cond QelTgoMailerProxyWaiteQueue_cond_full",
                                        "cond QelTgoMailerProxyWaiteQueue_cond_empty",
                                        "mutex _TGO_OBSERVABLE_"}));
}

}  // namespace
}  // namespace common
