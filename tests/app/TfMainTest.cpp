/*
 * Tests the main window TfMain: startup with and without an audio output device, the first-run
 * welcome and help page, settings read from and written back to sonaro.ini, windows placed off
 * every screen, the accessible names of controls, the explorer and CD pages, tooltips, Spanish Qt
 * texts, the trovamesh service button, the banner and the window size. Each test builds TfMain
 * from options(), which points the data folder at a TempFolder, gives a RecordingEngine as the
 * audio engine and fixes the output-device count the window sees. Message boxes never block: init
 * installs an interceptor that records each box in boxes_ and answers Ok. URL openings go to
 * opened_, and helpOpens_ decides whether they succeed. Most tests close the window themselves so
 * that settings are written back before the test reads sonaro.ini.
 */
#include "app/ScriptedAccount.h"
#include "app/ShellControls.h"
#include "app/SonaroApplication.h"
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "cd/CdPage.h"
#include "cd/CdPlayer.h"
#include "share/ScriptedService.h"
#include "share/THiloTM.h"
#include "share/TrovameshClient.h"
#include "share/TransferList.h"
#include "share/TrovameshPage.h"
#include "dsp/EqualizerPage.h"
#include "dsp/TfFX.h"
#include "library/ExplorerPage.h"
#include "widgets/SkinButton.h"
#include "common/MessageBoxes.h"
#include "support/RecordingEngine.h"
#include "support/CdImages.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QMap>
#include <QSet>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QStackedWidget>
#include <QTcpServer>
#include <QHelpEvent>
#include <QToolTip>
#include <QTest>
#include <functional>
#include <sys/stat.h>

namespace {

// One intercepted box, its kind and text, in the order shown.
struct Shown {
    MessageKind kind;
    QString text;
};

} // namespace

// Message boxes and opened URLs are recorded in members, so the tests read them after TfMain has
// acted.
class TfMainTest : public QObject {
    Q_OBJECT

    std::vector<Shown> boxes_;
    // The local file path of each URL the window asked to open, in order.
    QStringList opened_;
    // What openUrl answers; false makes the window behave as if no browser could show the page.
    bool helpOpens_ = true;

    // devices is what outputDeviceCount reports; 0 aborts startup unless -noaudiocheck is among
    // args, which are parsed as the command line.
    StartupOptions options(const TempFolder& dir, int devices, QStringList args = {}) {
        StartupOptions o;
        o.commandLine = CommandLine::parse(args);
        o.dataFolder = dir.path();
        o.outputDeviceCount = [devices] { return devices; };
        o.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
        // Records the URL as a local path and answers helpOpens_, read at call time, so a test can
        // change it after the window is built.
        o.openUrl = [this](const QUrl& url) {
            opened_ << url.toLocalFile();
            return helpOpens_;
        };
        return o;
    }

    // What a screen reader reaches of window: the controls without a name, and those sharing a name with
    // another control of their role.
    static QStringList nameFaults(QWidget* window) {
        // The roles counted as controls; groups, labels and plain text are not checked.
        static const QSet<QAccessible::Role> controls = {
            QAccessible::PushButton, QAccessible::CheckBox,     QAccessible::RadioButton, QAccessible::Slider,
            QAccessible::ComboBox,   QAccessible::EditableText, QAccessible::SpinBox,     QAccessible::List,
            QAccessible::Tree,       QAccessible::Table,        QAccessible::ButtonMenu};
        QStringList faults;
        // Keyed by role and name, holding the first control's "objectName className"; a later
        // control with the same key is reported beside it.
        QMap<QPair<int, QString>, QString> seen;
        // A std::function so that the lambda can call itself on each child.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* at) {
            if (at == nullptr)
                return;
            const QAccessible::Role role = at->role();
            QObject* object = at->object();
            // Scroll bars are skipped: they come with scroll areas and carry no name of their own.
            if (controls.contains(role) && object != nullptr && qobject_cast<QScrollBar*>(object) == nullptr) {
                QString name = at->text(QAccessible::Name);
                if (role == QAccessible::ComboBox) {
                    // Here a combo box's name is the entry it shows; what says what it is: its own name or label.
                    name = static_cast<QWidget*>(object)->accessibleName();
                    const auto labels = at->relations(QAccessible::Label);
                    // With no accessible name of its own, a combo box falls back to the name of
                    // the first label related to it.
                    if (name.isEmpty() && !labels.isEmpty())
                        name = labels.first().first->text(QAccessible::Name);
                }
                const QString who = object->objectName() + QLatin1Char(' ') +
                                    QString::fromLatin1(object->metaObject()->className());
                const QPair<int, QString> key(int(role), name);
                // An empty name is reported as nameless and never recorded, so two nameless
                // controls do not also count as a shared name.
                if (name.isEmpty())
                    faults << QStringLiteral("nameless: ") + who;
                else if (seen.contains(key))
                    faults << QStringLiteral("\"%1\" shared: %2, %3").arg(name, seen[key], who);
                else
                    seen.insert(key, who);
            }
            // Rows of lists and the entries of a combo box are content, not controls.
            if (role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table ||
                role == QAccessible::ComboBox)
                return;
            // Depth-first over every child of every interface that is not a list, tree, table or
            // combo box.
            for (int i = 0; i < at->childCount(); ++i)
                walk(at->child(i));
        };
        // Starts from the window's accessibility interface, as a screen reader does.
        walk(QAccessible::queryAccessibleInterface(window));
        return faults;
    }

