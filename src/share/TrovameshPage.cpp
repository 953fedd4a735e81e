/*
 * Lays out the service page: the banner, the search line and button, the status line and the
 * transfer list, stacked vertically, with the list taking any spare height. Search starts
 * disabled. An event filter on the banner swallows left clicks and emits bannerClicked only for a
 * press followed by a release inside the banner.
 */
#include "share/TrovameshPage.h"

#include "share/TransferList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

TrovameshPage::TrovameshPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TrovameshPage"));
    banner_ = new QLabel(this);
    banner_->setObjectName(QStringLiteral("iBanner"));
    banner_->setToolTip(QStringLiteral("Click Aquí!"));
    banner_->setCursor(Qt::PointingHandCursor);
    banner_->setAlignment(Qt::AlignCenter);
    banner_->installEventFilter(this);
    eBuscar_ = new QLineEdit(this);
    eBuscar_->setObjectName(QStringLiteral("eBuscar"));
    eBuscar_->setMaxLength(255);
    eBuscar_->setToolTip(QStringLiteral("Escribe aquí el autor o titulo de una canción que quieras buscar"));
    sbBuscar_ = new QPushButton(QStringLiteral("Buscar!"), this);
    sbBuscar_->setObjectName(QStringLiteral("sbBuscar"));
    sbBuscar_->setToolTip(QStringLiteral("Haz click aquí para realizar la busqueda"));
    // Searching stays off until a login turns it on.
    setSearchEnabled(false);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lEstadoTM"));
    transfers_ = new TransferList(this);

    auto* search = new QHBoxLayout;
    search->addWidget(eBuscar_, 1);
    search->addWidget(sbBuscar_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(banner_);
    layout->addLayout(search);
    layout->addWidget(status_);
    layout->addWidget(transfers_, 1);
}

void TrovameshPage::setStatus(const QString& text) { status_->setText(text); }

void TrovameshPage::setSearchEnabled(bool enabled) {
    eBuscar_->setEnabled(enabled);
    sbBuscar_->setEnabled(enabled);
}

void TrovameshPage::setBanner(const QString& gifPath) {
    // Parented to the page, the movie is destroyed with it if it is never replaced.
    auto* movie = new QMovie(gifPath, QByteArray(), this);
    // The file stays on disk; cached frames let the animation loop without reading it again.
    movie->setCacheMode(QMovie::CacheAll);
    banner_->setMovie(movie);
    movie->start();
    // The old movie is released only after the label holds the new one. It goes through
    // deleteLater, so it is not destroyed while still in use.
    if (movie_ != nullptr)
        movie_->deleteLater();
    movie_ = movie;
}

bool TrovameshPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != banner_)
        return QWidget::eventFilter(watched, event);
    // A double-click counts as a press, so the release that follows it still completes a click.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Other mouse buttons pass through unchanged.
    if (mouse->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    // The banner keeps its press: passed on, it would start dragging the window, whose release the banner
    // then takes.
    if (press) {
        bannerPressed_ = true;
    } else if (std::exchange(bannerPressed_, false) && banner_->rect().contains(mouse->position().toPoint())) {
        Q_EMIT bannerClicked();
    }
    // Left presses and releases always stop here.
    return true;
}
