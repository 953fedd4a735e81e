#include "decks/THiloLCD.h"

#include <QMetaObject>

namespace {
constexpr int kRoundMs = 17; // about 60 rounds a second at most
}

THiloLCD::THiloLCD(std::function<void()> draw, QObject* parent) : QThread(parent), draw_(std::move(draw)) {}

THiloLCD::~THiloLCD() {
    requestInterruption();
    wait();
}

void THiloLCD::run() {
    while (!isInterruptionRequested()) {
        // A round is handed over only when the previous one has been drawn: a busy window never piles up work.
        if (!roundPending_.load() && changed_.exchange(false, std::memory_order_acq_rel)) {
            roundPending_ = true;
            // Queued to this object, which lives on the window thread; its pending rounds die with it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    draw_();
                    roundPending_ = false;
                },
                Qt::QueuedConnection);
        }
        msleep(kRoundMs);
    }
}
