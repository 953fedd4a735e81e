#pragma once

#include "cd/RipBatch.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

// Carries a batch's reports from its threads to the window thread: status and row selection are posted;
// questions and error boxes are shown there while the batch waits for the answer (the window keeps running).
// When the window goes away first, a waiting question answers No and a box counts as seen.
class RipWindowListener : public RipListener {
public:
    struct Handlers {
        std::function<void(int)> selectRow;
        std::function<void(int, const QString&)> status;
        std::function<bool(const QString&)> ask;
        std::function<void(const QString&)> message;
    };
    RipWindowListener(QWidget* window, Handlers handlers, std::shared_ptr<std::atomic<bool>> closing);

    void selectRow(int row) override;
    void status(int row, const QString& text) override;
    bool ask(const QString& text) override;
    void message(const QString& text) override;

private:
    bool waitForWindow(std::function<bool()> job);

    QPointer<QWidget> window_;
    Handlers handlers_;
    std::shared_ptr<std::atomic<bool>> closing_;
};
