#pragma once

#include <QString>

// The cause of a failed file operation, in Spanish, for the messages the user sees ("No se puede escribir el
// archivo …: no hay espacio suficiente en el disco"). error is an errno value.
QString fileErrorText(int error);
