// The options window's "General" page: hints, the flags, the background colour, the program's priority and
// the automix lead time.
#include "app/ColorNames.h"
#include "app/ProcessPriority.h"
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "decks/TDJPlayer.h"
#include "widgets/DJSlider.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Builds a horizontal slider with a page step of 1. The colour sliders override that step with 16.
DJSlider* slider(QWidget* parent, const char* name, const QString& accessibleName, int low, int high, int value) {
    auto* s = new DJSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setAccessibleName(accessibleName);
    s->setRange(low, high);
    s->setValue(value);
    s->setPageStep(1);
    return s;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

QWidget* TfConf::buildGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("General"));
    auto* layout = new QVBoxLayout(page);
    // Creates a checkbox, adds it to the page, and wires clicked to the handler. clicked fires
    // only on user toggles, so openGeneralPage can set the boxes without writing settings.
    auto box = [&](QCheckBox*& cb, const char* name, const char* caption, auto handler) {
        cb = new QCheckBox(QString::fromUtf8(caption), page);
        cb->setObjectName(QString::fromLatin1(name));
        layout->addWidget(cb);
        connect(cb, &QCheckBox::clicked, this, guardedSlot(handler));
    };
    box(cbHints_, "cbHints", "Mostrar sugerencias (hints)", [this] { main_.settings().Hints = cbHints_->isChecked(); });
    box(cbAutoSave_, "cbAutoSave", "Grabar configuración despues de cada canción",
        [this] { main_.settings().IntelliConfig = cbAutoSave_->isChecked(); });
    box(cbBHint_, "cbBHint", "Mostrar estado en el icono de Sonaro (solo WinME o superior)",
        [this] { main_.settings().BallonHint = cbBHint_->isChecked(); });
    box(cbPosExacta_, "cbPosExacta", "Recordar posición exacta de los players",
        [this] { main_.settings().PosExacta = cbPosExacta_->isChecked(); });
    box(cbFDrag_, "cbFDrag", "Mostrar contenido de la ventana al moverla",
        [this] { main_.settings().FullDrag = cbFDrag_->isChecked(); });
    // The focus box goes through cbFocoClick, because it changes the main window's sliders as well
    // as the setting.
    box(cbFoco_, "cbFoco", "Mostrar foco en las barras deslizables", [this] { cbFocoClick(); });

    auto* colour = new QGroupBox(QStringLiteral("Color de fondo"), page);
    auto* grid = new QGridLayout(colour);
    // The colour sliders start at 0. Their handler is connected in openGeneralPage, after the
    // stored colour is loaded.
    sR_ = slider(colour, "sR", QStringLiteral("Rojo"), 0, 255, 0);
    sG_ = slider(colour, "sG", QStringLiteral("Verde"), 0, 255, 0);
    sB_ = slider(colour, "sB", QStringLiteral("Azul"), 0, 255, 0);
    sR_->setPageStep(16);
    sG_->setPageStep(16);
    sB_->setPageStep(16);
    lR_ = label(colour, "lR", QStringLiteral("Rojo:0"));
    lG_ = label(colour, "lG", QStringLiteral("Verde:0"));
    lB_ = label(colour, "lB", QStringLiteral("Azul:0"));
    grid->addWidget(lR_, 0, 0);
    grid->addWidget(sR_, 0, 1);
    grid->addWidget(lG_, 1, 0);
    grid->addWidget(sG_, 1, 1);
    grid->addWidget(lB_, 2, 0);
    grid->addWidget(sB_, 2, 1);
    layout->addWidget(colour);

    lClase_ = label(page, "lClase", QStringLiteral("Prioridad de Sonaro: Normal"));
    // Priority positions run from 0 to 3. The starting 1 goes with the "Normal" label.
    sClase_ = slider(page, "sClase", QStringLiteral("Prioridad de Sonaro"), 0, 3, 1);
    layout->addWidget(lClase_);
    layout->addWidget(sClase_);
    connect(sClase_, &DJSlider::valueChanged, this, guardedSlot([this] { sClaseChange(); }));

    lLapso_ = label(page, "lLapso", QStringLiteral("Lapso de mezclado: 20 segundos"));
    // The lead time runs from 1 to 20 seconds, starting at 20 to match the LapsoMix default.
    sLapso_ = slider(page, "sLapso", QStringLiteral("Lapso de mezclado"), 1, 20, 20);
    layout->addWidget(lLapso_);
    layout->addWidget(sLapso_);
    connect(sLapso_, &DJSlider::valueChanged, this, guardedSlot([this] { sLapsoChange(); }));
    layout->addStretch();
    return page;
}

