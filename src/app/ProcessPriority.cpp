/*
 * Maps the priority index 0-3 to a niceness through kNiceness and applies it to the whole process
 * with setpriority. The three entry points differ only in how a refusal is handled: one raises on
 * any refusal, one tolerates a refusal for want of privilege, and one falls back to the nearest
 * niceness allowed. priorityRefused never returns.
 */
#include "app/ProcessPriority.h"

#include "common/ErrorDJ.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/resource.h>

namespace {
constexpr std::array<int, 4> kNiceness = {19, 0, -10, -20};
}

// at() throws for an index outside 0-3, so an unchecked caller cannot read past the table.
int nicenessOfPriority(int index) { return kNiceness.at(static_cast<std::size_t>(index)); }

namespace {

QString priorityName(int index) {
    static const std::array<QString, 4> names = {QStringLiteral("Minima"), QStringLiteral("Normal"),
                                                 QStringLiteral("Alta"), QStringLiteral("Máxima")};
    return names[static_cast<std::size_t>(index)];
}

[[noreturn]] void priorityRefused() { raiseError(QStringLiteral("Error al cambiar la prioridad de Sonaro")); }

} // namespace

QString SetProcessPriority(int index) {
    if (index < 0 || index > 3 || setpriority(PRIO_PROCESS, 0, nicenessOfPriority(index)) != 0)
        priorityRefused();
    return priorityName(index);
}

bool ChangeProcessPriority(int index, QString& name) {
    if (index < 0 || index > 3)
        priorityRefused();
    name = priorityName(index);
    if (setpriority(PRIO_PROCESS, 0, nicenessOfPriority(index)) == 0)
        return true;
    // The name is already set, so a caller can show the level that will apply at the next start.
    if (errno == EACCES || errno == EPERM)
        return false;
    priorityRefused();
}

int SetProcessPriorityAllowed(int index) {
    const int wanted = nicenessOfPriority(std::clamp(index, 0, 3));
    // Ordinary users may only lower their priority (a higher niceness) down to the limit they are given.
    for (int niceness = wanted; niceness <= 19; ++niceness)
        if (setpriority(PRIO_PROCESS, 0, niceness) == 0)
            return niceness;
    // getpriority can legitimately answer -1, so errno is cleared beforehand. This path is reached
    // only when every niceness up to 19 was refused.
    errno = 0;
    return getpriority(PRIO_PROCESS, 0);
}
