#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;
class TransferList;

// The fifth lower page of the main window: the community's banner, the search box, the sharing service's
// status line and the transfer list.
class TrovameshPage : public QWidget {
    Q_OBJECT
public:
    explicit TrovameshPage(QWidget* parent = nullptr);

    TransferList* transfers() const { return transfers_; }
    QLabel* statusLine() const { return status_; }
    QLabel* banner() const { return banner_; }
    QMovie* bannerMovie() const { return movie_; }
    QLineEdit* searchBox() const { return eBuscar_; }
    QPushButton* searchButton() const { return sbBuscar_; }
    void setStatus(const QString& text);
    // Shows the animated banner from a GIF file.
    void setBanner(const QString& gifPath);
    // Searching needs a login.
    void setSearchEnabled(bool enabled);

Q_SIGNALS:
    void bannerClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* banner_;
    QMovie* movie_ = nullptr;
    bool bannerPressed_ = false; // a click is a press and a release on the banner
    QLineEdit* eBuscar_;
    QPushButton* sbBuscar_;
    QLabel* status_;
    TransferList* transfers_;
};
