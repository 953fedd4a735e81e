#pragma once

#include <QDialog>

class FolderTree;
class QLineEdit;
class QPushButton;

// "Elegir directorio": the chosen folder in an edit over the folder tree. OK takes the edit's text, offering
// to create a folder that does not exist (with every missing parent); the result always ends with '/'.
class TfBrowse : public QDialog {
    Q_OBJECT
public:
    explicit TfBrowse(const QString& folder, QWidget* parent = nullptr);

    QLineEdit* eDir() const { return eDir_; }
    FolderTree* dtArbol() const { return dtArbol_; }
    // The folder chosen by OK, with its trailing '/'.
    const QString& chosen() const { return chosen_; }
    void bOKClick();

private:
    QLineEdit* eDir_;
    FolderTree* dtArbol_;
    QPushButton *bOK_, *bCancelar_;
    QString chosen_;
};

// Shows the picker at folder; when the user chooses one, folder becomes it (ending with '/') and the answer
// is true. A folder the user chose not to create still counts as chosen.
bool PickFolder(QWidget* parent, QString& folder);
