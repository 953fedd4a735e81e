#include "app/TfMain.h"
#include "decks/TDJPlayer.h"
#include "library/AgregaCanciones.h"
#include "library/ExplorerModel.h"
#include "library/ExplorerPage.h"
#include "library/PlaylistModel.h"
#include "support/DrumPatterns.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <sndfile.h>

// Key lock, the tempo display, SYNC and the explorer's BPM column in the real main window, with the real
// engines playing to no device and the real analysis behind them.
class TempoWindowTest : public QObject {
    Q_OBJECT

    static StartupOptions options(const TempFolder& dir) {
        StartupOptions o;
        o.commandLine = CommandLine::parse({QStringLiteral("-noaudiocheck")});
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 0; };
        o.openUrl = [](const QUrl&) { return true; };
        return o;
    }

    static QString pattern(const TempFolder& dir, const QString& name, double bpm) {
        const QString path = dir.file(name);
        writeSamples(path.toStdString(), drumPattern(bpm, 60.0), kPatternRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return path;
    }

    static int pitchOf(TDJPlayer& d) { return d.sPitch->value() + 1000; }

private Q_SLOTS:
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }

    void syncMatchesTheOtherDecksTempo() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        const QString slow = pattern(dir, QStringLiteral("120.wav"), 120.0);
        const QString fast = pattern(dir, QStringLiteral("126.wav"), 126.0);
        TfMain main(options(dir));
        main.show();
        AgregaCanciones(main.playlist(1), {slow}, &main);
        AgregaCanciones(main.playlist(2), {fast}, &main);
        TDJPlayer& one = main.deck(1);
        TDJPlayer& two = main.deck(2);

        // Without a tempo on the other deck, SYNC says so and changes nothing.
        main.playlist(2).select(0);
        two.sbPlay->click();
        two.sbPausa->click(); // deck 2 holds its song
        QTRY_COMPARE_WITH_TIMEOUT(two.lBpm->text(), QStringLiteral("126.0 BPM"), 30000);
        two.sbSync->click();
        QCOMPARE(two.lEstado->text(), QStringLiteral("SYNC: falta el BPM"));
        QCOMPARE(pitchOf(two), 1000);

        main.playlist(1).select(0);
        one.sbPlay->click();
        QTRY_COMPARE_WITH_TIMEOUT(one.lBpm->text(), QStringLiteral("120.0 BPM"), 30000);
        two.sbSync->click();
        QVERIFY2(std::abs(pitchOf(two) - 952) <= 1, qPrintable(QString::number(pitchOf(two))));
        QCOMPARE(two.lBpm->text(), QStringLiteral("120.0 BPM"));
        QCOMPARE(two.lPitch->text(), QStringLiteral("%1f").arg(pitchOf(two) - 1000));

        // The explorer's column shows what the analysis found.
        ExplorerPage* explorer = main.findChild<ExplorerPage*>();
        QVERIFY(explorer != nullptr);
        explorer->setFolder(dir.path());
        const ExplorerModel* model = explorer->songModel();
        QCOMPARE(model->headerData(ExplorerModel::kBpm, Qt::Horizontal).toString(), QStringLiteral("BPM"));
        auto bpmOf = [model](const QString& name) {
            for (int row = 0; row < model->songCount(); ++row)
                if (model->name(row) == name)
                    return model->index(row, ExplorerModel::kBpm).data().toString();
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(bpmOf(QStringLiteral("120.wav")), QStringLiteral("120.0"), 10000);
        QCOMPARE(bpmOf(QStringLiteral("126.wav")), QStringLiteral("126.0"));
        main.close();
    }

    void keyLockSurvivesARestart() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        {
            TfMain main(options(dir));
            main.show();
            SkinButton* key = main.deck(2).sbKey;
            QCOMPARE(key->text(), QStringLiteral("KEY"));
            QCOMPARE(key->toolTip(), QStringLiteral("Bloqueo de tonalidad: el pitch cambia el tempo sin cambiar el tono"));
            QCOMPARE(main.deck(1).sbKey->accessibleName(), QStringLiteral("Bloqueo de tonalidad 1"));
            QCOMPARE(key->accessibleName(), QStringLiteral("Bloqueo de tonalidad 2"));
            QCOMPARE(main.deck(2).sbSync->toolTip(), QStringLiteral("Iguala el tempo y el compás al otro plato"));
            QVERIFY(!key->isChecked());
            QTest::mouseClick(key, Qt::LeftButton);
            QVERIFY(key->isChecked());
            main.close();
        }
        const QByteArray ini = dir.read("sonaro.ini");
        QVERIFY2(ini.contains("KeyLock1=no") && ini.contains("KeyLock2=si"), ini.constData());
        TfMain again(options(dir));
        again.show();
        QVERIFY(!again.deck(1).sbKey->isChecked());
        QVERIFY(again.deck(2).sbKey->isChecked());
        again.close();
    }
};

QTEST_MAIN(TempoWindowTest)
#include "TempoWindowTest.moc"
