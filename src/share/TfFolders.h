#pragma once

#include <QByteArrayList>
#include <QDialog>
#include <functional>

class FolderTree;
class QListWidget;
class QPushButton;

// "Directorios compartidos": the folder tree on the left, the shared folders on the right (kept sorted,
// letter case ignored, no duplicates). OK writes DirsComp.dat and rescans the shared files.
class TfFolders : public QDialog {
    Q_OBJECT
public:
    TfFolders(const QString& dataFolder, std::function<void(const QString&)> status, QWidget* parent = nullptr);

    FolderTree* tree() const { return tree_; }
    QListWidget* list() const { return list_; }
    // The folders of the list, as file-system bytes with their '/'.
    QByteArrayList folders() const;

    void sbAgregarClick();
    void sbRemoverClick();
    void sbOKClick();

private:
    void addFolder(const QByteArray& folder);

    QString dataFolder_;
    std::function<void(const QString&)> status_;
    FolderTree* tree_;
    QListWidget* list_;
    QPushButton *sbAgregar_, *sbRemover_, *sbOK_, *sbCancelar_;
};
