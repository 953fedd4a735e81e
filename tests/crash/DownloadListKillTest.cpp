// A download queued in the window survives a kill -9: the next start shows it in the transfer list.
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "share/TransferList.h"
#include "share/TrovameshPage.h"
#include "support/RecordingEngine.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QTest>

class DownloadListKillTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }

    void aQueuedDownloadOutlivesAKill() {
        TempFolder dir;
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(SONARO_QUEUED_DOWNLOAD), {dir.path()});
        QVERIFY(helper.waitForStarted());
        while (!helper.canReadLine())
            QVERIFY2(helper.waitForReadyRead(60000), "the helper never queued its download");
        QCOMPARE(helper.readLine().trimmed(), QByteArray("queued"));
        // A few seconds for the list to reach the disk, then the crash.
        QTest::qWait(3000);
        helper.kill();
        QVERIFY(helper.waitForFinished());
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        setMessageInterceptor([](MessageKind, const QString&, MessageButtons) { return MessageButton::Ok; });
        StartupOptions o;
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 1; };
        o.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
        o.openUrl = [](const QUrl&) { return true; };
        TfMain main(o);
        main.show();
        main.sbTMusicClick(); // no nickname in sonaro.ini: it only shows the list
        const TransferList* list = main.trovameshPage()->transfers();
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(TransferList::ColArchivo), QStringLiteral("espera.mp3"));
        QCOMPARE(list->topLevelItem(0)->text(TransferList::ColTitulo), QStringLiteral("Una, espera"));
        QCOMPARE(list->topLevelItem(0)->text(TransferList::ColBytes), QStringLiteral("123456"));
        main.close();
        setMessageInterceptor(nullptr);
    }
};

QTEST_MAIN(DownloadListKillTest)
#include "DownloadListKillTest.moc"
