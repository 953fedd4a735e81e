/*
 * Checks host[:port] text with one pattern and then a range test on the port.
 */
#include "share/ServiceConfig.h"

#include <QRegularExpression>

bool ServiceConfig::validHost(const QByteArray& text) {
    static const QRegularExpression kHostPort(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})(:([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = kHostPort.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return false;
    // A missing port counts as 80. The pattern lets up to five digits through, so "99999" and "0"
    // are refused here.
    const int port = m.captured(3).isEmpty() ? 80 : m.captured(3).toInt();
    return port >= 1 && port <= 65535;
}
