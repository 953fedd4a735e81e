/*
 * Exercises the options window (TfConf) opened from a real TfMain, which starts from a temporary
 * data folder whose sonaro.ini each test writes first. A test starts the main window with
 * started() and opens the options window with showOptions, sometimes on a given page. It finds
 * controls by object name through child(), drives them as a user would, and checks the labels, the
 * live settings and the ini written when the window or the program closes. The interceptor
 * installed in init records every message box in boxes_ and answers with answer_, so tests can
 * script Yes or No and check the texts. Hooks on TfConf (proxySource, pickFolder, changePriority)
 * replace the system queries, and TfBrowse, the folder picker, is also tested on its own.
 */
#include "app/ShellControls.h"
#include "app/TfBrowse.h"
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "decks/TDJPlayer.h"
#include "support/RecordingEngine.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"
#include "widgets/DJSlider.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <sys/resource.h>

namespace {

// One intercepted message box, kept in boxes_ in the order the boxes appeared.
struct Shown {
    MessageKind kind;
    QString text;
};

} // namespace

class OptionsWindowTest : public QObject {
    Q_OBJECT

    std::vector<Shown> boxes_;
    // The button every intercepted box returns; init resets it to Yes before each test, so a test
    // that answers No does not affect the next one.
    MessageButton answer_ = MessageButton::Yes;

    // Startup options shared by the tests: the data folder is the temporary folder, and there are
    // three output devices with fixed names, the second longer than 32 characters. A
    // RecordingEngine is used so deck calls can be inspected afterwards, and openUrl only reports
    // success.
    StartupOptions options(const TempFolder& dir) {
        StartupOptions o;
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 3; };
        o.outputDeviceNames = [] {
            return QStringList{QStringLiteral("Default"), QStringLiteral("Built-in Audio Analog Stereo Output Device"),
                               QStringLiteral("USB Headset")};
        };
        o.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
        o.openUrl = [](const QUrl&) { return true; };
        return o;
    }

    // A main window started from a sonaro.ini holding the given keys (after the first run).
    std::unique_ptr<TfMain> started(const TempFolder& dir, const QByteArray& keys = {}) {
        // Extra keys are appended after lines ending in CRLF, so every key a test passes must end
        // in \r\n itself. NumDevices=3 agrees with outputDeviceCount.
        dir.write("sonaro.ini", "1stRun=no\r\nNumDevices=3\r\n" + keys);
        auto main = std::make_unique<TfMain>(options(dir));
        main->show();
        return main;
    }

    // qFatal stops the whole run when a name matches no child, so a renamed control fails at once
    // instead of giving a null pointer to the check.
    template <class T> static T* child(TfConf* conf, const char* name) {
        T* found = conf->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            qFatal("no control %s", name);
        return found;
    }
    static QString text(TfConf* conf, const char* label) { return child<QLabel>(conf, label)->text(); }

