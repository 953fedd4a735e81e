/*
 * Pure arithmetic for the borderless window (centring, the drag outline and a random colour), plus
 * the tray balloon's text; none of it touches a widget.
 */
#include "app/WindowChrome.h"

#include <QRandomGenerator>
#include <QString>

namespace WindowChrome {

QPoint centredTopLeft(const QSize& screen, const QSize& client) {
    // Each half is taken separately and rounds toward zero: a screen 1025 wide and a client 300
    // wide give 512 - 150 = 362.
    return {screen.width() / 2 - client.width() / 2, screen.height() / 2 - client.height() / 2};
}

QRegion dragFrame(const QSize& client) {
    const QRect whole(QPoint(0, 0), client);
    // The frame is a 4-pixel ring: for a 100x50 client it surrounds a 92x42 hole.
    return QRegion(whole).subtracted(QRegion(whole.adjusted(4, 4, -4, -4)));
}

quint32 randomColorValue() { return QRandomGenerator::global()->bounded(0x2FFFFFFu); }

} // namespace WindowChrome

QString balloonText(const QString& title1, const QString& title2, bool cdPlaying, const QString& cdTrackDigits) {
    // Each part present starts with CRLF, so the text begins with a line break; with nothing
    // playing it is empty.
    QString text;
    if (!title1.isEmpty())
        text += QStringLiteral("\r\nPlayer 1: ") + title1;
    if (!title2.isEmpty())
        text += QStringLiteral("\r\nPlayer 2: ") + title2;
    if (cdPlaying)
        text += QStringLiteral("\r\nCD Player: Pista ") + cdTrackDigits;
    return text;
}
