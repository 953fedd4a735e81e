// The options window's "Trovamesh" page: the account, the shared and download folders, the proxy and the
// network interface of the sharing service.
#include "app/ProxyEntries.h"
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "net/LocalAddresses.h"
#include "share/TfFolders.h"
#include "share/TrovameshPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kHostLength = 255; // a whole host name; the ports keep the 10 characters they always had
constexpr int kPortLength = 10;

// Creates a named line edit with an accessible name and a length limit; the object name lets the
// edit be found by name.
QLineEdit* edit(QWidget* parent, const char* name, const QString& accessibleName, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAccessibleName(accessibleName);
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

// Builds the page once; openTrovameshPage fills it and applyTrovameshFields reads it back.
QWidget* TfConf::buildTrovameshPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Trovamesh"));
    auto* layout = new QVBoxLayout(page);

    auto* account = new QGridLayout;
    account->addWidget(new QLabel(QStringLiteral("Nombre de usuario"), page), 0, 0);
    account->addWidget(new QLabel(QStringLiteral("Contraseña"), page), 0, 1);
    // The user name takes 20 characters and the password 15.
    eUsuario_ = edit(page, "eUsuario", QStringLiteral("Nombre de usuario"), 20);
    ePass_ = edit(page, "ePass", QStringLiteral("Contraseña"), 15);
    ePass_->setEchoMode(QLineEdit::Password);
    ePass_->setStyleSheet(QStringLiteral("lineedit-password-character: 88")); // every letter shows as "X"
    account->addWidget(eUsuario_, 1, 0);
    account->addWidget(ePass_, 1, 1);
    auto* nuevo = new QGroupBox(QStringLiteral("¿Nuevo usuario?"), page);
    auto* n = new QVBoxLayout(nuevo);
    lNuevo_ = new QLabel(QStringLiteral("<a href=\"#\">¡Haz click aquí!</a>"), nuevo);
    lNuevo_->setObjectName(QStringLiteral("lNuevo"));
    lNuevo_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    n->addWidget(lNuevo_);
    // The "new user" box spans both rows in column 2, beside the labels and their fields.
    account->addWidget(nuevo, 0, 2, 2, 1);
    layout->addLayout(account);
    // The link's target is not used: any activation emits newUserRequested, which TfMain connects
    // to openNewUser.
    connect(lNuevo_, &QLabel::linkActivated, this, [this] { Q_EMIT newUserRequested(); });

    sbDirsComp_ = new QPushButton(QStringLiteral("Directorios &compartidos"), page);
    sbDirsComp_->setObjectName(QStringLiteral("sbDirsComp"));
    layout->addWidget(sbDirsComp_);
    connect(sbDirsComp_, &QPushButton::clicked, this, guardedSlot([this] { sbDirsCompClick(); }));

    layout->addWidget(new QLabel(QStringLiteral("Directorio de descargas"), page));
    sbDirDown_ = new QPushButton(page);
    sbDirDown_->setObjectName(QStringLiteral("sbDirDown"));
    sbDirDown_->setAccessibleName(QStringLiteral("Directorio de descargas"));
    layout->addWidget(sbDirDown_);
    connect(sbDirDown_, &QPushButton::clicked, this, guardedSlot([this] { sbDirDownClick(); }));
    cbAvisame_ = new QCheckBox(QStringLiteral("Mensaje al terminar alguna descarga"), page);
    cbAvisame_->setObjectName(QStringLiteral("cbAvisame"));
    layout->addWidget(cbAvisame_);
    // Written to the settings on each click, not when the page's fields are applied.
    connect(cbAvisame_, &QCheckBox::clicked, this,
            guardedSlot([this] { main_.settings().AvisameTermino = cbAvisame_->isChecked(); }));

    cbProxy_ = new QCheckBox(QStringLiteral("Utilizar proxy SOCKS 5"), page);
    cbProxy_->setObjectName(QStringLiteral("cbProxy"));
    layout->addWidget(cbProxy_);
    connect(cbProxy_, &QCheckBox::clicked, this, guardedSlot([this] { cbProxyClick(); }));
    // The proxy fields are shown only while the SOCKS box is ticked; openTrovameshPage and
    // cbProxyClick keep the two in step.
    gbProxy_ = new QGroupBox(page);
    gbProxy_->setObjectName(QStringLiteral("gbProxy"));
    auto* proxy = new QGridLayout(gbProxy_);
    eHostFTP_ = edit(gbProxy_, "eHostFTP", QStringLiteral("Host FTP"), kHostLength);
    ePuertoFTP_ = edit(gbProxy_, "ePuertoFTP", QStringLiteral("Puerto FTP"), kPortLength);
    eHostHTTP_ = edit(gbProxy_, "eHostHTTP", QStringLiteral("Host HTTP"), kHostLength);
    ePuertoHTTP_ = edit(gbProxy_, "ePuertoHTTP", QStringLiteral("Puerto HTTP"), kPortLength);
    proxy->addWidget(new QLabel(QStringLiteral("Host FTP:"), gbProxy_), 0, 0);
    proxy->addWidget(eHostFTP_, 0, 1);
    proxy->addWidget(new QLabel(QStringLiteral("Puerto FTP:"), gbProxy_), 0, 2);
    proxy->addWidget(ePuertoFTP_, 0, 3);
    proxy->addWidget(new QLabel(QStringLiteral("Host HTTP:"), gbProxy_), 1, 0);
    proxy->addWidget(eHostHTTP_, 1, 1);
    proxy->addWidget(new QLabel(QStringLiteral("Puerto HTTP:"), gbProxy_), 1, 2);
    proxy->addWidget(ePuertoHTTP_, 1, 3);
    Button1_ = new QPushButton(QStringLiteral("Obtener de IE"), gbProxy_);
    Button1_->setObjectName(QStringLiteral("Button1"));
    proxy->addWidget(Button1_, 2, 3);
    layout->addWidget(gbProxy_);
    connect(Button1_, &QPushButton::clicked, this, guardedSlot([this] { Button1Click(); }));

    gbTCP_ = new QGroupBox(QStringLiteral("Interfaz TCP a utilizar: "), page);
    gbTCP_->setObjectName(QStringLiteral("gbTCP"));
    auto* tcp = new QVBoxLayout(gbTCP_);
    cbTCP_ = new QComboBox(gbTCP_);
    cbTCP_->setObjectName(QStringLiteral("cbTCP"));
    tcp->addWidget(cbTCP_);
    layout->addWidget(gbTCP_);

    // Kept as a member below the server port row. applyTrovameshFields later gives each entry of
    // extras_ its edit's text through that entry's set function.
    extraEdits_ = new QFormLayout;
    ePuertoServidor_ = edit(page, "ePuertoServidor", QStringLiteral("Puerto del servidor"), 5);
    // The validator takes only 1 to 65535, but the text can still be empty, so
    // applyTrovameshFields checks the value again.
    ePuertoServidor_->setValidator(new QIntValidator(1, 65535, ePuertoServidor_));
    extraEdits_->addRow(QStringLiteral("Puerto del servidor:"), ePuertoServidor_);
    layout->addLayout(extraEdits_);
    layout->addStretch();
    return page;
}

