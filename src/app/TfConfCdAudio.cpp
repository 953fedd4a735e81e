// The options window's "CD Audio" page: the rip folder and the rip quality.
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "cd/EncodeWavToMp3.h"
#include "common/ErrorReporter.h"
#include "widgets/DJSlider.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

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
    sCalidad_->setRange(0, 13);
    sCalidad_->setValue(8);
    sCalidad_->setPageStep(1);
    grid->addWidget(sCalidad_, 1, 0, 1, 3);
    lCalidad_ = new QLabel(QStringLiteral("128 Kbps"), page);
    lCalidad_->setObjectName(QStringLiteral("lCalidad"));
    grid->addWidget(lCalidad_, 2, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("MP3 Estéreo"), page), 2, 2, Qt::AlignRight);
    layout->addLayout(grid);
    layout->addStretch();
    connect(sCalidad_, &DJSlider::valueChanged, this, guardedSlot([this] { sCalidadChange(); }));
    return page;
}

void TfConf::openCdAudioPage() {
    sbDirRip_->setText(QFile::decodeName(main_.settings().DirRip));
    sCalidad_->setValue(main_.settings().CalidadRip);
}

void TfConf::sCalidadChange() {
    lCalidad_->setText(QString::number(bitRateForQuality(sCalidad_->value())) + QStringLiteral("Kbps"));
    main_.settings().CalidadRip = sCalidad_->value();
}

void TfConf::sbDirRipClick() {
    QString folder = QFile::decodeName(main_.settings().DirRip);
    if (!pickFolder(this, folder))
        return;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) // empty is "none", never the root folder
        folder += QLatin1Char('/');
    sbDirRip_->setText(folder);
    main_.settings().DirRip = QFile::encodeName(folder);
}
