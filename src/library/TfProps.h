#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "Propiedades de la canción": shows and edits the ID3v1 block of one song file, or deletes it. A line says
// when the file's ID3v2 tag holds other texts, which the window leaves as they are.
class TfProps : public QDialog {
    Q_OBJECT
public:
    explicit TfProps(const QString& archivo, QWidget* parent = nullptr);

    // The handlers of the window's buttons; errors reach the error reporter and the window stays open.
    void bGrabarClick();
    void sbDelClick();
    void bCancelClick();

    // Whether the song could be read when the window was shown.
    bool readOk() const { return readOk_; }

    static QString id3v2NoticeText() { return QStringLiteral("Este archivo tiene también una etiqueta ID3v2"); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    QString archivo_; // ArchivoPropiedades
    bool shown_ = false;
    bool readOk_ = false;

    QLabel* lArchivo_;
    QTabWidget* pcPestanias_;
    QLineEdit* eTitulo_;
    QLineEdit* eArtista_;
    QLineEdit* eAlbum_;
    QLineEdit* eAnio_;
    QLineEdit* eCmtrio_;
    QComboBox* cbGenero_;
    QPushButton* sbDel_;
    QLabel* image1_;
    QLabel* image2_;
    QLabel* lId3v2_; // the file's ID3v2 tag says something else; it is never written
    QPushButton* bGrabar_;
    QPushButton* bCancel_;
};

// Opens the tag editor for a playlist entry: MPEG files (extension starting ".mp", any case) get the modal
// editor; anything else an information box "Tipo de archivo desconocido.".
void openSongProperties(const QString& path, QWidget* parent);
