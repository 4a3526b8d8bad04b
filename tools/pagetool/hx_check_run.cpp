/*
 * Runs one destination check job on its own queue and prints what it left behind. The run's values
 * are first copied into a script object that the installed services work from, and the
 * destinations into the list the job is built with. The services must be in place before the job
 * is queued and stay until the queue is gone. The finish callback sets a flag, and results are
 * printed only when it is set.
 */
#include "tools/pagetool/hx_check_run.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/shared_ref.h"
#include "core/image_job_queue.h"
#include "pages/job_hx_check.h"
#include "tools/pagetool/scripted_hx_services.h"

namespace pagetool {
namespace {

std::string SlotText(const HxId& id) {
    // strnlen stops at the size of the array, so an id that fills it without a terminator is not
    // read past its end.
    const std::string online(id.onlineId.data, strnlen(id.onlineId.data, sizeof id.onlineId.data));
    return online.empty() ? "-" : online;
}

void Print(const core::TgoHxCheckJobInterface& job, const ScriptedHxServices& script) {
    const common::Vector<common::Destination>& out = job.GetDestinations().GetVector();
    for (int32_t i = 0; i < out.Count(); ++i) {
        std::printf("dest %d %s kind %d label \"%s\"\n", i, out[i].GetOnlineId().GetText(),
                    out[i].GetKind(), out[i].GetLabel().GetText());
    }
    for (int32_t i = 0; i < static_cast<int32_t>(core::kHxIdCount); ++i) {
        std::printf("slot %d %s\n", i, SlotText(job.GetIdentityTable().records[i]).c_str());
    }
    std::printf("last-error 0x%08x\n", static_cast<uint32_t>(job.GetLastError()));
    std::printf("open contexts %d transactions %d aborted %d lookups %d\n",
                script.openContexts.load(), script.openTransactions.load(), script.aborted.load(),
                script.lookups.load());
}

}  // namespace

int RunHxCheck(const HxCheckRun& run) {
    ScriptedHxServices script;
    for (const HxCheckDestination& d : run.destinations) {
        if (d.failure != 0) {
            script.failures.emplace_back(d.onlineId, d.failure);
        }
    }
    script.ownFailure = run.ownFailure;
    script.contextFailure = run.contextFailure;
    script.transactionFailAt = run.transactionFailAt;
    script.transactionFailure = run.transactionFailure;
    script.cancelAt = run.cancelAt;
    InstallScriptedHxServices(&script);

    common::DestinationList list;
    for (const HxCheckDestination& d : run.destinations) {
        list.GetVector().PushBack(
            common::Destination(OruString(d.onlineId.c_str()), OruString(d.label.c_str())));
    }
    int status = 2;
    {
        // This block ends before the services are uninstalled, so the queue and this function's
        // references to the job go first.
        OruJobQueueOption option;
        option.workerCount = 1;
        OruJobQueue queue(core::kImageJobQueueName, &option);
        auto* job = new pages::QelTgoJobHxCheck(list);
        script.job = job;
        OruSharedRef<core::TgoHxCheckJobInterface> ref =
            common::MakeSharedRef<core::TgoHxCheckJobInterface>(job);
        std::atomic<bool> finished{false};
        if (ref) {
            // The lambda captures nothing, so it can pass as a plain function pointer; the flag
            // reaches it through the void pointer.
            ref->SetFinishCallback(
                [](int32_t, const OruSharedRef<core::TgoHxCheckJobInterface>&, void* done) {
                    static_cast<std::atomic<bool>*>(done)->store(true);
                },
                &finished);
            // The job now holds a reference to itself. The failure branch below releases it, as
            // the job would otherwise keep itself alive.
            ref->SetSelfReference(ref);
            const OruSharedRef<OruJob> queued(ref);
            // All three conditions count: a queue that has run empty does not by itself show that
            // the job's callback ran.
            if (queue.Enqueue(&queued) == kOruOk && queue.WaitAll(10'000'000) == kOruOk &&
                finished.load()) {
                status = 0;
                Print(*ref, script);
            } else {
                ref->ReleaseSelfReference();
            }
        }
        if (status != 0) {
            std::printf("error the check did not run\n");
        }
    }
    UninstallScriptedHxServices();
    return status;
}

}  // namespace pagetool
