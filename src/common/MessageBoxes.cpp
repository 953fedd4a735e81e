/*
 * Shows each dialog as a QMessageBox with Spanish captions and buttons, or hands it to a
 * process-wide interceptor when one is set. fillBox builds the box from the kind and the button
 * mask, and pairs each button widget with the MessageButton it stands for. showMessage runs the
 * box modally, showNotice opens it without blocking, and askLater passes the answer to a callback
 * once the box finishes. Each entry point asks the interceptor first, so while one is installed no
 * box is created.
 */
#include "common/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <vector>
#include <utility>

namespace {

// A function-local static, so it exists on first use from any entry point; an empty function means
// boxes are really shown.
MessageInterceptor& interceptor() {
    static MessageInterceptor hook;
    return hook;
}

// This order is the order buttons appear in a box, and the first requested entry becomes the
// default: Yes|No defaults to Yes, and Ok|Cancel defaults to Ok.
constexpr std::array<std::pair<MessageButton, const char*>, 11> kButtons = {{
    {MessageButton::Yes, "Si"},
    {MessageButton::No, "No"},
    {MessageButton::Ok, "OK"},
    {MessageButton::Cancel, "Cancelar"},
    {MessageButton::Abort, "Abortar"},
    {MessageButton::Retry, "Reintentar"},
    {MessageButton::Ignore, "Ignorar"},
    {MessageButton::All, "Todo"},
    {MessageButton::NoToAll, "No a Todo"},
    {MessageButton::YesToAll, "Si a Todo"},
    {MessageButton::Help, "Ayuda"},
}};

// Cancel, Abort, Retry, Ignore and any other value fall to the default branch and get RejectRole.
QMessageBox::ButtonRole roleOf(MessageButton b) {
    switch (b) {
    case MessageButton::Yes:
    case MessageButton::Ok:
    case MessageButton::YesToAll:
    case MessageButton::All:
        return QMessageBox::AcceptRole;
    case MessageButton::No:
    case MessageButton::NoToAll:
        return QMessageBox::NoRole;
    case MessageButton::Help:
        return QMessageBox::HelpRole;
    default:
        return QMessageBox::RejectRole;
    }
}

// The answer when the box closes without a known button: Cancel first, then No, then Ok, else
// None. For Yes|No that is No, and for a lone Ok it is Ok.
MessageButton escapeAnswer(MessageButtons buttons) {
    if (buttons & unsigned(MessageButton::Cancel))
        return MessageButton::Cancel;
    if (buttons & unsigned(MessageButton::No))
        return MessageButton::No;
    if (buttons & unsigned(MessageButton::Ok))
        return MessageButton::Ok;
    return MessageButton::None;
}

} // namespace

QString messageCaption(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("Advertencia");
    case MessageKind::Error:
        return QStringLiteral("Error");
    case MessageKind::Information:
        return QStringLiteral("Información");
    case MessageKind::Confirmation:
        return QStringLiteral("Confirmación");
    }
    // Reached only for a value outside the four kinds, which gets an empty caption.
    return {};
}

QString buttonCaption(MessageButton button) {
    // Looks up a single flag; None, or a mask of several buttons, matches no entry and gives an
    // empty string.
    for (const auto& [b, text] : kButtons)
        if (b == button)
            return QString::fromUtf8(text);
    return {};
}

void setMessageInterceptor(MessageInterceptor hook) { interceptor() = std::move(hook); }

namespace {

// A box with the Spanish caption, icon and buttons; the first button is the default.
std::vector<std::pair<QAbstractButton*, MessageButton>> fillBox(QMessageBox& box, MessageKind kind,
                                                               const QString& text, MessageButtons buttons) {
    box.setWindowTitle(messageCaption(kind));
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (kind) {
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    std::vector<std::pair<QAbstractButton*, MessageButton>> made;
    for (const auto& [b, caption] : kButtons) {
        // Bits not named in kButtons are skipped, so such a mask adds no button.
        if (!(buttons & unsigned(b)))
            continue;
        QPushButton* pb = box.addButton(QString::fromUtf8(caption), roleOf(b));
        made.emplace_back(pb, b);
        if (made.size() == 1)
            box.setDefaultButton(pb);
    }
    return made;
}

} // namespace

MessageButton showMessage(QWidget* parent, MessageKind kind, const QString& text, MessageButtons buttons) {
    if (interceptor())
        return interceptor()(kind, text, buttons);

    QMessageBox box(parent);
    const auto made = fillBox(box, kind, text, buttons);
    box.exec();
    // The pairs from fillBox map the clicked widget back to its MessageButton; if no pair matches,
    // escapeAnswer decides.
    for (const auto& [widget, b] : made)
        if (box.clickedButton() == widget)
            return b;
    return escapeAnswer(buttons);
}

QMessageBox* showNotice(QWidget* parent, MessageKind kind, const QString& text) {
    if (interceptor()) {
        interceptor()(kind, text, unsigned(MessageButton::Ok));
        return nullptr;
    }
    auto* box = new QMessageBox(parent);
    // The box deletes itself when closed, so the returned pointer is usable only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    fillBox(*box, kind, text, unsigned(MessageButton::Ok));
    box->show();
    return box;
}

void askLater(QWidget* parent, MessageKind kind, const QString& text, MessageButtons buttons,
              std::function<void(MessageButton)> answered) {
    if (interceptor()) {
        const MessageButton b = interceptor()(kind, text, buttons);
        if (answered)
            answered(b);
        return;
    }
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const auto made = fillBox(*box, kind, text, buttons);
    // The lambda keeps its own copies of the widget-to-button pairs and the mask, because this
    // call has returned by the time the box finishes. The box is the connection's context, so the
    // connection ends with it.
    QObject::connect(box, &QMessageBox::finished, box, [box, made, buttons, answered = std::move(answered)] {
        MessageButton b = escapeAnswer(buttons);
        for (const auto& [widget, button] : made)
            if (box->clickedButton() == widget)
                b = button;
        if (answered)
            answered(b);
    });
    // open() returns at once, unlike exec(), which runs its own event loop.
    box->open();
}

void showWarning(QWidget* parent, const QString& text) {
    showMessage(parent, MessageKind::Warning, text, unsigned(MessageButton::Ok));
}

void showError(QWidget* parent, const QString& text) {
    showMessage(parent, MessageKind::Error, text, unsigned(MessageButton::Ok));
}

void showInformation(QWidget* parent, const QString& text) {
    showMessage(parent, MessageKind::Information, text, unsigned(MessageButton::Ok));
}

bool confirm(QWidget* parent, const QString& text) {
    // Any answer but Yes gives false, including closing the box, which escapeAnswer turns into No.
    return showMessage(parent, MessageKind::Confirmation, text, MessageButton::Yes | MessageButton::No) ==
           MessageButton::Yes;
}
