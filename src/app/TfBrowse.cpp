/*
 * A modal folder picker. It shows an edit over a FolderTree, and each folder chosen in the tree is
 * copied into the edit. OK takes the edit's text, may offer to create the folder, and appends '/'.
 * It then stores the result in chosen_ and accepts. PickFolder runs the dialog on the stack and
 * copies chosen_ back only when the dialog is accepted.
 */
#include "app/TfBrowse.h"

#include "common/MessageBoxes.h"
#include "widgets/FolderTree.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfBrowse::TfBrowse(const QString& folder, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfBrowse"));
    setWindowTitle(QStringLiteral("Elegir directorio"));
    setModal(true);
    resize(360, 420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Directorio seleccionado:"), this));
    eDir_ = new QLineEdit(folder, this);
    eDir_->setObjectName(QStringLiteral("eDir"));
    layout->addWidget(eDir_);
    layout->addWidget(new QLabel(QStringLiteral("Directorios en el sistema:"), this));
    dtArbol_ = new FolderTree(this);
    dtArbol_->setObjectName(QStringLiteral("dtArbol"));
    layout->addWidget(dtArbol_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bOK_ = new QPushButton(QStringLiteral("OK"), this);
    bOK_->setDefault(true);
    bCancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(bOK_);
    buttons->addWidget(bCancelar_);
    layout->addLayout(buttons);

    dtArbol_->selectFolder(folder);
    eDir_->setText(folder); // the tree's selection must not replace the folder given
    // This connection is made only after the initial selection. From then on, each folder picked
    // in the tree replaces whatever the user typed.
    connect(dtArbol_, &FolderTree::folderChanged, eDir_, &QLineEdit::setText);
    connect(bOK_, &QPushButton::clicked, this, &TfBrowse::bOKClick);
    connect(bCancelar_, &QPushButton::clicked, this, &QDialog::reject);
}

void TfBrowse::bOKClick() {
    // Surrounding spaces are dropped before the folder is checked.
    QString path = eDir_->text().trimmed();
    if (path.isEmpty())
        return; // nothing to choose yet: the picker stays open
    // The offer appears only for a missing folder. Declining it does not cancel the choice,
    // because the steps below still accept the path.
    if (!QDir(path).exists() &&
        confirm(this, QStringLiteral("El directorio ") + path + QStringLiteral(" no existe, ¿deseas crearlo?")))
        QDir().mkpath(path); // a failure shows where the folder is used
    // For example "/tmp/x" becomes "/tmp/x/", which is the form chosen() promises.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    chosen_ = path;
    accept();
}

bool PickFolder(QWidget* parent, QString& folder) {
    TfBrowse browse(folder, parent);
    // Cancelling or closing the dialog leaves the caller's folder exactly as it was.
    if (browse.exec() != QDialog::Accepted)
        return false;
    folder = browse.chosen();
    return true;
}
