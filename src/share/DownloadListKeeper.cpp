/*
 * Batches the writes of the download list. Changes to the list arm a single-shot timer, and when
 * it fires the whole list is saved through Downloads::SaveDownloadList. Nothing is armed until
 * start is called, and a move into a passing state arms nothing. A failed timed write is reported
 * once, and failing_ is cleared again by the next save that succeeds.
 */
#include "share/DownloadListKeeper.h"

#include "common/ErrorDJ.h"
#include "share/Downloads.h"
#include "share/TransferList.h"

#include <QRegularExpression>

DownloadListKeeper::DownloadListKeeper(TransferList& list, QString dataFolder,
                                       std::function<void(const QString&)> failed, QObject* parent)
    : QObject(parent), list_(list), dataFolder_(std::move(dataFolder)), failed_(std::move(failed)) {
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, &DownloadListKeeper::saveLater);
    connect(&list_, &TransferList::downloadAddedOrRemoved, this, &DownloadListKeeper::changed);
    // Only a move into a state a restart needs arms the timer, such as an "Error: ..." text or
    // Completa. A countdown step such as Offline(3) does not.
    connect(&list_, &TransferList::downloadStateChanged, this, [this](int, const QString& state) {
        if (!passingState(state))
            changed();
    });
}

bool DownloadListKeeper::passingState(const QString& state) {
    // Anchored at both ends, so only the whole text matches: "Offline(3)" does and "Offline(3)x"
    // does not.
    static const QRegularExpression kOffline(QStringLiteral("^Offline\\(\\d+\\)$"));
    return state.isEmpty() || state == QLatin1String("Procesando...") ||
           state == QLatin1String("Conectando...") || state == QLatin1String("Bajando") ||
           kOffline.match(state).hasMatch();
}

void DownloadListKeeper::changed() {
    // The first change starts the wait; the ones that follow ride on the same write.
    if (started_ && !timer_.isActive())
        timer_.start();
}

void DownloadListKeeper::saveNow() {
    // Stopping the timer first cancels a timed write that is still pending, so it is not repeated
    // after this one.
    timer_.stop();
    Downloads::SaveDownloadList(list_, dataFolder_);
    // Reached only when the save did not throw, so the next failure is reported again.
    failing_ = false;
}

void DownloadListKeeper::saveLater() {
    try {
        saveNow();
    } catch (const std::exception& e) {
        if (!failing_ && failed_)
            failed_(exceptionText(e));
        failing_ = true;
    }
}
