#pragma once

#include <QObject>
#include <QString>

// Tells every playlist that a song's tag was written, so rows showing that song can take its new title.
// Window thread only.
class TagNotifier : public QObject {
    Q_OBJECT
public:
    static TagNotifier& instance();

Q_SIGNALS:
    void tagWritten(const QString& path);
};
