/*
 * Posts every report to the window's thread as a queued call. selectRow and status return at once,
 * while ask and message go through waitForWindow, which blocks the batch thread on a promise that
 * the job fulfils on the window thread.
 */
#include "cd/RipWindowListener.h"

#include <QMetaObject>

#include <chrono>
#include <future>

RipWindowListener::RipWindowListener(QWidget* window, Handlers handlers, std::shared_ptr<std::atomic<bool>> closing)
    : window_(window), handlers_(std::move(handlers)), closing_(std::move(closing)) {}

void RipWindowListener::selectRow(int row) {
    QMetaObject::invokeMethod(window_.data(), [h = handlers_.selectRow, row] { h(row); }, Qt::QueuedConnection);
}

void RipWindowListener::status(int row, const QString& text) {
    QMetaObject::invokeMethod(window_.data(), [h = handlers_.status, row, text] { h(row, text); }, Qt::QueuedConnection);
}

bool RipWindowListener::waitForWindow(std::function<bool()> job) {
    // The promise is shared with the queued call, so it outlives this function when the wait is
    // given up.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> result = answer->get_future();
    QMetaObject::invokeMethod(
        window_.data(), [job = std::move(job), answer] { answer->set_value(job()); }, Qt::QueuedConnection);
    // The window may close while the batch waits (its end joins this thread): look now and then.
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // Giving up on closing answers false, so a pending question counts as No.
        if (closing_->load())
            return false;
    }
    try {
        return result.get();
    } catch (const std::future_error&) { // the window went away with the question unasked
        return false;
    }
}

bool RipWindowListener::ask(const QString& text) {
    return waitForWindow([h = handlers_.ask, text] { return h(text); });
}

void RipWindowListener::message(const QString& text) {
    waitForWindow([h = handlers_.message, text] {
        h(text);
        // true only to fit the bool job that waitForWindow runs.
        return true;
    });
}