private Q_SLOTS:
    void initTestCase() {
        // No desktop keyring here, whatever the machine runs.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    }

    // Answers Ok to every box, so a confirmation here counts as accepted.
    void init() {
        boxes_.clear();
        setMessageInterceptor([this](MessageKind kind, const QString& text, MessageButtons) {
            boxes_.push_back({kind, text});
            return MessageButton::Ok;
        });
    }
    void cleanup() { setMessageInterceptor(nullptr); }

    // With no output device, startup aborts with one error box, and closing writes no sonaro.ini.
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

    // The switch is case-sensitive: "-noaudiocheck" skips the check and "-NOAUDIOCHECK" does not.
    void noAudioCheckSwitchSkipsTheCheck() {
        TempFolder dir;
        TfMain skipped(options(dir, 0, {"-noaudiocheck"}));
        QVERIFY(!skipped.startupAborted());
        TfMain capitals(options(dir, 0, {"-NOAUDIOCHECK"}));
        QVERIFY(capitals.startupAborted());
    }

    // A first run shows the welcome once and opens the help page; the flag saved at closing keeps
    // a second run quiet.
    void firstRunWelcomesOnceAndSavesOnClose() {
        TempFolder dir;
        {
            TfMain main(options(dir, 1));
            main.show();
            // The help page opens after show returns, so the test waits for it rather than
            // checking at once.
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
        // Gives a deferred welcome time to appear before the test checks that none did.
        QTest::qWait(50);
        QVERIFY(boxes_.empty());
        again.close();
    }

    // X=-40 becomes 0 while Y=12 stays; with two devices both saved device choices come back as 0,
    // and NumDevices is saved as the two found, not the three read.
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
    }

    // The password stays in sonaro.ini through three restarts, and after each close the file is
    // readable and writable only by its owner (mode 0600).
    void passwordSurvivesRestartsWithoutAKeyring() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nContrasenia=secret\r\n");
        for (int run = 0; run < 3; ++run) {
            TfMain main(options(dir, 1));
            main.show();
            QCOMPARE(main.settings().Contrasenia, QByteArray("secret"));
            main.close();
            QVERIFY(dir.read("sonaro.ini").contains("\r\nContrasenia=secret\r\n"));
            // Reads the file's permission bits, masked to the owner, group and other bits.
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(dir.file("sonaro.ini")).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0600u);
        }
        // -RESET forgets it.
        TfMain reset(options(dir, 1, {"-RESET"}));
        reset.show();
        QVERIFY(reset.settings().Contrasenia.isEmpty());
        reset.close();
        QVERIFY(!dir.read("sonaro.ini").contains("Contrasenia"));
    }

    // An ini without 1stRun still counts as a first run: the welcome shows, and IndPaneles=4
    // reopens the sharing page.
    void firstRunShowsTheWelcomeAndTheReopenedSharingPage() {
        TempFolder dir;
        dir.write("sonaro.ini", "IndPaneles=4\r\n");
        TfMain main(options(dir, 1));
        main.show();
        QTRY_COMPARE(main.lowerPages()->currentIndex(), 4);
        QTRY_COMPARE(boxes_.size(), std::size_t(1));
        QVERIFY(boxes_[0].text.startsWith(QStringLiteral("Bienvenido(a) a Sonaro!")));
        main.close();
    }

    // Coordinates far off the screen bring the main window back onto the primary screen, and a
    // splitter position of 5000 is kept inside the window's width.
    void windowsOffEveryScreenComeBack() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=9000\r\nY=7000\r\nFXX=-5000\r\nFXY=20\r\nSplit1=5000\r\n");
        TfMain main(options(dir, 1));
        main.show();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.intersects(main.frameGeometry()));
        QVERIFY(main.explorerPage()->splitterPosition() < main.width());
        main.close();
    }

    void everyControlHasANameUnderItsDeck() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\n");
        TfMain main(options(dir, 1));
        main.show();
        // Walks the accessibility tree of the real window, as a screen reader does.
        std::function<void(QAccessibleInterface*, const QString&, QList<QAccessibleInterface*>&)> findAll =
            [&](QAccessibleInterface* at, const QString& name, QList<QAccessibleInterface*>& found) {
                // Collects every interface whose name matches exactly, depth-first in child order.
                if (at == nullptr)
                    return;
                if (at->text(QAccessible::Name) == name)
                    found << at;
                for (int i = 0; i < at->childCount(); ++i)
                    findAll(at->child(i), name, found);
            };
        // The first match found by findAll, or null.
        auto find = [&](QAccessibleInterface* at, const QString& name) -> QAccessibleInterface* {
            QList<QAccessibleInterface*> found;
            findAll(at, name, found);
            return found.isEmpty() ? nullptr : found.first();
        };
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&main);
        for (const QString& player : {QStringLiteral("Player 1"), QStringLiteral("Player 2")}) {
            // The deck's panel is the group of that name holding a play button (the volume page has one too).
            QList<QAccessibleInterface*> groups;
            findAll(root, player, groups);
            // Among the groups named after the player, the one holding the play button is the
            // deck; if more than one held it, the last would be kept.
            QAccessibleInterface* deck = nullptr;
            for (QAccessibleInterface* group : groups)
                if (find(group, QStringLiteral("Reproducir (") + player + QLatin1Char(')')) != nullptr)
                    deck = group;
            QVERIFY2(deck != nullptr, qPrintable(player));
            // The two decks' buttons share their hints; each is named after its deck as well.
            const QString suffix = QStringLiteral(" (") + player + QLatin1Char(')');
            // Exactly one group holds that player's mute button: the volume page's panel of the
            // same name.
            QList<QAccessibleInterface*> volume;
            for (QAccessibleInterface* group : groups)
                if (find(group, QStringLiteral("Silencio (mute)") + suffix) != nullptr)
                    volume << group;
            QCOMPARE(volume.size(), 1);
            for (const char* control : {"Reproducir", "Pausa", "Detener", "Piloto", "Repetir", "Siguiente canción"}) {
                // The pilot control is named "Piloto 1" or "Piloto 2" from the player name's last
                // character; the other controls carry the deck suffix.
                const QString wanted = QString::fromUtf8(control) == QStringLiteral("Piloto")
                                           ? QStringLiteral("Piloto ") + player.right(1)
                                           : QString::fromUtf8(control) + suffix;
                QVERIFY2(find(deck, wanted) != nullptr, qPrintable(player + ": " + wanted));
            }
            QVERIFY(find(deck, QStringLiteral("Lista ") + player) != nullptr);
        }
        QVERIFY(find(root, QStringLiteral("Volumen Player 2")) != nullptr); // the first line of its hint
        for (const char* band : {"60 Hz", "1 kHz", "16 kHz"})
            QVERIFY2(find(root, QString::fromLatin1(band)) != nullptr, band);
        for (const char* field : {"Titulo del CD", "Artista"})
            QVERIFY2(find(root, QString::fromLatin1(field)) != nullptr, field);
        // The main window with its CD page, the effects window and the options window, as a screen reader
        // reaches them: no control without a name, no two of one role sharing one.
        main.showLowerPage(3);
        QStringList faults = nameFaults(&main) + nameFaults(main.effectsWindow());
        TfConf* conf = main.showOptions();
        faults += nameFaults(conf);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // This local options shadows the member function for the rest of the test.
        QAccessibleInterface* options = QAccessible::queryAccessibleInterface(conf);
        for (const char* control : {"Rojo", "Verde", "Azul", "Prioridad de Sonaro", "Lapso de mezclado",
                                    "Calidad de grabación", "Prioridad del Player 1", "Prioridad del Player 2",
                                    "Nombre de usuario", "Contraseña", "Host FTP", "Puerto HTTP"})
            QVERIFY2(find(options, QString::fromUtf8(control)) != nullptr, control);
        main.close();
    }

    // When openUrl fails, openHelp throws a std::exception whose text names the help file's
    // absolute path and says there is no browser.
    void helpThatCannotOpenNamesItsPath() {
        TempFolder dir;
        TfMain main(options(dir, 1));
        // Set after construction, so only the openHelp call below meets a failing openUrl.
        helpOpens_ = false;
        try {
            main.openHelp();
            QFAIL("no error");
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            // The page is there but nothing can show it: said so, not reported as missing.
            QVERIFY2(text.startsWith(QStringLiteral("No se pudo mostrar el archivo de ayuda /")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("sonaro.html: no hay un navegador")));
        }
        helpOpens_ = true;
    }

    // The explorer reads its folder only when its page is first shown; the folder is saved with a
    // trailing slash, and a folder that does not exist gives way to the data folder.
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
        // SONARO_CD_IMAGES points the CD list at a written image with two tracks; it is unset at
        // the end so that later tests see no disc.
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("disc"),
                                                                   {{false, 20, 440}, {false, 20, 550}})));
        // The image's drive is taken to be the last entry of GetCDList, and its index is what
        // UnidadCD saves.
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
            // The icon click refreshes the tray balloon: while the disc plays it carries the CD
            // line, and after Stop it is empty.
            main.shell()->IconoClick();
            QCOMPARE(main.shell()->lastBalloon(), QStringLiteral("\r\nCD Player: Pista 01"));
            page->playerButton(CdPlayer::Stop)->click();
            main.shell()->IconoClick();
            QCOMPARE(main.shell()->lastBalloon(), QString());

            page->sbRip->click();
            QVERIFY(page->ripping());
            // What a screen reader says is what the button shows.
            QCOMPARE(QAccessible::queryAccessibleInterface(page->sbRip)->text(QAccessible::Name),
                     QStringLiteral("Alto!"));
            boxes_.clear();
            // A close during a rip is refused with one warning and the window stays shown; after
            // "Alto!" ends the rip, the next close goes through.
            main.close();
            QCOMPARE(boxes_.size(), std::size_t(1));
            QCOMPARE(boxes_[0].kind, MessageKind::Warning);
            QCOMPARE(boxes_[0].text, QStringLiteral("Extracción de CD Audio en progreso."));
            QVERIFY(main.isVisible());
            page->sbRip->click(); // "Alto!"
            // Stopping a rip is not immediate, hence the wait of up to 20 s.
            QTRY_VERIFY_WITH_TIMEOUT(!page->ripping(), 20000);
            main.close();
            QVERIFY(!main.isVisible());
        }
        qunsetenv("SONARO_CD_IMAGES");
        // Read after the block, where the window was destroyed and the settings written, so the
        // saved drive index is checked.
        QVERIFY(dir.read("sonaro.ini").contains("UnidadCD=" + QByteArray::number(unidad) + "\r\n"));
    }

    // An emptied folder picker leaves DirRip empty, not the root folder, and a rip then refuses
    // with a message and writes nothing.
    void emptyRipFolderIsSaidAndNothingIsWritten() {
        TempFolder dir;
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("disc"),
                                                                   {{false, 2, 440}})));
        const int unidad = static_cast<int>(GetCDList().size()) - 1;
        dir.write("sonaro.ini", "1stRun=no\r\nUnidadCD=" + QByteArray::number(unidad) + "\r\n");
        // Every entry under the folder, hidden ones included, recursively, so any stray file
        // written by a rip would show.
        auto listing = [](const QString& folder) {
            QStringList all;
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                all << it.next();
            return all;
        };
        // A listing of / taken before the rip, so an empty DirRip that fell back to the root
        // folder would be caught.
        const QStringList root = QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden);
        {
            TfMain main(options(dir, 0, {"-noaudiocheck"}));
            main.show();
            // The folder picker's edit emptied and "OK": no folder, not the root folder.
            TfConf* conf = main.showOptions();
            // Stands in for the folder dialog: it empties the edit's text and answers as if OK was
            // pressed.
            conf->pickFolder = [](QWidget*, QString& folder) {
                folder.clear();
                return true;
            };
            auto* sbDirRip = conf->findChild<QPushButton*>(QStringLiteral("sbDirRip"));
            sbDirRip->click();
            QCOMPARE(sbDirRip->text(), QString());
            QVERIFY(main.settings().DirRip.isEmpty());
            main.showLowerPage(3);
            CdPage* page = main.cdPage();
            QCOMPARE(page->lvPistas->topLevelItemCount(), 1);
            const QStringList before = listing(dir.path());
            boxes_.clear();
            page->sbRip->click();
            QCOMPARE(boxes_.size(), std::size_t(1));
            QCOMPARE(boxes_[0].text, QStringLiteral("No hay definido un directorio de grabación"));
            QVERIFY(!page->ripping());
            QCOMPARE(listing(dir.path()), before);
            QCOMPARE(QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden), root);
            main.close();
        }
        qunsetenv("SONARO_CD_IMAGES");
    }

    // A deferred click runs only once the event loop runs, and only once.
    void deferredClickRunsOnceTheLoopRuns() {
        TempFolder dir;
        TfMain main(options(dir, 1, {"-noaudiocheck"}));
        int clicks = 0;
        main.postDeferredClick([&] { ++clicks; });
        QCOMPARE(clicks, 0);
        QTRY_COMPARE(clicks, 1);
        // A short wait after the first call shows that no second call follows.
        QTest::qWait(10);
        QCOMPARE(clicks, 1);
    }

    // With Hints=no the window's tooltips stay hidden, and turning Hints on at run time shows them
    // at once.
    void hintsSettingHidesTheWindowsToolTips() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nHints=no\r\n");
        TfMain main(options(dir, 1));
        main.show();
        SkinButton* play = main.deck(1).sbPlay;
        // A tooltip request at point (2,2) inside the play button, with the matching global
        // position.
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

    // installSpanishQtTexts loads Qt's own Spanish texts into the application, so the file dialogs
    // speak Spanish: "Look in:" is translated and "&Open" becomes "&Abrir".
    void qtsOwnDialogsSpeakSpanish() {
        QVERIFY(installSpanishQtTexts(*QCoreApplication::instance()));
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        QVERIFY2(lookIn != QStringLiteral("Look in:"), qPrintable(lookIn));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Abrir"));
    }

    // The service object is created once per run; it listens on PuertoServidor, writes its startup
    // line into the trovameshPage status line, shares that page's transfer list, and stops
    // listening on close.
    void serviceObjectServesIntoTheTrovameshPage() {
        TempFolder dir;
        TfMain main(options(dir, 1));
        main.show();
        // Takes a free loopback port from the system and releases it, so the service can listen
        // there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        main.settings().PuertoServidor = probe.serverPort();
        probe.close();
        THiloTM* service = main.service();
        QCOMPARE(main.service(), service); // one for the whole run
        // Restricts the service to loopback before StartServer, whose answer is the port it
        // listens on.
        service->server().setListenAddress(QHostAddress::LocalHost);
        QCOMPARE(int(service->StartServer()), main.settings().PuertoServidor);
        QCOMPARE(main.trovameshPage()->statusLine()->text(), QStringLiteral("Iniciando servidor local..."));
        // The first upload added to an empty transfer list is answered with 0.
        QCOMPARE(main.trovameshPage()->transfers()->addUpload("a.mp3", 2048, "Ana"), 0);
        main.close();
        QVERIFY(!service->server().isListening());
    }

    // With no password the button opens the sharing page and shows one error naming the password,
    // and no client is created, so searching stays off.
    void serviceButtonWithoutSettingsShowsWhatIsMissing() {
        TempFolder dir;
        TfMain main(options(dir, 1));
        main.show();
        main.settings().NombreUsuario.clear();
        main.settings().Contrasenia.clear();
        main.settings().DirDescargas = "/tmp/";
        main.sbTMusicClick();
        QCOMPARE(main.lowerPages()->currentIndex(), 4);
        QCOMPARE(boxes_.size(), size_t(1));
        QCOMPARE(boxes_[0].kind, MessageKind::Error);
        QCOMPARE(boxes_[0].text, QStringLiteral("No has definido una contraseña para Trovamesh."));
        QVERIFY(main.serviceClient() == nullptr);
        QVERIFY(!main.trovameshPage()->searchButton()->isEnabled());
    }

    // The button logs in against the scripted service, turns the search on, starts the timer and
    // loads the banner; closing logs out.
    void serviceButtonGoesOnlineAndClosingLogsOut() {
        ScriptedService web;
        answerLoginAndLogout(web);
        TempFolder dir;
        TfMain main(options(dir, 1));
        main.show();
        pointAccountAt(main, web, "pepe", "/tmp/");
        main.sbTMusicClick();
        // Any box shown during login may only be the first run's welcome.
        for (const Shown& box : boxes_) // the first run's welcome may show meanwhile
            QVERIFY2(box.kind == MessageKind::Information && box.text.startsWith(QStringLiteral("Bienvenido")),
                     qPrintable(box.text));
        QVERIFY(main.serviceClient()->loggedIn());
        QVERIFY(main.trovameshPage()->searchButton()->isEnabled());
        QVERIFY(main.service()->timer().isActive());
        QVERIFY(main.trovameshPage()->bannerMovie() != nullptr);
        auto* button = main.findChild<QAbstractButton*>(QStringLiteral("sbTMusic"));
        QCOMPARE(button->text(), QStringLiteral("Trovamesh"));
        QVERIFY(button->isEnabled());
        main.sbTMusicClick(); // online: only the page
        // The second press while online sends no second login.
        QCOMPARE(web.paths().count("/bintrova/login.php"), qsizetype(1));
        main.close();
        QCOMPARE(web.paths().last(), QByteArray("/bintrova/logout.php"));
        QVERIFY(!main.serviceClient()->loggedIn());
    }

    // A click on the banner opens its link without starting a window drag, and a drag that ends
    // over the banner still ends.
    void bannerClickOpensTheLinkAndLeavesTheWindowWhole() {
        // A banner of one pixel: the label is as large as its picture.
        static const unsigned char kGif[] = {
            0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
            0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
            0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
        ScriptedService web;
        // The scripted login answers with the bytes above as the banner image.
        answerLoginAndLogout(web, QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif));
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\n");
        QList<QUrl> links;
        StartupOptions o = options(dir, 1);
        o.openUrl = [&links](const QUrl& url) {
            links << url;
            return true;
        };
        TfMain main(o);
        main.show();
        pointAccountAt(main, web, "pepe", "/tmp/");
        main.sbTMusicClick();
        QVERIFY(main.serviceClient()->loggedIn());
        QLabel* banner = main.trovameshPage()->banner();
        QVERIFY(banner->isVisible());
        // The label has its size only once the picture is loaded, so the test waits for it.
        QTRY_VERIFY(!banner->rect().isEmpty());

        // FullDrag off: a press that reached the window would cut it down to its frame.
        QVERIFY(!main.settings().FullDrag);
        const QPoint middle = banner->rect().center();
        // A press on the banner does not reach the window: there is no drag and no mask.
        QTest::mousePress(banner, Qt::LeftButton, {}, middle);
        QVERIFY(main.mask().isEmpty());
        QTest::mouseRelease(banner, Qt::LeftButton, {}, middle);
        QVERIFY(!main.dragging());
        QVERIFY(main.mask().isEmpty());
        QCOMPARE(links, QList<QUrl>{QUrl(QStringLiteral("http://comunidad.example.org/"))});

        // A drag begun on the background and ended over a child that keeps its release still ends.
        QTest::mousePress(&main, Qt::LeftButton, {}, QPoint(320, 36));
        QVERIFY(!main.mask().isEmpty());
        // The release goes to the banner, which keeps it, and the drag still ends and the mask is
        // cleared.
        QTest::mouseRelease(banner, Qt::LeftButton, {}, middle);
        QVERIFY(!main.dragging());
        QVERIFY(main.mask().isEmpty());
        QCOMPARE(links.size(), qsizetype(1)); // a press elsewhere is no click on the banner
    }

    // The window has no system frame, is 630×518, and each lower page fills the whole panel area.
    void windowIsBorderlessAndSized() {
        TempFolder dir;
        TfMain main(options(dir, 1));
        main.show();
        // The lower pages' contents fill the panel area.
        QCOMPARE(main.explorerPage()->size(), main.lowerPages()->size());
        main.showLowerPage(2);
        QCOMPARE(main.equalizerPage()->size(), main.lowerPages()->size());
        main.showLowerPage(4);
        QCOMPARE(main.trovameshPage()->size(), main.lowerPages()->size());
        QVERIFY(main.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(main.size(), QSize(630, 518));
    }
};

// Runs initTestCase once, then init, each slot and cleanup in declaration order.
QTEST_MAIN(TfMainTest)
#include "TfMainTest.moc"
