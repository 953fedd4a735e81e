/*
 * Keeps the reporter's window-thread state in file globals: the one-shot suppression flag, the
 * parent window and the current delivery mark, which show() reads to choose between a box that
 * waits and a notice.
 */
#include "common/ErrorReporter.h"

#include "common/ErrorDJ.h"
#include "common/MessageBoxes.h"

#include <QPointer>
#include <QWidget>

namespace {
bool g_suprimirError = false;     // window thread only
// A QPointer, so a deleted main window leaves null rather than a dangling pointer.
QPointer<QWidget> g_parentWindow; // window thread only
bool g_userInput = true;          // window thread only: the event being handled is the user's input

void show(MessageKind kind, const QString& text) {
    if (g_userInput)
        showMessage(g_parentWindow, kind, text, unsigned(MessageButton::Ok));
    else
        showNotice(g_parentWindow, kind, text);
}
} // namespace

namespace ErrorReporter {

void setSuprimirError(bool on) { g_suprimirError = on; }
bool suprimirError() { return g_suprimirError; }
void setParentWindow(QWidget* window) { g_parentWindow = window; }

void report(const std::exception& e) {
    // The flag is cleared by the report it swallows, so only one report is lost.
    if (g_suprimirError) {
        g_suprimirError = false;
        return;
    }
    show(dynamic_cast<const ErrorDJ*>(&e) != nullptr ? MessageKind::Warning : MessageKind::Error,
         exceptionText(e));
}

void reportUnknown() {
    if (g_suprimirError) {
        g_suprimirError = false;
        return;
    }
    show(MessageKind::Error, QStringLiteral("Error desconocido."));
}

// Saves the outer mark so that nested deliveries restore it on destruction.
DeliveryScope::DeliveryScope(bool userInput) : previous_(g_userInput) {
    g_userInput = userInput;
}
DeliveryScope::~DeliveryScope() {
    g_userInput = previous_;
}

} // namespace ErrorReporter
