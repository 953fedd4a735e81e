#include "common/ErrorReporter.h"

#include "common/ErrorDJ.h"
#include "common/MessageBoxes.h"

#include <QPointer>
#include <QWidget>

namespace {
bool g_suprimirError = false;     // window thread only
QPointer<QWidget> g_parentWindow; // window thread only
} // namespace

namespace ErrorReporter {

void setSuprimirError(bool on) { g_suprimirError = on; }
bool suprimirError() { return g_suprimirError; }
void setParentWindow(QWidget* window) { g_parentWindow = window; }

void report(const std::exception& e) {
    if (g_suprimirError) {
        g_suprimirError = false;
        return;
    }
    if (dynamic_cast<const ErrorDJ*>(&e) != nullptr)
        showWarning(g_parentWindow, exceptionText(e));
    else
        showError(g_parentWindow, exceptionText(e));
}

void reportUnknown() {
    if (g_suprimirError) {
        g_suprimirError = false;
        return;
    }
    showError(g_parentWindow, QStringLiteral("Error desconocido."));
}

} // namespace ErrorReporter
