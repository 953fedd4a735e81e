/*
 * Qt Test cases for the main window's frame: centring arithmetic, the tray balloon text,
 * page-button tool-tips, drag masking, the colour reset, the panel toggle and the tray menu. Each
 * window test writes an ini into a fresh TempFolder and builds TfMain from options(), which
 * reports one output device and makes each engine a RecordingEngine. init installs a message
 * interceptor answering every box with Ok so no dialog waits for a user, and cleanup removes it
 * after each test.
 */
#include "app/ShellControls.h"
#include "app/TfMain.h"
#include "app/WindowChrome.h"
#include "common/MessageBoxes.h"
#include "support/RecordingEngine.h"
#include "support/TempFolder.h"
#include "widgets/ArrowButton.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QLabel>
#include <QTest>

class ChromeTest : public QObject {
    Q_OBJECT

    static StartupOptions options(const TempFolder& dir) {
        StartupOptions o;
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 1; };
        o.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
        return o;
    }

private Q_SLOTS:
    void init() {
        setMessageInterceptor([](MessageKind, const QString&, MessageButtons) { return MessageButton::Ok; });
    }
    void cleanup() { setMessageInterceptor(nullptr); }

    void centringUsesIntegerHalves() {
        // Centring takes integer halves of the spare space: (1024 - 630) / 2 = 197 and (768 - 518)
        // / 2 = 125; with odd sizes (767 - 330) / 2 = 218.5 drops to 218.
        QCOMPARE(WindowChrome::centredTopLeft(QSize(1024, 768), QSize(630, 518)), QPoint(197, 125));
        QCOMPARE(WindowChrome::centredTopLeft(QSize(1023, 767), QSize(631, 330)), QPoint(196, 218));
    }

    void balloonText() {
        // With no titles and no CD the text is empty; each present player adds a line beginning
        // with CRLF, an empty player is left out, and the CD line with its track appears only when
        // the flag is true.
        QCOMPARE(::balloonText({}, {}, false, {}), QString());
        QCOMPARE(::balloonText(QStringLiteral("A"), QStringLiteral("B"), false, {}),
                 QStringLiteral("\r\nPlayer 1: A\r\nPlayer 2: B"));
        QCOMPARE(::balloonText({}, QStringLiteral("B"), true, QStringLiteral("07")),
                 QStringLiteral("\r\nPlayer 2: B\r\nCD Player: Pista 07"));
    }

    void pageButtonHints() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\n");
        TfMain main(options(dir));
        const struct {
            const char* button;
            const char* hint;
        } cases[] = {{"sbCD", "Muestra el reprodcutor/extractor de CDs"}, {"sbEQ", "Ecualizador"}};
        for (const auto& c : cases) {
            auto* b = main.findChild<QWidget*>(QString::fromLatin1(c.button));
            QVERIFY2(b != nullptr, c.button);
            QCOMPARE(b->toolTip(), QString::fromUtf8(c.hint));
        }
    }

    void dragShowsOnlyTheFrameUnlessFullDrag() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\n");
        TfMain main(options(dir));
        main.show();
        // A press on the window background starts a drag; unless FullDrag is set, the window is
        // masked down to dragFrame, which keeps an edge point such as (2, 200) and drops an inner
        // one such as (100, 200).
        const QPoint background(320, 36);
        QTest::mousePress(&main, Qt::LeftButton, {}, background);
        QVERIFY(main.dragging());
        QCOMPARE(main.mask(), WindowChrome::dragFrame(main.size()));
        QVERIFY(main.mask().contains(QPoint(2, 200)));
        QVERIFY(!main.mask().contains(QPoint(100, 200)));
        QTest::mouseRelease(&main, Qt::LeftButton, {}, background);
        QVERIFY(!main.dragging());
        QVERIFY(main.mask().isEmpty()); // the whole window again

        main.settings().FullDrag = true;
        QTest::mousePress(&main, Qt::LeftButton, {}, background);
        // With FullDrag the window stays whole while dragged, so the mask stays empty.
        QVERIFY(main.mask().isEmpty());
        QTest::mouseRelease(&main, Qt::LeftButton, {}, background);
        main.close();
    }

    void rightClickResetsTheColour() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nColor=clRed\r\n");
        TfMain main(options(dir));
        main.show();
        // Color=clRed loads as 0x0000FF, and a right-click on the background puts back kWindow's
        // stored value 0x00302010.
        QCOMPARE(main.backgroundColor(), 0x0000FFu);
        QTest::mouseClick(&main, Qt::RightButton, {}, QPoint(320, 36));
        QCOMPARE(main.backgroundColor(), 0x00302010u);
        QTest::keyClick(&main, Qt::Key_F1);
        QVERIFY(main.backgroundColor() < 0x2FFFFFFu);
        main.close();
    }

    void panelToggleHeights() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nVerPaneles=no\r\n");
        TfMain main(options(dir));
        main.show();
        ShellControls& shell = *main.shell();
        // With panels hidden the window is 330 pixels high and the arrow points down; the arrow
        // and the menu action each toggle between 330 and 518, and closing writes the last state
        // back to the ini.
        QCOMPARE(main.height(), 330);
        QVERIFY(!shell.miPanels()->isChecked());
        QCOMPARE(shell.arrow()->direction(), ArrowButton::Down);
        shell.arrow()->click();
        QCOMPARE(main.height(), 518);
        QCOMPARE(shell.arrow()->direction(), ArrowButton::Up);
        shell.miPanels()->trigger();
        QCOMPARE(main.height(), 330);
        main.close();
        QVERIFY(dir.read("sonaro.ini").contains("VerPaneles=no\r\n"));
    }

    void trayClickShowsTheBalloonOrRestores() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nBallonHint=si\r\n");
        TfMain main(options(dir));
        main.show();
        ShellControls& shell = *main.shell();
        shell.IconoClick();
        QCOMPARE(shell.lastBalloon(), QString()); // both decks empty
        main.deck(1).lTitulo->setText(QStringLiteral("Uno"));
        main.deck(2).lTitulo->setText(QStringLiteral("Dos"));
        shell.IconoClick();
        QCOMPARE(shell.lastBalloon(), QStringLiteral("\r\nPlayer 1: Uno\r\nPlayer 2: Dos"));
        QCOMPARE(shell.tray()->toolTip(), QStringLiteral("Hola"));
        shell.popupMenu(QPoint(10, 10), false);
        // The show item is disabled when popupMenu gets false and enabled when it gets true; the
        // menu is hidden after each call so the next popup starts closed.
        QVERIFY(!shell.miShow()->isEnabled());
        shell.mainMenu()->hide();
        shell.popupMenu(QPoint(10, 10), true);
        QVERIFY(shell.miShow()->isEnabled());
        shell.mainMenu()->hide();
        main.close();
    }
};

QTEST_MAIN(ChromeTest)
#include "ChromeTest.moc"
