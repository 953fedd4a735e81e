#include "engine/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ThreadPriority {

namespace {
// Low among real-time levels: PulseAudio and JACK run their own threads higher than this.
constexpr int kRealTimeLevel = 5;

void setNiceness(int niceness) {
    const auto thread = static_cast<id_t>(::gettid());
    // Raising above normal needs privilege; without it the thread stays at normal priority.
    if (::setpriority(PRIO_PROCESS, thread, niceness) != 0 && niceness < 0)
        ::setpriority(PRIO_PROCESS, thread, 0);
}
} // namespace

void raiseForSound(int fallbackNiceness) {
    sched_param param{};
    param.sched_priority = kRealTimeLevel;
    if (::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) != 0)
        setNiceness(fallbackNiceness);
}

void timeShare(int niceness) {
    sched_param param{};
    param.sched_priority = 0;
    ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &param);
    setNiceness(niceness);
}

} // namespace ThreadPriority
