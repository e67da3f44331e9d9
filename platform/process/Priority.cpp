#include "platform/process/Priority.h"

#include <sched.h>
#include <sys/resource.h>

namespace platform {

BelowOtherWork runBelowOtherWork(int niceness) {
    // On Linux both are the calling thread's and are inherited by the threads it starts.
    const bool niced = ::setpriority(PRIO_PROCESS, 0, niceness) == 0;
    sched_param parameters{};
    parameters.sched_priority = 0;
    if (::sched_setscheduler(0, SCHED_IDLE, &parameters) == 0) return BelowOtherWork::Idle;
    return niced ? BelowOtherWork::Nice : BelowOtherWork::Unchanged;
}

}  // namespace platform
