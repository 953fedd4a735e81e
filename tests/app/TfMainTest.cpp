#include "app/ShellControls.h"
#include "app/TfMain.h"
#include "cd/CdPage.h"
#include "cd/CdPlayer.h"
#include "dsp/EqualizerPage.h"
#include "library/ExplorerPage.h"
#include "widgets/SkinButton.h"
#include "common/MessageBoxes.h"
#include "support/RecordingEngine.h"
#include "support/CdImages.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QTreeWidget>
#include <QStackedWidget>
#include <QHelpEvent>
#include <QToolTip>
#include <QTest>

namespace {

struct Shown {
    MessageKind kind;
    QString text;
};

} // namespace

class TfMainTest : public QObject {
    Q_OBJECT

    std::vector<Shown> boxes_;
    QStringList opened_;
    bool helpOpens_ = true;

    StartupOptions options(const TempFolder& dir, int devices, QStringList args = {}) {
        StartupOptions o;
        o.commandLine = CommandLine::parse(args);
        o.dataFolder = dir.path();
        o.outputDeviceCount = [devices] { return devices; };
        o.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
        o.openUrl = [this](const QUrl& url) {
            opened_ << url.toLocalFile();
            return helpOpens_;
        };
        return o;
    }

private Q_SLOTS:
    void init() {
        boxes_.clear();
        setMessageInterceptor([this](MessageKind kind, const QString& text, MessageButtons) {
            boxes_.push_back({kind, text});
            return MessageButton::Ok;
        });
    }
    void cleanup() { setMessageInterceptor(nullptr); }

    void noOutputDeviceEndsTheProgramWithNothingSaved() {
        TempFolder dir;
        TfMain main(options(dir, 0));
        QVERIFY(main.startupAborted());
        QCOMPARE(boxes_.size(), std::size_t(1));
        QCOMPARE(boxes_[0].kind, MessageKind::Error);
        QCOMPARE(boxes_[0].text, QStringLiteral("Parece que no hay dispositivos de salida de audio en tu PC. :("));
        main.close();
        QVERIFY(!QFile::exists(dir.file("sonaro.ini")));
    }

    void noAudioCheckSwitchSkipsTheCheck() {
        TempFolder dir;
        TfMain skipped(options(dir, 0, {"-noaudiocheck"}));
        QVERIFY(!skipped.startupAborted());
        TfMain capitals(options(dir, 0, {"-NOAUDIOCHECK"}));
        QVERIFY(capitals.startupAborted());
    }

    void firstRunWelcomesOnceAndSavesOnClose() {
        TempFolder dir;
        {
            TfMain main(options(dir, 1));
            main.show();
            QTRY_VERIFY(!opened_.isEmpty());
            QCOMPARE(boxes_.size(), std::size_t(1));
            QCOMPARE(boxes_[0].kind, MessageKind::Information);
            QVERIFY(boxes_[0].text.startsWith(QStringLiteral("Bienvenido(a) a Sonaro!\r\n\r\n")));
            QVERIFY(opened_.first().endsWith(QStringLiteral("/share/sonaro/help/sonaro.html")));
            main.close();
        }
        const QByteArray ini = dir.read("sonaro.ini");
        QVERIFY(ini.contains("1stRun=no\r\n"));
        boxes_.clear();
        TfMain again(options(dir, 1));
        again.show();
        QTest::qWait(50);
        QVERIFY(boxes_.empty());
        again.close();
    }