// Stored names and proxy values are CP1252 bytes and are converted for display; the download
// folder uses the file-name encoding. Each setText clears the edit's modified flag, so only later
// typing counts as modified.
void TfConf::openTrovameshPage() {
    const SonaroSettings& s = main_.settings();
    eUsuario_->setText(fromCp1252(s.NombreUsuario));
    ePass_->setText(fromCp1252(s.Contrasenia));
    eHostFTP_->setText(fromCp1252(s.HostProxyFTP));
    ePuertoFTP_->setText(fromCp1252(s.PuertoProxyFTP));
    eHostHTTP_->setText(fromCp1252(s.HostProxyHTTP));
    ePuertoHTTP_->setText(fromCp1252(s.PuertoProxyHTTP));
    sbDirDown_->setText(QFile::decodeName(s.DirDescargas));
    cbAvisame_->setChecked(s.AvisameTermino);
    cbProxy_->setChecked(s.UsarProxy);
    ePuertoServidor_->setText(QString::number(s.PuertoServidor));
    gbProxy_->setVisible(s.UsarProxy);
    gbTCP_->setVisible(s.MostrarComboTCP);
    // The interface list is filled only when the combo is shown. The stored interface is selected
    // by exact text; when it is not listed, findText gives -1 and nothing is selected.
    if (s.MostrarComboTCP) {
        for (const QByteArray& address : localIPv4Addresses())
            cbTCP_->addItem(QString::fromLatin1(address));
        cbTCP_->setCurrentIndex(cbTCP_->findText(QString::fromLatin1(s.InterfazTCP)));
    }
}

