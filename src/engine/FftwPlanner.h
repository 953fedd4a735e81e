#pragma once

#include <mutex>

// FFTW's planner is not thread-safe: every plan is made and destroyed under this lock
// (executing a plan needs none).
inline std::mutex& fftwPlannerMutex() {
    static std::mutex mutex;
    return mutex;
}