private Q_SLOTS:
    // The session bus address points at a socket path that does not exist, so nothing the window
    // tries over D-Bus can reach a running desktop session.
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }

    // Runs before every test: it clears the recorded boxes and installs the interceptor that
    // records each box and returns answer_.
    void init() {
        boxes_.clear();
        answer_ = MessageButton::Yes;
        setMessageInterceptor([this](MessageKind kind, const QString& text, MessageButtons) {
            boxes_.push_back({kind, text});
            return answer_;
        });
    }
    void cleanup() { setMessageInterceptor(nullptr); }

    void opensWithTheColourAndTheInitialLabels() {
        TempFolder dir;
        // Color=$000080FF: the sliders below show the low byte as red (0xFF = 255), the next byte
        // as green (0x80 = 128) and the third as blue (0x00 = 0).
        auto main = started(dir, "Color=$000080FF\r\n");
        TfConf* conf = main->showOptions();
        QCOMPARE(conf->windowTitle(), QStringLiteral("Configuración"));
        QVERIFY(conf->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!conf->isModal());
        QCOMPARE(child<DJSlider>(conf, "sR")->value(), 255);
        QCOMPARE(child<DJSlider>(conf, "sG")->value(), 128);
        QCOMPARE(child<DJSlider>(conf, "sB")->value(), 0);
        QCOMPARE(text(conf, "lR"), QStringLiteral("Rojo:255"));
        QCOMPARE(text(conf, "lG"), QStringLiteral("Verde:128"));
        QCOMPARE(text(conf, "lB"), QStringLiteral("Azul:0"));
        // Stored values equal to the window's own keep the initial texts.
        QCOMPARE(text(conf, "lClase"), QStringLiteral("Prioridad de Sonaro: Normal"));
        QCOMPARE(text(conf, "lLapso"), QStringLiteral("Lapso de mezclado: 20 segundos"));
        QCOMPARE(text(conf, "lCalidad"), QStringLiteral("128 Kbps"));
        QCOMPARE(text(conf, "lPri1"), QStringLiteral("Prioridad del Player 1: Máxima"));
        // The quality slider's ends: whole texts that wrap where the column ends.
        for (const auto& [label, wanted] : {std::pair{"lMenosCalidad", "Menos Calidad Archivo más pequeño"},
                                            std::pair{"lMasCalidad", "Más Calidad Archivo más grande"}}) {
            QCOMPARE(text(conf, label), QString::fromUtf8(wanted));
            QVERIFY(child<QLabel>(conf, label)->wordWrap());
        }
        // A colour slider gives the main window its colour at once.
        child<DJSlider>(conf, "sB")->setValue(16);
        // Blue at 16 replaces only the third byte: 0x000080FF becomes 0x001080FF, with no closing
        // or applying step in between.
        QCOMPARE(main->backgroundColor(), quint32(0x001080FF));
        QCOMPARE(text(conf, "lB"), QStringLiteral("Azul:16"));
        main->close();
    }

    void storedValuesRewriteTheOpeningLabels() {
        TempFolder dir;
        // LapsoMix=1 checks the singular "segundo"; CalidadRip=13 is the top quality step,
        // 320Kbps; Formato1=4 selects "Nombre de archivo".
        auto main = started(dir, "LapsoMix=1\r\nCalidadRip=13\r\nPrioridad2=1\r\nFormato1=4\r\n");
        TfConf* conf = main->showOptions();
        QCOMPARE(text(conf, "lLapso"), QStringLiteral("Lapso de mezclado: 1 segundo"));
        QCOMPARE(text(conf, "lCalidad"), QStringLiteral("320Kbps"));
        QCOMPARE(text(conf, "lPri2"), QStringLiteral("Prioridad del Player 2: Baja"));
        QCOMPARE(child<QComboBox>(conf, "cbFormato1")->currentText(), QStringLiteral("Nombre de archivo"));
        main->close();
    }

    // The rip's format, read offset and verification: shown as stored, changed as a user does, written back.
    void exactRipControls() {
        TempFolder dir;
        auto main = started(dir, "FormatoRip=flac\r\nDesplazamientoLectura=48\r\nRipSeguro=si\r\n");
        // Opens on the second page. The QPointer becomes null once the closed window deletes
        // itself, which QTRY_VERIFY waits for before the ini is read.
        TfConf* conf = main->showOptions(1);
        QPointer<TfConf> guard(conf);
        auto* format = child<QComboBox>(conf, "cbFormatoRip");
        auto* offset = child<QSpinBox>(conf, "eDesplazamiento");
        auto* verify = child<QCheckBox>(conf, "cbRipSeguro");
        QCOMPARE(format->currentData().toByteArray(), QByteArray("flac"));
        QCOMPARE(format->accessibleName(), QStringLiteral("Formato"));
        QCOMPARE(offset->value(), 48);
        QCOMPARE(offset->minimum(), -3000);
        QCOMPARE(offset->maximum(), 3000);
        QCOMPARE(verify->text(), QStringLiteral("Extracción verificada (dos lecturas)"));
        QVERIFY(verify->isChecked());

        format->setCurrentIndex(0);
        // setCurrentIndex emits no activated signal, and the window reacts to activated, so the
        // test emits it as a user's pick would.
        Q_EMIT format->activated(0);
        offset->setFocus();
        // Ctrl+A selects the spin box's text, so the typed "-6" replaces 48 instead of being added
        // to it.
        QTest::keyClick(offset, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(offset, QStringLiteral("-6"));
        verify->click();
        QCOMPARE(main->settings().FormatoRip, QByteArray("mp3"));
        QCOMPARE(main->settings().DesplazamientoLectura, -6);
        QVERIFY(!main->settings().RipSeguro);
        child<QPushButton>(conf, "bCerrar")->click();
        QTRY_VERIFY(guard.isNull());
        const QByteArray ini = dir.read("sonaro.ini");
        // ReintentosRip was never in the stored ini, yet closing writes it too, with the value 3.
        for (const char* line : {"FormatoRip=mp3\r\n", "DesplazamientoLectura=-6\r\n", "RipSeguro=no\r\n", "ReintentosRip=3\r\n"})
            QVERIFY2(ini.contains(line), line);
        main->close();
    }

    void slidersWriteTheirLabelsAndSettings() {
        TempFolder dir;
        auto main = started(dir);
        TfConf* conf = main->showOptions();
        // Each case sets a slider and expects both its label text and a setting equal to the
        // slider value. For the player priority sliders the setting is the deck engine's own
        // priority, so those sliders reach the decks at once.
        struct {
            const char* slider;
            int value;
            const char* label;
            QString text;
            std::function<int()> setting;
        } const cases[] = {
            {"sLapso", 1, "lLapso", QStringLiteral("Lapso de mezclado: 1 segundo"), [&] { return main->settings().LapsoMix; }},
            {"sLapso", 2, "lLapso", QStringLiteral("Lapso de mezclado: 2 segundos"), [&] { return main->settings().LapsoMix; }},
            {"sCalidad", 13, "lCalidad", QStringLiteral("320Kbps"), [&] { return main->settings().CalidadRip; }},
            {"sCalidad", 0, "lCalidad", QStringLiteral("32Kbps"), [&] { return main->settings().CalidadRip; }},
            {"sPri1", 0, "lPri1", QStringLiteral("Prioridad del Player 1: Mínima"), [&] { return main->deck(1).xp->priority(); }},
            {"sPri2", 3, "lPri2", QStringLiteral("Prioridad del Player 2: Alta"), [&] { return main->deck(2).xp->priority(); }},
        };
        // Each slider is set twice in a row: sLapso goes from 1 to 2 so its label switches from
        // singular to plural, and sCalidad covers both ends, 13 (320Kbps) and 0 (32Kbps).
        for (const auto& c : cases) {
            child<DJSlider>(conf, c.slider)->setValue(c.value);
            QCOMPARE(text(conf, c.label), c.text);
            QCOMPARE(c.setting(), c.value);
        }
        main->close();
    }

    void optionsEntryAndF10OnlyBringTheWindowForward() {
        TempFolder dir;
        auto main = started(dir);
        QAction* entry = nullptr;
        for (QAction* a : main->shell()->mainMenu()->actions())
            if (a->text() == QStringLiteral("Opciones..."))
                entry = a;
        QVERIFY(entry != nullptr);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        TfConf* first = main->optionsWindow();
        QVERIFY(first != nullptr);
        QVERIFY(first->isVisible());
        // After row 2 is chosen, the menu entry and F10 must both leave that same window in place:
        // still the one TfConf child and still on page 2.
        child<QListWidget>(first, "lbOps")->setCurrentRow(2);
        entry->trigger();
        QTest::keyClick(main.get(), Qt::Key_F10);
        QCOMPARE(main->optionsWindow(), first);
        QCOMPARE(main->findChildren<TfConf*>().size(), qsizetype(1));
        QCOMPARE(first->currentPage(), 2);
        // The sharing page's hook opens it on its fourth page.
        QCOMPARE(main->showOptions(3), first);
        QCOMPARE(first->currentPage(), 3);
        // Closing clears optionsWindow, so the next trigger builds a new window instead of raising
        // the old one.
        first->close();
        QVERIFY(main->optionsWindow() == nullptr);
        entry->trigger();
        QVERIFY(main->optionsWindow() != nullptr);
        QVERIFY(main->optionsWindow() != first);
        main->close();
    }

    void proxyImportFillsTheEdits() {
        // With Yes, "http=host:port;ftp=host:port" fills both pairs of edits, and a missing ftp
        // entry gives an empty host and port 21. Empty entries bring a warning and leave the edits
        // as stored (oldftp, 21, empty, 80); answering No leaves them the same way, with no
        // warning.
        struct {
            const char* entries;
            MessageButton answer;
            const char *hostFtp, *portFtp, *hostHttp, *portHttp;
            const char* warning;
        } const cases[] = {
            {"http=proxy:8080;ftp=proxy:2121", MessageButton::Yes, "proxy", "2121", "proxy", "8080", nullptr},
            {"http=proxy:8080", MessageButton::Yes, "", "21", "proxy", "8080", nullptr},
            {"", MessageButton::Yes, "oldftp", "21", "", "80",
             "Internet Explorer no está utilizando un servidor proxy."},
            {"http=proxy:8080", MessageButton::No, "oldftp", "21", "", "80", nullptr},
        };
        for (const auto& c : cases) {
            TempFolder dir;
            // Each case gets its own folder and main window so it starts from the same stored
            // proxy keys, with HostProxyFTP=oldftp and the proxy in use.
            auto main = started(dir, "UsarProxy=si\r\nHostProxyFTP=oldftp\r\n");
            TfConf* conf = main->showOptions(3);
            QVERIFY(child<QGroupBox>(conf, "gbProxy")->isVisible());
            // proxySource supplies the proxy entries that the import button parses.
            conf->proxySource = [&c] { return QString::fromLatin1(c.entries); };
            boxes_.clear();
            answer_ = c.answer;
            child<QPushButton>(conf, "Button1")->click();
            // The first box is the confirmation question whatever the outcome; only the
            // empty-entries case adds a second box, the warning.
            QCOMPARE(boxes_.front().text, QStringLiteral("¿Deseas utilizar la configuracion de Microsoft Internet Exploer?"));
            if (c.warning != nullptr) {
                QCOMPARE(boxes_.size(), std::size_t(2));
                QCOMPARE(boxes_[1].kind, MessageKind::Warning);
                QCOMPARE(boxes_[1].text, QString::fromUtf8(c.warning));
            } else {
                QCOMPARE(boxes_.size(), std::size_t(1));
            }
            QCOMPARE(child<QLineEdit>(conf, "eHostFTP")->text(), QString::fromLatin1(c.hostFtp));
            QCOMPARE(child<QLineEdit>(conf, "ePuertoFTP")->text(), QString::fromLatin1(c.portFtp));
            QCOMPARE(child<QLineEdit>(conf, "eHostHTTP")->text(), QString::fromLatin1(c.hostHttp));
            QCOMPARE(child<QLineEdit>(conf, "ePuertoHTTP")->text(), QString::fromLatin1(c.portHttp));
            main->close();
        }
    }

    void chosenFoldersEndWithASlash() {
        TempFolder dir;
        auto main = started(dir);
        TfConf* conf = main->showOptions();
        QString offered;
        // pickFolder receives the current folder by reference and returns whether one was chosen.
        // The test records the folder it was offered and returns a path without a trailing slash,
        // to show that the window appends one.
        conf->pickFolder = [&](QWidget*, QString& folder) {
            offered = folder;
            folder = dir.path() + QStringLiteral("chosen");
            return true;
        };
        child<QPushButton>(conf, "sbDirRip")->click();
        // The default rip folder offered is the data folder plus "cdaudio/".
        QCOMPARE(offered, dir.path() + QStringLiteral("cdaudio/"));
        QCOMPARE(child<QPushButton>(conf, "sbDirRip")->text(), dir.path() + QStringLiteral("chosen/"));
        QCOMPARE(main->settings().DirRip, QFile::encodeName(dir.path() + QStringLiteral("chosen/")));
        child<QPushButton>(conf, "sbDirDown")->click();
        QCOMPARE(child<QPushButton>(conf, "sbDirDown")->text(), dir.path() + QStringLiteral("chosen/"));
        QCOMPARE(main->settings().DirDescargas, QFile::encodeName(dir.path() + QStringLiteral("chosen/")));
        // Cancelled: nothing changes.
        conf->pickFolder = [](QWidget*, QString& folder) {
            folder = QStringLiteral("/elsewhere");
            return false;
        };
        child<QPushButton>(conf, "sbDirRip")->click();
        QCOMPARE(main->settings().DirRip, QFile::encodeName(dir.path() + QStringLiteral("chosen/")));
        main->close();
    }

    void outputDeviceReachesThePlayingDeckAtOnce() {
        TempFolder dir;
        auto main = started(dir);
        TfConf* conf = main->showOptions(2);
        auto* cb = child<QComboBox>(conf, "cbOut1");
        QCOMPARE(cb->count(), 3);
        QCOMPARE(cb->itemText(1), QStringLiteral("Built-in Audio Analog Stereo Out")); // 32 characters
        QCOMPARE(cb->itemText(1).size(), 32);
        QCOMPARE(cb->currentIndex(), 0);
        // This cast is valid only because makeEngine builds RecordingEngine objects; clear()
        // empties the recorded calls so only those made by the device change remain.
        auto& engine = static_cast<RecordingEngine&>(*main->deck(1).xp);
        engine.clear();
        cb->setCurrentIndex(2);
        Q_EMIT cb->activated(2);
        QCOMPARE(engine.callsStartingWith(QStringLiteral("49 ")), QStringList{QStringLiteral("49 /dev/dsound/3")});
        QVERIFY(engine.callsStartingWith(QStringLiteral("6")).isEmpty()); // nothing stops the deck
        // Deck 1's device setting holds the combo index 2, and deck 2's stays at 0.
        QCOMPARE(main->settings().Device[0], 2);
        QCOMPARE(main->settings().Device[1], 0);
        main->close();
    }

    void refusedRaiseIsKeptForTheNextStart() {
        TempFolder dir;
        // Prioridad=0 puts the process class slider at its lowest position.
        auto main = started(dir, "Prioridad=0\r\n");
        TfConf* conf = main->showOptions();
        auto* sClase = child<DJSlider>(conf, "sClase");
        QCOMPARE(sClase->value(), 0);
        // "Minima" gave the process niceness 19, which an ordinary user may never lower again.
        conf->changePriority = [](int index, QString& name) {
            name = index == 2 ? QStringLiteral("Alta") : QStringLiteral("?");
            return false;
        };
        boxes_.clear();
        sClase->setValue(2);
        // A refused change brings exactly one information box, yet the setting still becomes 2, so
        // it is written for the next start.
        QCOMPARE(boxes_.size(), std::size_t(1));
        QCOMPARE(boxes_[0].kind, MessageKind::Information);
        QCOMPARE(boxes_[0].text, QStringLiteral("La prioridad elegida se aplicará al reiniciar Sonaro."));
        QCOMPARE(text(conf, "lClase"), QStringLiteral("Prioridad de Sonaro: Alta"));
        QCOMPARE(main->settings().Prioridad, 2);
        // Closing the options window by itself writes the ini, without closing the main window.
        conf->close();
        QVERIFY(dir.read("sonaro.ini").contains("\r\nPrioridad=2\r\n"));
        setpriority(PRIO_PROCESS, 0, 0); // root may: the tests that follow run at the usual level
        main->close();
    }

    void closingWritesEveryChange() {
        TempFolder dir;
        // MostrarComboTCP=si is what makes the TCP interface group visible, as checked below.
        auto main = started(dir, "MostrarComboTCP=si\r\n");
        TfConf* conf = main->showOptions();
        QPointer<TfConf> guard(conf);
        child<QCheckBox>(conf, "cbHints")->click();
        child<QCheckBox>(conf, "cbAutoSave")->click();
        child<DJSlider>(conf, "sLapso")->setValue(7);
        // Red at 1 over the colour otherwise in use gives the Color=$00302001 written on close.
        child<DJSlider>(conf, "sR")->setValue(1);
        child<DJSlider>(conf, "sCalidad")->setValue(13);
        child<QComboBox>(conf, "cbFormato2")->setCurrentIndex(5);
        Q_EMIT child<QComboBox>(conf, "cbFormato2")->activated(5);
        child<QCheckBox>(conf, "cbProxy")->click();
        child<QCheckBox>(conf, "cbAvisame")->click();
        QTest::keyClicks(child<QLineEdit>(conf, "eUsuario"), QStringLiteral("dj"));
        QTest::keyClicks(child<QLineEdit>(conf, "ePass"), QStringLiteral("clave"));
        QTest::keyClicks(child<QLineEdit>(conf, "eHostHTTP"), QStringLiteral("web"));
        child<QLineEdit>(conf, "ePuertoServidor")->setText(QStringLiteral("2121"));
        QVERIFY(!child<QGroupBox>(conf, "gbTCP")->isHidden());
        auto* tcp = child<QComboBox>(conf, "cbTCP");
        QVERIFY(tcp->count() > 0);
        tcp->setCurrentIndex(tcp->count() - 1);
        const QString address = tcp->currentText();
        QString extra = QStringLiteral("old");
        // addTrovameshEdit adds a line edit fed by the getter at once (it shows "old"); on close
        // the setter receives the edit's current text.
        conf->addTrovameshEdit(QStringLiteral("eExtra"), QStringLiteral("Extra:"), [&] { return extra; },
                               [&](const QString& v) { extra = v; });
        QCOMPARE(child<QLineEdit>(conf, "eExtra")->text(), QStringLiteral("old"));
        child<QLineEdit>(conf, "eExtra")->setText(QStringLiteral("new"));

        child<QPushButton>(conf, "bCerrar")->click();
        QTRY_VERIFY(guard.isNull());
        QVERIFY(main->optionsWindow() == nullptr);
        QCOMPARE(extra, QStringLiteral("new"));
        const QByteArray ini = dir.read("sonaro.ini");
        // Several keys differ from their controls' names: cbAutoSave writes IntelliConfig,
        // cbAvisame writes AvisameTermino, eUsuario writes NombreUsuario and cbProxy writes
        // UsarProxy.
        for (const char* line : {"Hints=no\r\n", "IntelliConfig=si\r\n", "LapsoMix=7\r\n", "Color=$00302001\r\n",
                                 "CalidadRip=13\r\n", "Formato2=5\r\n", "UsarProxy=si\r\n", "AvisameTermino=no\r\n",
                                 "NombreUsuario=dj\r\n", "HostProxyHTTP=web\r\n", "PuertoServidor=2121\r\n"})
            QVERIFY2(ini.contains(line), line);
        QVERIFY(ini.contains("InterfazTCP=" + address.toLatin1() + "\r\n"));
        // The password is checked through the live settings, not by searching the ini text.
        QCOMPARE(main->settings().Contrasenia, QByteArray("clave"));
        main->close();
    }

    void levellingIsSetOnThePlayersPage() {
        TempFolder dir;
        auto main = started(dir, "NivelObjetivo=-40\r\n"); // out of range: the default
        TfConf* conf = main->showOptions();
        QPointer<TfConf> guard(conf);
        auto* box = child<QCheckBox>(conf, "cbNormalizar");
        auto* level = child<DJSlider>(conf, "sNivel");
        QCOMPARE(box->text(), QStringLiteral("Igualar volumen de las canciones"));
        QVERIFY(!box->isChecked());
        // An out-of-range stored level gives -18, and the level slider stays disabled while the
        // box is unchecked.
        QCOMPARE(level->value(), -18);
        QVERIFY(!level->isEnabled());
        QCOMPARE(text(conf, "lNivel"), QStringLiteral("Nivel objetivo: -18 LUFS"));
        box->click();
        QVERIFY(level->isEnabled());
        QVERIFY(main->settings().Normalizar);
        level->setValue(-14);
        QCOMPARE(text(conf, "lNivel"), QStringLiteral("Nivel objetivo: -14 LUFS"));
        QCOMPARE(main->settings().NivelObjetivo, -14);
        child<QPushButton>(conf, "bCerrar")->click();
        QTRY_VERIFY(guard.isNull());
        const QByteArray ini = dir.read("sonaro.ini");
        QVERIFY(ini.contains("Normalizar=si\r\n"));
        QVERIFY(ini.contains("NivelObjetivo=-14\r\n"));
        main->close();
    }

    void programEndClosesTheOpenWindowTheSameWay() {
        TempFolder dir;
        auto main = started(dir);
        TfConf* conf = main->showOptions(3);
        QTest::keyClicks(child<QLineEdit>(conf, "eUsuario"), QStringLiteral("dj"));
        // Closing the main window while the options window is open writes its changes just as
        // bCerrar does.
        main->close();
        QVERIFY(dir.read("sonaro.ini").contains("NombreUsuario=dj\r\n"));
    }

    void newUserLinkAsksForTheWindow() {
        TempFolder dir;
        auto main = started(dir);
        TfConf* conf = main->showOptions(3);
        QSignalSpy asked(conf, &TfConf::newUserRequested);
        // Activating the link with "#" must emit newUserRequested exactly once.
        Q_EMIT child<QLabel>(conf, "lNuevo")->linkActivated(QStringLiteral("#"));
        QCOMPARE(asked.count(), 1);
        main->close();
    }

    void pickerCreatesMissingFoldersAndEndsWithASlash() {
        TempFolder dir;
        // A nested missing path is created on Yes; on No it stays absent, yet the picker still
        // accepts it. A path that already exists, typed with its slash, asks nothing.
        struct {
            const char* typed;
            MessageButton answer;
            bool created;
            int questions;
        } const cases[] = {
            {"a/b/c", MessageButton::Yes, true, 1},
            {"d/e", MessageButton::No, false, 1},
            {"a/b/", MessageButton::Yes, true, 0}, // exists already: no question
        };
        for (const auto& c : cases) {
            boxes_.clear();
            answer_ = c.answer;
            // A fresh picker for each case, opened on the temporary folder and showing that path
            // in its edit.
            TfBrowse browse(dir.path());
            QCOMPARE(browse.windowTitle(), QStringLiteral("Elegir directorio"));
            QCOMPARE(browse.eDir()->text(), dir.path());
            const QString typed = dir.path() + QString::fromLatin1(c.typed);
            browse.eDir()->setText(typed);
            // bOKClick is called directly. The dialog is accepted in all three cases, including
            // the one where creation was declined.
            browse.bOKClick();
            QCOMPARE(browse.result(), int(QDialog::Accepted));
            QCOMPARE(int(boxes_.size()), c.questions);
            if (c.questions == 1)
                QCOMPARE(boxes_[0].text, QStringLiteral("El directorio ") + typed +
                                             QStringLiteral(" no existe, ¿deseas crearlo?"));
            QCOMPARE(QDir(typed).exists(), c.created);
            QVERIFY(browse.chosen().endsWith(QLatin1Char('/')));
            // chosen() gets exactly one trailing slash: it is added only when the typed path lacks
            // one.
            QCOMPARE(browse.chosen(), typed.endsWith(QLatin1Char('/')) ? typed : typed + QLatin1Char('/'));
        }
    }
};

QTEST_MAIN(OptionsWindowTest)
#include "OptionsWindowTest.moc"