// Copies the page's fields into the settings. The user name and password are written only when the
// edit was modified.
void TfConf::applyTrovameshFields() {
    SonaroSettings& s = main_.settings();
    // Only what was typed: the edits are shorter than a stored name or password may be.
    if (eUsuario_->isModified())
        s.NombreUsuario = cutTo30(toCp1252(eUsuario_->text()));
    // changePassword stores the password and waits up to 2000 ms for the keyring's answer before
    // any save.
    if (ePass_->isModified())
        main_.changePassword(cutTo30(toCp1252(ePass_->text())));
    s.HostProxyFTP = toCp1252(eHostFTP_->text());
    s.PuertoProxyFTP = toCp1252(ePuertoFTP_->text());
    s.HostProxyHTTP = toCp1252(eHostHTTP_->text());
    s.PuertoProxyHTTP = toCp1252(ePuertoHTTP_->text());
    // With nothing selected, including a hidden or empty combo, the stored interface stays.
    if (cbTCP_->currentIndex() >= 0)
        s.InterfazTCP = cbTCP_->currentText().toLatin1();
    // The port is replaced only when the text parses and lies in 1..65535; "" or "0" keeps the old
    // port.
    bool ok = false;
    const int port = ePuertoServidor_->text().toInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        s.PuertoServidor = port;
    // Each extra edit that has a set function receives its text. TfMain's setters may refuse a
    // host and keep the old value.
    for (const ExtraEdit& extra : extras_)
        if (extra.set)
            extra.set(extra.edit->text());
}

// Saves the choice at once and shows or hides the proxy fields to match.
void TfConf::cbProxyClick() {
    main_.settings().UsarProxy = cbProxy_->isChecked();
    gbProxy_->setVisible(cbProxy_->isChecked());
}

// A modal folder dialog; its status texts go to the sharing page's status line.
void TfConf::sbDirsCompClick() {
    TfFolders folders(main_.dataFolder(), [this](const QString& text) { main_.trovameshPage()->setStatus(text); },
                      this);
    folders.exec();
}

void TfConf::sbDirDownClick() {
    QString folder = QFile::decodeName(main_.settings().DirDescargas);
    // Cancelling the picker leaves the setting and the button as they were. "/home/a/Music" is
    // stored as "/home/a/Music/".
    if (!pickFolder(this, folder))
        return;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) // empty is "none", never the root folder
        folder += QLatin1Char('/');
    sbDirDown_->setText(folder);
    main_.settings().DirDescargas = QFile::encodeName(folder);
}

// Needs the user's confirmation. Empty entries, which is also the result when proxySource is
// unset, throw ErrorDJ with the message instead of changing any field.
void TfConf::Button1Click() {
    if (!confirm(this, QStringLiteral("¿Deseas utilizar la configuracion de Microsoft Internet Exploer?")))
        return;
    const QString entries = proxySource ? proxySource() : QString();
    if (entries.isEmpty())
        throw ErrorDJ(QStringLiteral("Internet Explorer no está utilizando un servidor proxy."));
    // The four fields as typed go into applyProxyEntries, and all four are written back from its
    // result.
    ProxyFields fields{eHostFTP_->text(), ePuertoFTP_->text(), eHostHTTP_->text(), ePuertoHTTP_->text()};
    fields = applyProxyEntries(entries, fields);
    eHostFTP_->setText(fields.hostFtp);
    ePuertoFTP_->setText(fields.portFtp);
    eHostHTTP_->setText(fields.hostHttp);
    ePuertoHTTP_->setText(fields.portHttp);
}

// Fills only the two edits. setText clears their modified flags, so applyTrovameshFields writes
// these values only if they are typed over afterwards.
void TfConf::showAccount(const QByteArray& nick, const QByteArray& password) {
    eUsuario_->setText(fromCp1252(nick));
    ePass_->setText(fromCp1252(password));
}