    void startupAppliesPositionDevicesAndPage() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=-40\r\nY=12\r\nNumDevices=3\r\nDevice1=2\r\nDevice2=1\r\n"
                                "IndPaneles=2\r\nContrasenia=secret\r\n");
        TfMain main(options(dir, 2));
        main.show();
        QCOMPARE(main.settings().X, 0);
        QCOMPARE(main.pos(), QPoint(0, 12));
        QCOMPARE(main.settings().Device[0], 0);
        QCOMPARE(main.settings().Device[1], 0);
        QCOMPARE(main.lowerPages()->currentIndex(), 2);
        QCOMPARE(main.settings().Contrasenia, QByteArray("secret"));
        main.close();
        const QByteArray ini = dir.read("sonaro.ini");
        QVERIFY(ini.contains("NumDevices=2\r\n"));
        QVERIFY(!ini.contains("secret"));
    }

    void helpThatCannotOpenNamesItsPath() {
        TempFolder dir;
        TfMain main(options(dir, 1));
        helpOpens_ = false;
        try {
            main.openHelp();
            QFAIL("no error");
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY(text.startsWith(QStringLiteral("Error al abrir el archivo de ayuda /")));
            QVERIFY(text.contains(QStringLiteral("sonaro.html, por favor verifica")));
        }
        helpOpens_ = true;
    }

    void explorerReadsItsFolderOnFirstShowAndSavesIt() {
        TempFolder dir;
        dir.write("music/a.mp3", "x");
        dir.write("sonaro.ini", "1stRun=no\r\nIndPaneles=1\r\nSplit1=200\r\nDirExp=" +
                                    QFile::encodeName(dir.file("music")) + "\r\n");
        {
            TfMain main(options(dir, 1));
            main.show();
            QVERIFY(main.explorerPage()->folder().isEmpty()); // not shown yet
            main.showLowerPage(0);
            QCOMPARE(main.explorerPage()->folder(), dir.file("music/"));
            QCOMPARE(main.explorerPage()->splitterPosition(), 200);
            main.close();
        }
        QVERIFY(dir.read("sonaro.ini").contains("DirExp=" + QFile::encodeName(dir.file("music/")) + "\r\n"));
        dir.write("sonaro.ini", "1stRun=no\r\nDirExp=/no/such/folder/\r\n");
        TfMain again(options(dir, 1));
        again.show();
        QCOMPARE(again.explorerPage()->folder(), dir.path()); // the data folder stands in
        again.close();
    }

    // The CD page on lower page 3: its saved drive, the tray balloon's CD line while a disc plays, and a
    // close refused while a rip runs.
    void cdPageBalloonAndCloseDuringRip() {
        TempFolder dir;
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("disc"),
                                                                   {{false, 20, 440}, {false, 20, 550}})));
        const int unidad = static_cast<int>(GetCDList().size()) - 1;
        dir.write("sonaro.ini", "1stRun=no\r\nBallonHint=si\r\nUnidadCD=" + QByteArray::number(unidad) +
                                    "\r\nDirRip=" + QFile::encodeName(dir.file("rips")) + "\r\n");
        {
            TfMain main(options(dir, 0, {"-noaudiocheck"}));
            main.show();
            main.showLowerPage(3);
            QCOMPARE(main.lowerPages()->currentIndex(), 3);
            CdPage* page = main.cdPage();
            QCOMPARE(page->cbCDs->currentIndex(), unidad);
            QCOMPARE(page->lvPistas->topLevelItemCount(), 2);

            page->playerButton(CdPlayer::Play)->click();
            main.shell()->IconoClick();
            QCOMPARE(main.shell()->lastBalloon(), QStringLiteral("\r\nCD Player: Pista 01"));
            page->playerButton(CdPlayer::Stop)->click();
            main.shell()->IconoClick();
            QCOMPARE(main.shell()->lastBalloon(), QString());

            page->sbRip->click();
            QVERIFY(page->ripping());
            boxes_.clear();
            main.close();
            QCOMPARE(boxes_.size(), std::size_t(1));
            QCOMPARE(boxes_[0].kind, MessageKind::Warning);
            QCOMPARE(boxes_[0].text, QStringLiteral("Extracción de CD Audio en progreso."));
            QVERIFY(main.isVisible());
            page->sbRip->click(); // "Alto!"
            QTRY_VERIFY_WITH_TIMEOUT(!page->ripping(), 20000);
            main.close();
            QVERIFY(!main.isVisible());
        }
        qunsetenv("SONARO_CD_IMAGES");
        QVERIFY(dir.read("sonaro.ini").contains("UnidadCD=" + QByteArray::number(unidad) + "\r\n"));
    }

    void deferredClickRunsOnceTheLoopRuns() {
        TempFolder dir;
        TfMain main(options(dir, 1, {"-noaudiocheck"}));
        int clicks = 0;
        main.postDeferredClick([&] { ++clicks; });
        QCOMPARE(clicks, 0);
        QTRY_COMPARE(clicks, 1);
        QTest::qWait(10);
        QCOMPARE(clicks, 1);
    }

    void hintsSettingHidesTheWindowsToolTips() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nHints=no\r\n");
        TfMain main(options(dir, 1));
        main.show();
        SkinButton* play = main.deck(1).sbPlay;
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), play->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(play, &tip);
        QVERIFY(!QToolTip::isVisible());
        main.settings().Hints = true;
        QApplication::sendEvent(play, &tip);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Reproducir"));
        QToolTip::hideText();
        main.close();
    }

    void windowIsBorderlessAndSized() {
        TempFolder dir;
        TfMain main(options(dir, 1));
        main.show();
        // The lower pages' contents fill the panel area.
        QCOMPARE(main.explorerPage()->size(), main.lowerPages()->size());
        main.showLowerPage(2);
        QCOMPARE(main.equalizerPage()->size(), main.lowerPages()->size());
        QVERIFY(main.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(main.size(), QSize(630, 518));
    }
};

QTEST_MAIN(TfMainTest)
#include "TfMainTest.moc"
