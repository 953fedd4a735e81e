#include "dsp/DisplayWindow.h"

#include <QPainter>

DisplayWindow::DisplayWindow(const std::atomic<std::uint8_t>& layers, QWidget* parent)
    : QWidget(parent), layers_(layers) {
    setFixedSize(DisplayPainter::kWidth, DisplayPainter::kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("Efectos visuales"));
    connect(&restTimer_, &QTimer::timeout, this, &DisplayWindow::restTick);
}

void DisplayWindow::requestRepaint() {
    if (repaintPending_.exchange(true, std::memory_order_acq_rel))
        return;
    QMetaObject::invokeMethod(this, [this] {
        repaintPending_.store(false, std::memory_order_release);
        refresh();
    }, Qt::QueuedConnection);
}

void DisplayWindow::refresh() {
    // Something new to show while resting: the rest ticks resume, to let it fall again.
    if (restParked_) {
        restParked_ = false;
        restTimer_.start();
    }
    update();
}

void DisplayWindow::startRest(int intervalMs) {
    restParked_ = false;
    restTimer_.start(intervalMs);
}

void DisplayWindow::stopRest() {
    restParked_ = false;
    restTimer_.stop();
}

void DisplayWindow::restTick() {
    // A frame that arrived meanwhile is dropped too: the tick means "no audio lately".
    handOver_.take(scratch_);
    // Fallen fully to rest and painted so: a repaint would change nothing, so the timer parks until new
    // audio arrives and the idle display costs nothing.
    if (painter_.atRest(layers_.load(std::memory_order_relaxed))) {
        restTimer_.stop();
        restParked_ = true;
        return;
    }
    painter_.rest();
    update();
}

void DisplayWindow::paintInto(QPainter& painter) {
    if (handOver_.take(scratch_))
        painter_.setFrame(scratch_);
    painter_.paint(painter, layers_.load(std::memory_order_relaxed));
}

void DisplayWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintInto(painter);
}