void TfConf::openGeneralPage() {
    const SonaroSettings& s = main_.settings();
    cbHints_->setChecked(s.Hints);
    cbAutoSave_->setChecked(s.IntelliConfig);
    cbBHint_->setChecked(s.BallonHint);
    cbPosExacta_->setChecked(s.PosExacta);
    cbFDrag_->setChecked(s.FullDrag);
    // The box shows deck 1's volume slider as it really is when that slider exists, and falls back
    // to the stored setting only when it does not.
    cbFoco_->setChecked(main_.deck(1).sVol != nullptr ? main_.deck(1).sVol->focusMarkVisible() : s.FocoSliders);
    // sLapso_ is already connected, so a stored value other than 20 runs sLapsoChange. That
    // updates the label and writes the same value back.
    sLapso_->setValue(s.LapsoMix);

    // "$00bbggrr": blue, green and red as two hex digits each at 1-based positions 4-5, 6-7 and 8-9.
    const QString text = QStringLiteral("$%1").arg(main_.backgroundColor(), 8, 16, QLatin1Char('0'));
    // For example 0x00302010 gives "$00302010", from which blue "30" is 48, green "20" is 32 and
    // red "10" is 16.
    const int blue = text.mid(3, 2).toInt(nullptr, 16);
    const int green = text.mid(5, 2).toInt(nullptr, 16);
    const int red = text.mid(7, 2).toInt(nullptr, 16);
    sR_->setValue(red);
    sG_->setValue(green);
    sB_->setValue(blue);
    lR_->setText(QStringLiteral("Rojo:%1").arg(red));
    lG_->setText(QStringLiteral("Verde:%1").arg(green));
    lB_->setText(QStringLiteral("Azul:%1").arg(blue));
    // These connections are made only after the values are set, so loading the colour does not
    // call sRChange.
    for (DJSlider* c : {sR_, sG_, sB_})
        connect(c, &DJSlider::valueChanged, this, guardedSlot([this] { sRChange(); }));

    // sClase_ is already connected, so a stored priority other than 1 runs sClaseChange. That
    // calls changePriority and may show the restart notice.
    sClase_->setValue(s.Prioridad);
}

void TfConf::cbFocoClick() {
    const bool on = cbFoco_->isChecked();
    // The setting is written at once, and the sliders then follow it.
    main_.settings().FocoSliders = on;
    const DJSlider* pitch1 = main_.deck(1).sPitch;
    const DJSlider* pitch2 = main_.deck(2).sPitch;
    // Off leaves the pitch sliders as they are.
    for (DJSlider* s : main_.findChildren<DJSlider*>())
        if (s->window() == &main_ && (on || (s != pitch1 && s != pitch2)))
            s->setFocusMarkVisible(on);
}

void TfConf::sRChange() {
    // Rebuilds the "$00bbggrr" form from the sliders, so red 16, green 32 and blue 48 give
    // "$00302010".
    const QByteArray text = QStringLiteral("$00%1%2%3")
                                .arg(sB_->value(), 2, 16, QLatin1Char('0'))
                                .arg(sG_->value(), 2, 16, QLatin1Char('0'))
                                .arg(sR_->value(), 2, 16, QLatin1Char('0'))
                                .toLatin1();
    bool ok = false;
    const quint32 value = stringToColor(text, &ok);
    // The colour is applied only when stringToColor accepts the text, but the three labels are
    // updated either way.
    if (ok)
        main_.setBackgroundColor(value);
    lR_->setText(QStringLiteral("Rojo:%1").arg(sR_->value()));
    lG_->setText(QStringLiteral("Verde:%1").arg(sG_->value()));
    lB_->setText(QStringLiteral("Azul:%1").arg(sB_->value()));
}

void TfConf::sClaseChange() {
    // An error raised here leaves the label and the setting at their previous values. A raise refused for
    // want of privilege is kept: each start applies the setting again, from a fresh niceness.
    QString name;
    const bool applied = changePriority(sClase_->value(), name);
    lClase_->setText(QStringLiteral("Prioridad de Sonaro: ") + name);
    main_.settings().Prioridad = sClase_->value();
    if (!applied)
        showInformation(this, QStringLiteral("La prioridad elegida se aplicará al reiniciar Sonaro."));
}

void TfConf::sLapsoChange() {
    const int value = sLapso_->value();
    main_.settings().LapsoMix = value;
    // For example 1 gives "1 segundo" and 5 gives "5 segundos".
    lLapso_->setText(QStringLiteral("Lapso de mezclado: %1").arg(value) +
                     (value == 1 ? QStringLiteral(" segundo") : QStringLiteral(" segundos")));
}
