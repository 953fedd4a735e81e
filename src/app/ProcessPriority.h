#pragma once

#include <QString>

// Applies the program's priority 0-3 ("Minima", "Normal", "Alta", "Máxima") as the process's niceness
// (19, 0, -10, -20). Raises "Error al cambiar la prioridad de Sonaro" when the index is out of range or the
// system refuses; answers the level's name otherwise.
QString SetProcessPriority(int index);

// The niceness a priority index stands for; index must be 0-3.
int nicenessOfPriority(int index);

// At start-up: applies the priority, or when the system refuses a raise, the highest priority it allows
// below it, without a message. Answers the niceness in force afterwards.
int SetProcessPriorityAllowed(int index);
