// A deck on the real engine whose sound device goes away while it plays.
#include "common/MessageBoxes.h"
#include "decks/DeckLayout.h"
#include "decks/Decks.h"
#include "engine/TXAPlayer.h"
#include "library/AgregaCanciones.h"
#include "library/PlaylistModel.h"
#include "support/TempFolder.h"
#include "support/TestOutputs.h"
#include "support/ToneFiles.h"
#include "widgets/SkinButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class DeviceLossTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The device goes a second into the song: the deck stops and says so. Play meets the missing device with a
    // message and stays stopped; once the device is back, Play plays again.
    void deckStopsWithAMessageAndPlaysOnceTheDeviceIsBack() {
        QStringList messages;
        setMessageInterceptor([&](MessageKind, const QString& text, MessageButtons) {
            messages << text;
            return MessageButton::Ok;
        });
        TempFolder dir;
        ToneSpec spec;
        spec.seconds = 6;
        const QString song = dir.file(QStringLiteral("tone.mp3"));
        QVERIFY(writeToneMp3(song, spec));
        auto socket = std::make_shared<UnpluggableOutput::Socket>();
        socket->unplugAfterMs = 1000;
        QWidget window, volumePage;
        TXAPlayer xp1, xp2;
        xp1.useOutput(std::make_unique<UnpluggableOutput>(socket, std::make_shared<RecordingOutput::Log>()));
        xp2.setOutput(QStringLiteral("null:"));
        PlaylistModel list1, list2;
        TDJPlayer deck1, deck2;
        buildDeckControls(&window, deck1, 1, &xp1, &list1);
        buildDeckControls(&window, deck2, 2, &xp2, &list2);
        MixerControls mixer = buildMixerControls(&volumePage, deck1, deck2);
        Decks decks(deck1, deck2, mixer, DeckHooks{});
        deck1.sbPiloto->setChecked(true);
        AgregaCanciones(list1, {song, song});
        list1.select(0);
        QSignalSpy timecodes(&xp1, &EngineControl::inputTimecode);

        deck1.sbPlay->click();
        QTRY_COMPARE(deck1.lEstado->text(), QStringLiteral("Reproduciendo"));
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 5000);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Error en comando 4. Codigo ")), qPrintable(messages[0]));
        QVERIFY2(messages[0].contains(QStringLiteral("Se perdió el dispositivo de sonido")), qPrintable(messages[0]));
        QTRY_COMPARE(deck1.lEstado->text(), QStringLiteral("Listo"));
        QVERIFY(!deck1.sbStop->isEnabled());
        QCOMPARE(list1.selectedRow(), 0); // Piloto did not move on to the next song

        // Still gone: Play says so again and the deck stays stopped.
        deck1.sbPlay->click();
        QTRY_COMPARE(messages.size(), 2);
        QVERIFY2(messages[1].contains(QStringLiteral("no está disponible")), qPrintable(messages[1]));
        QTRY_COMPARE(deck1.lEstado->text(), QStringLiteral("Listo"));

        // Back: Play plays.
        socket->present = true;
        timecodes.clear();
        deck1.sbPlay->click();
        QTRY_VERIFY(!timecodes.isEmpty() && timecodes.last().at(2).toInt() >= 1);
        QCOMPARE(deck1.lEstado->text(), QStringLiteral("Reproduciendo"));
        QCOMPARE(messages.size(), 2);
        xp1.stop();
        setMessageInterceptor(nullptr);
    }
};

QTEST_MAIN(DeviceLossTest)
#include "DeviceLossTest.moc"
