#pragma once

#include <QString>

// Applies the program's priority 0-3 ("Minima", "Normal", "Alta", "Máxima") as the process's niceness
// (19, 0, -10, -20). Raises "Error al cambiar la prioridad de Sonaro" when the index is out of range or the
// system refuses; answers the level's name otherwise.
QString SetProcessPriority(int index);

// The same, except that a raise the system refuses for want of privilege (an ordinary user can never lower
// its niceness again) is not an error: answers false and leaves the process as it was, so the level can
// take effect at the next start. Out of range or any other refusal still raises the message.
bool ChangeProcessPriority(int index, QString& name);

// The niceness a priority index stands for; index must be 0-3.
int nicenessOfPriority(int index);

// At start-up: applies the priority, or when the system refuses a raise, the highest priority it allows
// below it, without a message. Answers the niceness in force afterwards.
int SetProcessPriorityAllowed(int index);
