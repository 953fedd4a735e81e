/*
 * A small dialog that converts a file to WAV by playing it through the engine into a "wav:"
 * output. The constructor lays out the labels, progress bar and button; the engine is created and
 * started on the first show, and the window closes itself at end of stream, on an engine error or
 * on the button. While the engine runs, the destination's absolute path sits in destinos_, so
 * escribiendo can tell whether a path is being written. Progress is the engine's input position
 * scaled to the bar's maximum.
 */
#include "cd/TfToWav.h"

#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "engine/TXAPlayer.h"
#include "widgets/GradientProgressBar.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {

constexpr int kPrioridad = 3;
constexpr int kDecodeAsFast = 101; // start-up setting 45: no pacing, the file is written as fast as decoding runs

} // namespace

TfToWav::TfToWav(const QString& origen, const QString& destino, QWidget* parent, EngineFactory makeEngine)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      origen_(origen), destino_(destino), makeEngine_(std::move(makeEngine)) {
    setObjectName(QStringLiteral("TfToWav"));
    // Every close() deletes the window, so the destructor runs on each way out and releases the
    // engine.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Convirtiendo a WAV"));
    setFixedSize(310, 115);

    auto* origenCaption = new QLabel(QStringLiteral("Origen:"), this);
    origenCaption->setGeometry(8, 10, 56, 16);
    lOrigen_ = new QLabel(QStringLiteral("???"), this);
    lOrigen_->setObjectName(QStringLiteral("lOrigen"));
    lOrigen_->setGeometry(66, 10, 236, 16);

    auto* destinoCaption = new QLabel(QStringLiteral("Destino:"), this);
    destinoCaption->setGeometry(8, 32, 56, 16);
    lDestino_ = new QLabel(QStringLiteral("???"), this);
    lDestino_->setObjectName(QStringLiteral("lDestino"));
    lDestino_->setGeometry(66, 32, 236, 16);

    gpProgreso_ = new GradientProgressBar(this);
    gpProgreso_->setObjectName(QStringLiteral("gpProgreso"));
    gpProgreso_->setGeometry(8, 56, 294, 16);

    sbCerrar_ = new QPushButton(QStringLiteral("&Cerrar"), this);
    sbCerrar_->setObjectName(QStringLiteral("sbCerrar"));
    sbCerrar_->setGeometry(117, 82, 75, 25);
    connect(sbCerrar_, &QPushButton::clicked, this, [this] { sbCerrarClick(); });

    // Centred on the parent's screen, or on the primary screen without a parent.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfToWav::~TfToWav() {
    // The engine goes first, so the destination stays listed until its WAV is complete.
    xp3_.reset(); // its WAV file is completed as the engine ends
    // Only a window that started its engine added an entry; removeOne takes out one, so two
    // windows on the same path each keep their own.
    if (started_)
        destinos_.removeOne(QFileInfo(destino_).absoluteFilePath());
}

bool TfToWav::escribiendo(const QString& path) { return destinos_.contains(QFileInfo(path).absoluteFilePath()); }

int TfToWav::progreso() const { return gpProgreso_->value(); }

void TfToWav::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Re-showing the window, after a minimize say, must not start a second conversion.
    if (shown_)
        return;
    shown_ = true;
    try {
        FormShow();
    } catch (...) {
        // The report is a modal box: it comes once the window is up, never from inside the show.
        QMetaObject::invokeMethod(
            this,
            [this, error = std::current_exception()] {
                guarded([&] { std::rethrow_exception(error); });
                close();
            },
            Qt::QueuedConnection);
    }
}

void TfToWav::FormShow() {
    lOrigen_->setText(origen_);
    lOrigen_->setToolTip(origen_);
    lDestino_->setText(destino_);
    lDestino_->setToolTip(destino_);
    // A missing source starts no engine; the window stays open with the notice until the user
    // closes it.
    if (!QFileInfo(origen_).isFile()) {
        lOrigen_->setText(QStringLiteral("ARCHIVO NO ENCONTRADO: ") + origen_);
        return;
    }
    xp3_ = makeEngine_ ? makeEngine_() : std::make_unique<TXAPlayer>();
    started_ = true;
    // Absolute paths, so a relative and an absolute name of the same file match in escribiendo.
    destinos_.append(QFileInfo(destino_).absoluteFilePath());
    // The signals are connected before the engine is started.
    connect(xp3_.get(), &EngineControl::inputPosition, this, &TfToWav::xp3InputPosition);
    connect(xp3_.get(), &EngineControl::playerState, this, &TfToWav::xp3PlayerState);
    connect(xp3_.get(), &EngineControl::engineError, this, &TfToWav::xp3Error);
    xp3_->setPriority(kPrioridad);
    xp3_->setStartupSetting(45, kDecodeAsFast);
    xp3_->setOutput(QStringLiteral("wav:") + destino_);
    xp3_->openInput(origen_);
    xp3_->play();
}

void TfToWav::sbCerrarClick() {
    if (xp3_)
        xp3_->stop();
    close();
}

void TfToWav::xp3InputPosition(int offset, int range) {
    // Multiplies before dividing so integer division keeps precision: offset 500 of range 2000
    // sets a quarter of kMaximum. A zero range shows 0.
    gpProgreso_->setValue(range > 0 ? offset * GradientProgressBar::kMaximum / range : 0);
}

void TfToWav::xp3PlayerState(int state) {
    // Every other state is ignored; only the end of the stream closes the window.
    if (state == EngineControl::EndOfStream)
        close();
}

void TfToWav::xp3Error(int, int, const QString& text) {
    // A song the engine cannot decode, or a destination it cannot write: the user is told, and the
    // window goes. The box sits on the window that opened this one and returns at once, so no message loop
    // runs inside the engine's event.
    detachEngine();
    showNotice(parentWidget(), MessageKind::Error,
               QStringLiteral("No se pudo convertir a WAV:\r\n") + origen_ + QStringLiteral("\r\n\r\n") +
                   text);
    close();
}

void TfToWav::detachEngine() {
    if (!xp3_)
        return;
    // Cut off first, so nothing the engine emits while stopping, or while the notice is up,
    // reaches this window; the engine itself is destroyed with the window.
    xp3_->disconnect(this);
    xp3_->stop();
}
