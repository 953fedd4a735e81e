#include "LoginThrottle.h"

#include <algorithm>

int LoginThrottle::waitMs(qint64 failures) {
    if (failures < kFreeFailures)
        return 0;
    const qint64 doublings = std::min<qint64>(failures - kFreeFailures, 16); // 2^16 s is far past the cap
    return int(std::min<qint64>(qint64(1000) << doublings, kMaxWaitMs));
}
