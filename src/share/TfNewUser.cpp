/*
 * The registration form. Validators limit what each field accepts, and check() finds the message
 * that blocks sending. sbOKClick then runs the blocking registration post through the shared
 * client and turns its status or reply into a message for the error hook. Only a success reply
 * calls the registered hook and closes the dialog.
 */
#include "share/TfNewUser.h"

#include "common/ErrorDJ.h"
#include "common/ServiceReplies.h"
#include "net/NetError.h"
#include "share/TrovameshClient.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Every field takes at most 30 characters. When a pattern is given, the validator rejects typed
// text outside it; it is a child of the edit.
QLineEdit* field(QWidget* parent, const char* name, const char* allowed) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(30);
    if (allowed != nullptr)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(allowed)), e));
    return e;
}

} // namespace

TfNewUser::TfNewUser(TrovameshClient& client, FtpClient& worker, Hooks hooks, QWidget* parent)
    : QDialog(parent), client_(client), worker_(worker), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("fNewUser"));
    setWindowTitle(QStringLiteral("Nuevo usuario"));
    setModal(true);
    const char* const kNickChars = "[0-9_a-z]*";
    eNombre = field(this, "eNombre", nullptr);
    ePaterno = field(this, "ePaterno", nullptr);
    eMaterno = field(this, "eMaterno", nullptr);
    eNick = field(this, "eNick", kNickChars);
    eContra = field(this, "eContra", kNickChars);
    eReContra = field(this, "eReContra", kNickChars);
    eMail = field(this, "eMail", "[.0-9@_a-z]*");
    eMail->setMaxLength(80);
    for (QLineEdit* e : {eContra, eReContra})
        e->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Nombre:"), eNombre);
    form->addRow(QStringLiteral("Apellido paterno:"), ePaterno);
    form->addRow(QStringLiteral("Apellido materno:"), eMaterno);
    form->addRow(QStringLiteral("Nombre de usuario:"), eNick);
    form->addRow(QStringLiteral("Contraseña:"), eContra);
    form->addRow(QStringLiteral("Repite la contraseña:"), eReContra);
    form->addRow(QStringLiteral("Correo electrónico:"), eMail);

    sbOK = new QPushButton(QStringLiteral("&Continuar"), this);
    sbOK->setObjectName(QStringLiteral("sbOK"));
    sbCancelar = new QPushButton(QStringLiteral("C&ancelar"), this);
    sbCancelar->setObjectName(QStringLiteral("sbCancelar"));
    connect(sbOK, &QPushButton::clicked, this, [this] { sbOKClick(); });
    connect(sbCancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbOK);
    buttons->addWidget(sbCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

// Every test runs, and a later failure overwrites an earlier one. For example, an empty nick
// together with an e-mail without '@' gives only the e-mail message.
QString TfNewUser::check() const {
    QString message;
    if (eNick->text().isEmpty())
        message = QStringLiteral("Debes introducir un nombre de usuario");
    if (eContra->text() != eReContra->text())
        message = QStringLiteral("Las contraseñas no coinciden");
    if (eContra->text().isEmpty())
        message = QStringLiteral("Debes introducir una contraseña");
    if (!eMail->text().contains(QLatin1Char('@')))
        message = QStringLiteral("Parece que tu dirección de correo electronico no es correcta");
    return message;
}

// The button shows "Espera..." and stays disabled while the post blocks, then gets its caption
// back whatever the outcome.
void TfNewUser::sbOKClick() {
    const auto error = [this](const QString& text) {
        if (hooks_.error)
            hooks_.error(text);
    };
    const QString message = check();
    if (!message.isEmpty()) {
        error(message);
        return;
    }
    sbOK->setText(QStringLiteral("Espera..."));
    sbOK->setEnabled(false);
    PostResult r;
    try {
        // The interface is detected with the worker only when the user has not chosen one.
        if (!client_.config().pickInterface)
            client_.DetectInterface(worker_);
        r = client_.post("nuevo.php", client_.registrationBody(eNick->text(), eContra->text(), eMail->text(),
                                                                eNombre->text(), ePaterno->text(), eMaterno->text()));
    } catch (const HttpError& e) {
        r.status = e.code();
        r.message = e.text();
    }
    sbOK->setEnabled(true);
    sbOK->setText(QStringLiteral("Continuar"));
    // A reply that is neither the success reply nor the name-taken reply shows nothing and leaves
    // the form open.
    if (r.status != 0) {
        error(QStringLiteral("Ha ocurrido un problema al intentar darte de alta:\r\n") + r.message);
    } else if (r.reply == ServiceReplies::kNewUserOk) {
        error(QStringLiteral("Has sido dado(a) de alta en Trovamesh."));
        if (hooks_.registered)
            hooks_.registered(eNick->text(), eContra->text());
        accept();
    } else if (r.reply == ServiceReplies::kNameTaken) {
        error(QStringLiteral("El nombre de usuario que has elegido ya ha sido tomado por otro usuario, por favor, "
                             "elige otro."));
    }
}
