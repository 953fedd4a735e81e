#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

// Every dialog of the program is a message box with a Spanish caption and Spanish buttons.
enum class MessageKind { Warning, Error, Information, Confirmation };

// The buttons a box offers, and the one the user pressed.
enum class MessageButton : unsigned {
    None = 0,
    Yes = 1u << 0,
    No = 1u << 1,
    Ok = 1u << 2,
    Cancel = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    All = 1u << 7,
    NoToAll = 1u << 8,
    YesToAll = 1u << 9,
    Help = 1u << 10,
};
using MessageButtons = unsigned;
constexpr MessageButtons operator|(MessageButton a, MessageButton b) { return unsigned(a) | unsigned(b); }
constexpr MessageButtons operator|(MessageButtons a, MessageButton b) { return a | unsigned(b); }

// "Advertencia", "Error", "Información", "Confirmación".
QString messageCaption(MessageKind kind);
// "Si", "No", "OK", "Cancelar", …
QString buttonCaption(MessageButton button);

// Shows a modal box and answers the button pressed (closing the box answers Cancel, or No when there is no
// Cancel, or OK for a one-button box).
MessageButton showMessage(QWidget* parent, MessageKind kind, const QString& text, MessageButtons buttons);

// Shows a box with one OK button and returns at once: for reports that must never hold up what is running
// (the sound goes on while the box is open). The box frees itself when closed; nullptr when intercepted.
QMessageBox* showNotice(QWidget* parent, MessageKind kind, const QString& text);

// Shows a question and returns at once; `answered` gets the button pressed when the box closes (closing it
// answers as showMessage does). For questions raised by the network, timers or the engines, whose handlers
// must not hold a message loop open. The box is window-modal and frees itself; with the interceptor the
// answer comes before this returns.
void askLater(QWidget* parent, MessageKind kind, const QString& text, MessageButtons buttons,
              std::function<void(MessageButton)> answered);

// The usual shapes.
void showWarning(QWidget* parent, const QString& text);
void showError(QWidget* parent, const QString& text);
void showInformation(QWidget* parent, const QString& text);
// Yes/No confirmation; true only for Yes.
bool confirm(QWidget* parent, const QString& text);

// A process-wide hook that answers boxes instead of showing them (headless runs and tests).
using MessageInterceptor = std::function<MessageButton(MessageKind, const QString&, MessageButtons)>;
void setMessageInterceptor(MessageInterceptor interceptor);
