/*
 * Builds and runs the song properties window, which edits a file's ID3v1 block. The constructor
 * lays out the widgets and fills the genre list. The first showEvent reads the song through
 * LeeCancion and fills the fields, or turns the window into an error notice. Grabar packs the
 * fields into a 128-byte block and Eliminar zeros an existing one, both through GrabaTag, and each
 * announces the change on TagNotifier before closing. openSongProperties filters by extension and
 * centres the modal window on the screen.
 */
#include "library/TfProps.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "library/Generos.h"
#include "library/Id3v2Reader.h"
#include "library/TID3.h"
#include "library/TagNotifier.h"
#include "library/TmCancion.h"

#include <QComboBox>
#include <algorithm>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* makeEdit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

// Whether the file's ID3v2 tag says anything other than its ID3v1 block (the track number aside, which the
// block does not hold).
bool id3v2Differs(const QString& path) {
    // No ID3v2 tag means nothing to report.
    std::optional<SongTags> v2 = readId3v2Tag(path);
    if (!v2)
        return false;
    // The track is zeroed on the v2 side so a track number alone never shows the notice.
    v2->track = 0;
    SongTags v1;
    bool ok = false;
    Id3Fields f;
    // Without a readable ID3v1 block, v1 stays a default-constructed SongTags and is compared as
    // it is.
    if (parseId3Block(readLast128(path, &ok), f))
        v1 = SongTags{fromCp1252(f.Titulo), fromCp1252(f.Artista), fromCp1252(f.Album), fromCp1252(f.Anio),
                      fromCp1252(f.Comentario), f.Genero, 0};
    // A genre byte outside the known list is folded into kNoGenre before comparing.
    if (v1.genre >= kGenreCount)
        v1.genre = kNoGenre;
    return *v2 != v1;
}

// Copies the text's Windows-1252 bytes into the block at offset, cut to width; a shorter text
// leaves the field's other bytes untouched, which are zeros in a fresh block.
void putField(QByteArray& block, int offset, int width, const QString& text) {
    const QByteArray bytes = toCp1252(text).left(width);
    std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
}

} // namespace

