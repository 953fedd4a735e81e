#include "app/ProcessPriority.h"

#include "common/ErrorDJ.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/resource.h>

namespace {
constexpr std::array<int, 4> kNiceness = {19, 0, -10, -20};
}

int nicenessOfPriority(int index) { return kNiceness.at(static_cast<std::size_t>(index)); }

QString SetProcessPriority(int index) {
    static const std::array<QString, 4> names = {QStringLiteral("Minima"), QStringLiteral("Normal"),
                                                 QStringLiteral("Alta"), QStringLiteral("Máxima")};
    if (index < 0 || index > 3 || setpriority(PRIO_PROCESS, 0, nicenessOfPriority(index)) != 0)
        raiseError(QStringLiteral("Error al cambiar la prioridad de Sonaro"));
    return names[static_cast<std::size_t>(index)];
}

int SetProcessPriorityAllowed(int index) {
    const int wanted = nicenessOfPriority(std::clamp(index, 0, 3));
    // Ordinary users may only lower their priority (a higher niceness) down to the limit they are given.
    for (int niceness = wanted; niceness <= 19; ++niceness)
        if (setpriority(PRIO_PROCESS, 0, niceness) == 0)
            return niceness;
    errno = 0;
    return getpriority(PRIO_PROCESS, 0);
}
