#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

class Decks;

// Sonaro as a media player on the desktop's session bus (MPRIS 2): the object /org/mpris/MediaPlayer2 with
// the root and player interfaces, under the name org.mpris.MediaPlayer2.sonaro. Window thread.
class MprisService : public QObject {
    Q_OBJECT
public:
    // Answers nullptr where there is no session bus to be on: the program goes on without, saying nothing.
    // raise and quit are what the tray icon's double click and the close button do.
    static MprisService* publish(Decks& decks, std::function<void()> raise, std::function<void()> quit,
                                 QObject* parent);
    ~MprisService() override;

    const QString& serviceName() const { return serviceName_; }

private:
    MprisService(const QDBusConnection& bus, QObject* parent);

    QDBusConnection bus_;
    QString serviceName_;
};
