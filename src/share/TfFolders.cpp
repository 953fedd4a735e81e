/*
 * A modal dialog for picking the shared folders. It reads DirsComp.dat on opening and lists its
 * folders next to a folder tree. Each list item shows the folder name decoded for display and
 * keeps the raw file-system bytes in Qt::UserRole. Those bytes are what folders() returns, what
 * the sort compares and what OK writes. OK saves the list first and then runs the shared-file scan
 * before it closes.
 */
#include "share/TfFolders.h"

#include "common/Cp1252.h"
#include "common/ErrorReporter.h"
#include "share/ScanSharedFolders.h"
#include "share/SharedFolders.h"
#include "widgets/FolderTree.h"

#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfFolders::TfFolders(const QString& dataFolder, std::function<void(const QString&)> status, QWidget* parent)
    : QDialog(parent), dataFolder_(dataFolder), status_(std::move(status)) {
    setObjectName(QStringLiteral("TfFolders"));
    setWindowTitle(QStringLiteral("Directorios compartidos"));
    setModal(true);

    tree_ = new FolderTree(this);
    tree_->setObjectName(QStringLiteral("tvCarpetas"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lbCompartidos"));
    sbAgregar_ = new QPushButton(QStringLiteral("Agregar directorio seleccionado"), this);
    sbAgregar_->setObjectName(QStringLiteral("sbAgregar"));
    sbRemover_ = new QPushButton(QStringLiteral("Remover directorio"), this);
    sbRemover_->setObjectName(QStringLiteral("sbRemover"));
    sbOK_ = new QPushButton(QStringLiteral("OK"), this);
    sbOK_->setObjectName(QStringLiteral("sbOK"));
    sbCancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
    sbCancelar_->setObjectName(QStringLiteral("sbCancelar"));

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(tree_);
    left->addWidget(sbAgregar_);
    auto* right = new QVBoxLayout;
    right->addWidget(list_);
    right->addWidget(sbRemover_);
    columns->addLayout(left);
    columns->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbOK_);
    buttons->addWidget(sbCancelar_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    resize(560, 360);

    connect(sbAgregar_, &QPushButton::clicked, this, guardedSlot([this] { sbAgregarClick(); }));
    connect(sbRemover_, &QPushButton::clicked, this, guardedSlot([this] { sbRemoverClick(); }));
    connect(sbOK_, &QPushButton::clicked, this, guardedSlot([this] { sbOKClick(); }));
    connect(sbCancelar_, &QPushButton::clicked, this, &QDialog::reject);

    // Loaded through addFolder, so the file's own order and duplicates don't matter: the list
    // comes out sorted and unique.
    for (const QByteArray& folder : readDirsComp(dirsCompPath(dataFolder_)))
        addFolder(folder);
}

QByteArrayList TfFolders::folders() const {
    QByteArrayList result;
    for (int i = 0; i < list_->count(); ++i)
        result.append(list_->item(i)->data(Qt::UserRole).toByteArray());
    return result;
}

// An insertion sort on a case-insensitive cp1252 comparison. With [a/, c/] and folder "B/": a/
// compares below and the loop goes on, c/ compares above and the loop stops, so B/ goes in at row
// 1. Adding "A/" compares equal to a/ and nothing is added.
void TfFolders::addFolder(const QByteArray& folder) {
    int row = 0;
    for (; row < list_->count(); ++row) {
        const int order = cp1252CompareNoCase(list_->item(row)->data(Qt::UserRole).toByteArray(), folder);
        if (order == 0)
            return; // already there
        if (order > 0)
            break;
    }
    auto* item = new QListWidgetItem(QFile::decodeName(folder));
    item->setData(Qt::UserRole, folder);
    list_->insertItem(row, item);
}

// With no folder selected in the tree, nothing is added.
void TfFolders::sbAgregarClick() {
    const QString folder = tree_->selectedFolder();
    if (!folder.isEmpty())
        addFolder(QFile::encodeName(folder));
}

// Deleting the item takes it out of the list. With no current item, the delete does nothing.
void TfFolders::sbRemoverClick() { delete list_->currentItem(); }

// The file is written before the scan, so the scan reads the new list. If the scan throws, the
// file stays written and the dialog stays open. The guard below still enables the window again on
// that path.
void TfFolders::sbOKClick() {
    writeDirsComp(dirsCompPath(dataFolder_), folders());
    // The scan keeps the window alive; the buttons wait until it is over.
    setEnabled(false);
    struct Reenable {
        QWidget* w;
        ~Reenable() { w->setEnabled(true); }
    } reenable{this};
    int leftOut = 0;
    ScanSharedFolders(dataFolder_, status_, &leftOut);
    if (status_ && leftOut > 0)
        status_(leftOutNote(leftOut));
    accept();
}
