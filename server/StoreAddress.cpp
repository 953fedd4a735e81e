#include "StoreAddress.h"

#include <QUrl>
#include <QUrlQuery>

std::optional<StoreAddress> StoreAddress::parse(const QString& text) {
    StoreAddress address;
    if (text.startsWith(QLatin1String("sqlite:"))) {
        address.kind = Kind::Sqlite;
        address.path = text.mid(7);
        if (address.path.isEmpty())
            return std::nullopt;
        return address;
    }
    if (!text.startsWith(QLatin1String("postgresql://")) && !text.startsWith(QLatin1String("postgres://")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    address.kind = Kind::Postgresql;
    address.host = url.host();
    address.port = url.port(-1);
    address.user = url.userName();
    address.password = url.password();
    address.database = url.path().mid(1);
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("host")))
        address.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("port")))
        address.port = query.queryItemValue(QStringLiteral("port")).toInt();
    if (address.database.isEmpty())
        address.database = address.user.isEmpty() ? QStringLiteral("postgres") : address.user;
    return address;
}
