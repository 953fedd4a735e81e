#pragma once

#include <QWidget>

class QLabel;
class TransferList;

// The fifth lower page of the main window: the sharing service's status line and the transfer list.
class TrovameshPage : public QWidget {
    Q_OBJECT
public:
    explicit TrovameshPage(QWidget* parent = nullptr);

    TransferList* transfers() const { return transfers_; }
    QLabel* statusLine() const { return status_; }
    void setStatus(const QString& text);

private:
    QLabel* status_;
    TransferList* transfers_;
};
