// The options window's "CD Audio" page: the rip folder, the rip quality, the format, the drive's read offset
// and verified rips.
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "cd/EncodeWavToMp3.h"
#include "common/ErrorReporter.h"
#include "widgets/DJSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>

// Creates the page's controls with fixed starting values. openCdAudioPage later loads them from
// the settings, and each handler writes its setting straight into main_.settings().
QWidget* TfConf::buildCdAudioPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CD Audio"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Directorio de grabación"), page));
    sbDirRip_ = new QPushButton(page);
    sbDirRip_->setObjectName(QStringLiteral("sbDirRip"));
    sbDirRip_->setAccessibleName(QStringLiteral("Directorio de grabación"));
    layout->addWidget(sbDirRip_);
    connect(sbDirRip_, &QPushButton::clicked, this, guardedSlot([this] { sbDirRipClick(); }));

    layout->addWidget(new QLabel(QStringLiteral("Calidad de grabación"), page));
    auto* grid = new QGridLayout;
    // The end labels wrap at the column's width rather than break inside the text.
    for (const auto& [text, column] : {std::pair{"Menos Calidad Archivo más pequeño", 0},
                                       std::pair{"Más Calidad Archivo más grande", 2}}) {
        auto* end = new QLabel(QString::fromUtf8(text), page);
        // The left end label stays in column 0, and the right one is right-aligned in column 2.
        end->setObjectName(column == 0 ? QStringLiteral("lMenosCalidad") : QStringLiteral("lMasCalidad"));
        end->setWordWrap(true);
        end->setMaximumWidth(120);
        if (column == 2)
            end->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(end, 0, column, column == 2 ? Qt::AlignRight : Qt::Alignment());
    }
    sCalidad_ = new DJSlider(Qt::Horizontal, page);
    sCalidad_->setObjectName(QStringLiteral("sCalidad"));
    sCalidad_->setAccessibleName(QStringLiteral("Calidad de grabación"));
    // Positions 0 to 13 with a step of 1. The starting 8 matches the CalidadRip default, and the
    // label text is only a placeholder until sCalidadChange runs.
    sCalidad_->setRange(0, 13);
    sCalidad_->setValue(8);
    sCalidad_->setPageStep(1);
    grid->addWidget(sCalidad_, 1, 0, 1, 3);
    lCalidad_ = new QLabel(QStringLiteral("128 Kbps"), page);
    lCalidad_->setObjectName(QStringLiteral("lCalidad"));
    grid->addWidget(lCalidad_, 2, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("MP3 Estéreo"), page), 2, 2, Qt::AlignRight);
    layout->addLayout(grid);

    auto* more = new QGridLayout;
    auto* formatLabel = new QLabel(QStringLiteral("Formato"), page);
    cbFormatoRip_ = new QComboBox(page);
    cbFormatoRip_->setObjectName(QStringLiteral("cbFormatoRip"));
    cbFormatoRip_->setAccessibleName(QStringLiteral("Formato"));
    // Each item's data holds the exact value stored in FormatoRip.
    cbFormatoRip_->addItem(QStringLiteral("MP3"), QByteArray("mp3"));
    cbFormatoRip_->addItem(QStringLiteral("FLAC (sin pérdida)"), QByteArray("flac"));
    formatLabel->setBuddy(cbFormatoRip_);
    more->addWidget(formatLabel, 0, 0);
    more->addWidget(cbFormatoRip_, 0, 1);
    auto* offsetLabel = new QLabel(QStringLiteral("Desplazamiento de lectura (muestras)"), page);
    eDesplazamiento_ = new QSpinBox(page);
    eDesplazamiento_->setObjectName(QStringLiteral("eDesplazamiento"));
    eDesplazamiento_->setAccessibleName(QStringLiteral("Desplazamiento de lectura"));
    // Matches the clamp that readFrom applies to DesplazamientoLectura.
    eDesplazamiento_->setRange(-3000, 3000);
    offsetLabel->setBuddy(eDesplazamiento_);
    more->addWidget(offsetLabel, 1, 0);
    more->addWidget(eDesplazamiento_, 1, 1);
    layout->addLayout(more);
    cbRipSeguro_ = new QCheckBox(QStringLiteral("Extracción verificada (dos lecturas)"), page);
    cbRipSeguro_->setObjectName(QStringLiteral("cbRipSeguro"));
    layout->addWidget(cbRipSeguro_);
    layout->addStretch();
    connect(sCalidad_, &DJSlider::valueChanged, this, guardedSlot([this] { sCalidadChange(); }));
    // activated fires only on a user choice, so setting the index in openCdAudioPage does not
    // write FormatoRip.
    connect(cbFormatoRip_, &QComboBox::activated, this,
            guardedSlot([this] { main_.settings().FormatoRip = cbFormatoRip_->currentData().toByteArray(); }));
    // valueChanged also fires on programmatic changes, so loading the page writes the loaded value
    // back unchanged.
    connect(eDesplazamiento_, &QSpinBox::valueChanged, this,
            guardedSlot([this] { main_.settings().DesplazamientoLectura = eDesplazamiento_->value(); }));
    connect(cbRipSeguro_, &QCheckBox::clicked, this, guardedSlot([this] { main_.settings().RipSeguro = cbRipSeguro_->isChecked(); }));
    return page;
}

void TfConf::openCdAudioPage() {
    sbDirRip_->setText(QFile::decodeName(main_.settings().DirRip));
    // If the stored quality differs from the slider's value, valueChanged runs sCalidadChange,
    // which brings the label in line with the stored quality.
    sCalidad_->setValue(main_.settings().CalidadRip);
    // Any format other than "flac" shows as MP3.
    cbFormatoRip_->setCurrentIndex(main_.settings().FormatoRip == "flac" ? 1 : 0);
    eDesplazamiento_->setValue(main_.settings().DesplazamientoLectura);
    cbRipSeguro_->setChecked(main_.settings().RipSeguro);
}

void TfConf::sCalidadChange() {
    lCalidad_->setText(QString::number(bitRateForQuality(sCalidad_->value())) + QStringLiteral("Kbps"));
    main_.settings().CalidadRip = sCalidad_->value();
}

void TfConf::sbDirRipClick() {
    // The picker starts at the current rip folder, decoded from file-system bytes. Cancelling
    // returns before the button or the setting changes.
    QString folder = QFile::decodeName(main_.settings().DirRip);
    if (!pickFolder(this, folder))
        return;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) // empty is "none", never the root folder
        folder += QLatin1Char('/');
    sbDirRip_->setText(folder);
    // The folder is converted back to file-system bytes, the form readFrom and writeGeneral use.
    main_.settings().DirRip = QFile::encodeName(folder);
}