TfProps::TfProps(const QString& archivo, QWidget* parent) : QDialog(parent), archivo_(archivo) {
    setObjectName(QStringLiteral("TfProps"));
    setWindowTitle(QStringLiteral("Propiedades de la canción"));
    setFixedSize(415, 410);
    // The window is not deleted on close; openSongProperties keeps it on the stack and exec
    // returns to it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    lArchivo_ = new QLabel(this);
    lArchivo_->setObjectName(QStringLiteral("lArchivo"));
    lArchivo_->setWordWrap(true);
    QFont bold = lArchivo_->font();
    bold.setBold(true);
    lArchivo_->setFont(bold);

    pcPestanias_ = new QTabWidget(this);
    pcPestanias_->setObjectName(QStringLiteral("pcPestanias"));
    auto* page = new QWidget(pcPestanias_);
    pcPestanias_->addTab(page, QStringLiteral("Estándar"));

    // Lengths follow the ID3v1 field widths putField writes: 30 characters each, 4 for the year.
    // Windows-1252 uses one byte per character, so these counts also bound the bytes.
    eTitulo_ = makeEdit(page, "eTitulo", 30);
    eArtista_ = makeEdit(page, "eArtista", 30);
    eAlbum_ = makeEdit(page, "eAlbum", 30);
    eAnio_ = makeEdit(page, "eAnio", 4);
    eCmtrio_ = makeEdit(page, "eCmtrio", 30);
    cbGenero_ = new QComboBox(page);
    cbGenero_->setObjectName(QStringLiteral("cbGenero"));
    sbDel_ = new QPushButton(QStringLiteral("Eliminar"), page);
    sbDel_->setObjectName(QStringLiteral("sbDel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Titulo"), eTitulo_);
    form->addRow(QStringLiteral("Artista"), eArtista_);
    form->addRow(QStringLiteral("Albúm"), eAlbum_);
    form->addRow(QStringLiteral("Año"), eAnio_);
    form->addRow(QStringLiteral("Genero"), cbGenero_);
    form->addRow(QStringLiteral("Comentario"), eCmtrio_);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(form);
    auto* delRow = new QHBoxLayout;
    delRow->addStretch();
    delRow->addWidget(sbDel_);
    pageLayout->addLayout(delRow);
    pageLayout->addStretch();

    image1_ = new QLabel(this);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setToolTip(QStringLiteral("El archivo es de solo lectura"));
    image1_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    image1_->hide();
    image2_ = new QLabel(this);
    image2_->setObjectName(QStringLiteral("Image2"));
    image2_->setToolTip(QStringLiteral("El archivo esta dañado"));
    image2_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(24, 24));
    image2_->hide();
    lId3v2_ = new QLabel(id3v2NoticeText(), this);
    lId3v2_->setObjectName(QStringLiteral("lId3v2"));
    lId3v2_->setWordWrap(true);
    lId3v2_->hide();

    bGrabar_ = new QPushButton(QStringLiteral("&Grabar"), this);
    bGrabar_->setObjectName(QStringLiteral("bGrabar"));
    bGrabar_->setDefault(true);
    bCancel_ = new QPushButton(QStringLiteral("&Cancelar"), this);
    bCancel_->setObjectName(QStringLiteral("bCancel"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(image1_);
    bottom->addWidget(image2_);
    bottom->addStretch();
    bottom->addWidget(bGrabar_);
    bottom->addWidget(bCancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lArchivo_);
    layout->addWidget(pcPestanias_, 1);
    layout->addWidget(lId3v2_);
    layout->addLayout(bottom);

    connect(bGrabar_, &QPushButton::clicked, this, [this] { bGrabarClick(); });
    connect(sbDel_, &QPushButton::clicked, this, [this] { sbDelClick(); });
    connect(bCancel_, &QPushButton::clicked, this, [this] { bCancelClick(); });

    // Called last, once cbGenero_ exists.
    FormCreate();
}

void TfProps::FormCreate() {
    // Index 0 is "-----" for no genre, so genre n sits at index n + 1; FormShow and bGrabarClick
    // both rely on that shift.
    cbGenero_->addItem(QStringLiteral("-----"));
    for (int i = 0; i < kGenreCount; ++i)
        cbGenero_->addItem(genreName(i));
    cbGenero_->setCurrentIndex(0);
}

void TfProps::showEvent(QShowEvent* event) {
    // Only the first show reads the file; showing the window again keeps what the user typed.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TfProps::FormShow() {
    lArchivo_->setText(archivo_);
    TmCancion cancion;
    // readOk_ keeps the result for readOk(). On failure the tabs are hidden and Grabar is
    // disabled, so nothing can be written.
    readOk_ = LeeCancion(archivo_, cancion);
    if (!readOk_) {
        pcPestanias_->hide();
        bGrabar_->setEnabled(false);
        QFont big = lArchivo_->font();
        big.setPointSize(16);
        lArchivo_->setFont(big);
        lArchivo_->setStyleSheet(QStringLiteral("color: red;"));
        lArchivo_->setAlignment(Qt::AlignCenter);
        lArchivo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        lArchivo_->setText(QStringLiteral("¡Error al leer el archivo!\n\n") + archivo_);
        return;
    }
    // A read-only file shows the warning icon, and both write buttons are disabled.
    if (cancion.SoloLectura) {
        image1_->show();
        sbDel_->setEnabled(false);
        bGrabar_->setEnabled(false);
    }
    // Damage is judged only for Ogg files.
    if (cancion.EsOgg && cancion.Danado)
        image2_->show();
    lId3v2_->setVisible(id3v2Differs(archivo_));
    eTitulo_->setText(cancion.Titulo);
    eArtista_->setText(cancion.Artista);
    eAlbum_->setText(cancion.Album);
    eCmtrio_->setText(cancion.Comentario);
    eAnio_->setText(cancion.Anio);
    // Genero 255 or any value past the list selects "-----"; genre 12, for example, selects index
    // 13.
    cbGenero_->setCurrentIndex(cancion.Genero < kGenreCount ? cancion.Genero + 1 : 0);
}

void TfProps::bGrabarClick() {
    guarded([&] {
        // An ID3v1 block holds Windows-1252 text only; nothing is written rather than "?" in place of a letter.
        for (const QLineEdit* e : {eTitulo_, eArtista_, eAlbum_, eAnio_, eCmtrio_})
            if (!fitsCp1252(e->text()))
                throw ErrorDJ(QStringLiteral("El texto contiene caracteres que una etiqueta ID3v1 no admite"));
        // Block layout: "TAG" at 0, title at 3, artist at 33, album at 63, year at 93, comment at
        // 97, each 30 bytes wide except the 4-byte year, and the genre byte at 127. Bytes a field
        // leaves unused stay zero.
        QByteArray block(kId3Size, '\0');
        block.replace(0, 3, "TAG");
        putField(block, 3, 30, eTitulo_->text());
        putField(block, 33, 30, eArtista_->text());
        putField(block, 63, 30, eAlbum_->text());
        putField(block, 93, 4, eAnio_->text());
        putField(block, 97, 30, eCmtrio_->text());
        const int genre = cbGenero_->currentIndex();
        // Combo index 0 ("-----") writes 255; index 13 writes genre 12.
        block[127] = char(genre >= 1 ? genre - 1 : 255);
        // GrabaTag throws on a file error, so the signal and accept() below run only after all 128
        // bytes were written.
        GrabaTag(archivo_, block);
        // Open playlists learn of the new texts before the window closes.
        Q_EMIT TagNotifier::instance().tagWritten(archivo_);
        accept();
    });
}

void TfProps::sbDelClick() {
    guarded([&] {
        // Declining leaves the window open with nothing done.
        if (!confirm(this, QStringLiteral("¿En verdad deseas eliminar esta información de la canción?")))
            return;
        // Zeros go over an existing block only: a file without one would otherwise grow by 128 bytes of junk.
        if (hasId3Block(archivo_)) {
            GrabaTag(archivo_, QByteArray(kId3Size, '\0'));
            Q_EMIT TagNotifier::instance().tagWritten(archivo_);
        }
        // The window closes either way, also when there was no block to remove.
        accept();
    });
}

void TfProps::bCancelClick() { reject(); }

void openSongProperties(const QString& path, QWidget* parent) {
    // Example: "/m/Song.MP3" gives the name "Song.MP3" and ext ".mp3". A name without a dot gives
    // an empty ext, which leads to the information box.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    if (!ext.startsWith(QStringLiteral(".mp"))) {
        showInformation(parent, QStringLiteral("Tipo de archivo desconocido."));
        return;
    }
    // Built now so width() and height() already hold the fixed size used for centring.
    TfProps props(path, parent);
    // Centred on the main window's screen: centred over a window near the top it would reach above the screen.
    const QWidget* owner = parent != nullptr ? parent->window() : nullptr;
    if (const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QPoint topLeft = area.center() - QPoint(props.width() / 2, props.height() / 2);
        // The max() keeps the corner inside the available area when the window is larger than it.
        props.move(std::max(topLeft.x(), area.left()), std::max(topLeft.y(), area.top()));
    }
    // Modal: returns once the window is accepted or rejected.
    props.exec();
}
