// The destination check job as the GUI owner uses it: a framework job that
// resolves each destination's online id to its network identity on the image
// job queue. The page library makes the real one (QelTgoJobHxCheck); the
// script build makes a scripted double. Both come from the page factory.
//
// Life: the owner makes a job over a copy of a destination list, sets its
// finish call-back and its reference to itself, queues it and drops its own
// reference. The worker runs it and finishes it: Finish calls the call-back
// once with (finish argument, a reference to the job, user argument), then
// drops the self reference. Cancel may come from any thread; a cancelled job
// still finishes.
//
// What the call-back reads, after Finish has been called: the destination
// list (a destination whose online id did not resolve has kind 1, a resolved
// one its address text as label), the last error (0, or the status of the
// last failed look-up; 0x8055081B is the platform's "no such user", which the
// owner treats like 0) and the 16-record identity table (record i the
// identity of destination i; zero when not resolved).
#pragma once

#include <cstdint>

#include "common/destination.h"
#include "common/framework_object.h"
#include "core/dialog_records.h"
#include "platform/oru/oru.h"

namespace core {

class TgoHxCheckJobInterface : public OruJob, public common::FrameworkObject {
  public:
    using FinishCallback = void (*)(int32_t finishArgument,
                                    const OruSharedRef<TgoHxCheckJobInterface>& job,
                                    void* userArgument);

    explicit TgoHxCheckJobInterface(const char* name) : OruJob(name) {}
    ~TgoHxCheckJobInterface() override = default;

    virtual void SetFinishCallback(FinishCallback callback, void* userArgument) = 0;
    // Replaces the job's reference to itself (the old one is released).
    virtual void SetSelfReference(const OruSharedRef<TgoHxCheckJobInterface>& self) = 0;
    // Drops it; nothing when there is none.
    virtual void ReleaseSelfReference() = 0;

    virtual const common::DestinationList& GetDestinations() const = 0;
    virtual int32_t GetLastError() const = 0;
    virtual const HxIdTable& GetIdentityTable() const = 0;
};

}  // namespace core
