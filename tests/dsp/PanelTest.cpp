/*
 * Checks the effects panel, the equaliser page and the per-deck feedback display module by the
 * commands they send and the pictures they paint. Most cases drive the widgets against
 * RecordingEngine objects and compare their calls lists, text lines like the expected strings
 * below, so both the content and the order of what is sent are fixed. Settings go through
 * FxSettings, EqSettings and TArchivoIni and must read back what was written. The display cases
 * create a module instance, feed it planar sample blocks and paint its window into an offscreen
 * image to inspect pixels and the painter's input frame. The last case uses real TXAPlayer engines
 * to check that panel, displays and layer boxes stay linked.
 */
#include "common/TArchivoIni.h"
#include "dsp/DeckModules.h"
#include "dsp/DisplayWindow.h"
#include "dsp/EffectsFilter.h"
#include "dsp/EqualizerPage.h"
#include "dsp/FeedbackDisplay.h"
#include "dsp/TfFX.h"
#include "engine/TXAPlayer.h"
#include "support/RecordingEngine.h"
#include "widgets/DJSlider.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QtTest>
#include <cmath>
#include <thread>

namespace {

// The "65" line for ten slider values, as RecordingEngine writes it.
QString equalizerLine(const std::array<int, 10>& sliders) {
    // Maps each of the 32 engine bands to a slider: s0 to s5 one band each, s6 two, s7 four
    // (8-11), s8 eight (12-19), s9 the top twelve. The 32 values are written twice, one copy per
    // half of the 64-value line, so s8 = 50 puts 50 at positions 12-19 and 44-51; empty braces
    // give an all-zero, flat line.
    static const int bandSlider[32] = {0, 1, 2, 3, 4, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8,
                                       8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    QStringList values;
    for (int half = 0; half < 2; ++half)
        for (int band = 0; band < 32; ++band)
            values.append(QString::number(sliders[bandSlider[band]]));
    return QStringLiteral("65 ") + values.join(QLatin1Char(' '));
}

// Planar layout: the first n samples are the first channel's block and the second n stay zero, so
// a two-channel feed of it has a silent second channel unless the caller fills it; two sines are
// mixed so the block is not a single frequency.
std::vector<std::int16_t> planarTone(int n, double amplitude) {
    std::vector<std::int16_t> s(2 * n);
    for (int i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(amplitude * std::sin(i * 0.3) + amplitude * 0.5 * std::sin(i * 1.7));
    return s;
}

QImage paintDisplay(DisplayWindow& window) {
    // Paints through the window's own painting code into an offscreen image of the painter's fixed
    // size, so the picture can be checked whether or not the window is on screen and without
    // waiting for a repaint.
    QImage image(DisplayPainter::kWidth, DisplayPainter::kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    window.paintInto(p);
    return image;
}

// Pixels of color inside area, as positions relative to the area.
QList<QPoint> pixelsOf(const QImage& image, QRgb color, const QRect& area) {
    // QRect's right and bottom are inclusive, so QRect(3, 0, 117, 93) scans x 3 to 119; positions
    // are made relative so two areas in different places compare equal when they hold the same
    // drawing.
    QList<QPoint> out;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == color)
                out.append(QPoint(x, y) - area.topLeft());
    return out;
}

} // namespace

class PanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void equaliserSendsTheBandMapToBothDecks();
    void equaliserBoxOffGivesFlatBands();
    void effectBoxSendsToItsDeckOnly();
    void layerBoxesSendTheLayerByte();
    void restoreStateAndNewSong();
    void settingsKeysRoundTrip();
    void startUpSequenceForADeck();
    void displayModuleCommands();
    void monoFeedDrawsIdenticalChannels();
    void feedNeverWaitsForTheWindow();
    void hidingTheWindowHidesBothDisplays();
    void aDisplayAtRestStopsRepainting();
};

// Counts the paints a widget really receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets every event, paints included, go on to the window; the filter only
    // counts.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Checks that after the rest command the picture settles, the window then receives no more paints
// while still resting, and a new feed wakes it.
void PanelTest::aDisplayAtRestStopsRepainting() {
    FeedbackDisplay module(1);
    std::unique_ptr<FeedbackInstance> instance;
    QCOMPARE(module.createInstance(FeedbackSettings(), instance), 0);
    module.command(FeedbackDisplay::kLayers, QByteArray(1, 7)); // every layer
    DisplayWindow& window = *module.window();
    window.show();
    PaintCounter counter;
    window.installEventFilter(&counter);
    const auto samples = planarTone(1152, 30000);
    module.feed(instance.get(), 2, 1152, samples.data());
    // QTRY_VERIFY runs the event loop until the first repaint arrives, so playing is a picture of
    // live audio.
    QTRY_VERIFY(counter.paints > 0);
    const QImage playing = paintDisplay(window);

    // Playing stops: the bars and holds fall on the rest ticks, then the repaints stop, picture unchanged.
    module.command(FeedbackDisplay::kStartRest, {});
    // atRest(7) asks about all three layers; the extra 120 ms lets a repaint already queued arrive
    // before the count is taken as settled.
    QTRY_VERIFY_WITH_TIMEOUT(window.painter().atRest(7), 5000);
    QTest::qWait(120);
    const int settled = counter.paints;
    const QImage rest = paintDisplay(window);
    QTest::qWait(300); // six ticks
    // Both the paint count and a fresh offscreen picture must be unchanged over the wait.
    QCOMPARE(counter.paints, settled);
    QCOMPARE(paintDisplay(window), rest);
    QVERIFY(rest != playing);
    QVERIFY(window.resting()); // parked, still resting

    // New audio wakes it at once.
    module.feed(instance.get(), 2, 1152, samples.data());
    QTRY_VERIFY(counter.paints > settled);
    module.destroyInstance(std::move(instance));
}

// Each slider change sends one full 64-value line to each deck; the earlier changes are cleared so
// only the s8 line is compared.
void PanelTest::equaliserSendsTheBandMapToBothDecks() {
    RecordingEngine d1, d2;
    EqualizerPage page(&d1, &d2);
    QCOMPARE(page.s[0]->objectName(), QStringLiteral("s0"));
    QCOMPARE(page.s[9]->minimum(), -100);
    QCOMPARE(page.s[9]->maximum(), 100);
    page.cbEQ->setChecked(true);
    page.s[0]->setValue(-30);
    page.s[9]->setValue(20);
    d1.clear();
    d2.clear();

    page.s[8]->setValue(50);
    const QString expected = equalizerLine({-30, 0, 0, 0, 0, 0, 0, 0, 50, 20});
    QCOMPARE(d1.calls, QStringList{expected});
    QCOMPARE(d2.calls, QStringList{expected});
    // Bands 12-19 of deck 1's map and the same bands in the second half of deck 2's follow s8;
    // band 11 belongs to s7 (still 0) and band 20 to s9 (20).
    for (int band = 12; band <= 19; ++band) {
        QCOMPARE(int(d1.equalizer[band]), 50);
        QCOMPARE(int(d2.equalizer[32 + band]), 50);
    }
    QCOMPARE(int(d1.equalizer[11]), 0);
    QCOMPARE(int(d1.equalizer[20]), 20);
    QCOMPARE(page.s[8]->toolTip(), QStringLiteral("Valor: 50\r\nClick derecho para resetear."));

    // Steps of 10; a right click puts the band back to 0; "Resetear" clears all, each change sending.
    page.s[1]->setValue(47);
    // 47 is stored as 50.
    QCOMPARE(page.s[1]->value(), 50);
    QTest::mouseClick(page.s[8], Qt::RightButton);
    QCOMPARE(page.s[8]->value(), 0);
    d1.clear();
    page.sbEQReset->click();
    QCOMPARE(d1.calls.size(), 3); // s0, s1 and s9; s8 is already 0
    QCOMPARE(d1.calls.last(), equalizerLine({}));
}

// Unchecking cbEQ sends one flat line; slider moves while it is off are kept on the page but send
// nothing, and ticking it again sends the kept values.
void PanelTest::equaliserBoxOffGivesFlatBands() {
    RecordingEngine d1, d2;
    EqualizerPage page(&d1, &d2);
    EqSettings stored;
    stored.on = true;
    stored.bands = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    // restore sends the stored bands once to each deck.
    page.restore(stored);
    QCOMPARE(d1.calls, QStringList{equalizerLine(stored.bands)});
    QCOMPARE(d2.calls, d1.calls);

    d1.clear();
    page.cbEQ->setChecked(false);
    QCOMPARE(d1.calls, QStringList{equalizerLine({})});
    page.s[3]->setValue(-100); // off: the engines stay flat
    // Still only the flat line from unchecking.
    QCOMPARE(d1.calls.size(), 1);
    page.cbEQ->setChecked(true);
    stored.bands[3] = -100;
    QCOMPARE(d1.calls.last(), equalizerLine(stored.bands));
    QCOMPARE(page.state().bands, stored.bands);
    QVERIFY(page.state().on);
}

// A deck 2 box sends only to d2 and, clicked again, sends the same code with off; deck 2's echo
// uses 106 where deck 1's uses 102.
void PanelTest::effectBoxSendsToItsDeckOnly() {
    RecordingEngine d1, d2;
    TfFX fx(&d1, &d2);
    QCOMPARE(fx.windowTitle(), QStringLiteral("Efectos"));
    QCOMPARE(fx.size(), QSize(545, 199));
    QCOMPARE(fx.gb2->title(), QStringLiteral("Player 2"));
    QCOMPARE(fx.cbEco2->toolTip(), QStringLiteral("Un eco simple"));

    fx.cbEco2->click();
    QCOMPARE(d2.calls, QStringList{QStringLiteral("19 106 on 10")});
    QVERIFY(d1.calls.isEmpty());
    fx.cbEco2->click();
    QCOMPARE(d2.calls.last(), QStringLiteral("19 106 off 10"));

    const struct {
        QCheckBox* box;
        const char* call;
    } deck1[] = {{fx.cbRotar, "19 101 on 10"}, {fx.cbEco, "19 102 on 10"},
                 {fx.cbFlanger, "19 103 on 10"}, {fx.cbKCentro, "19 104 on 10"}};
    // d1 is cleared before each click, so every deck 1 box must send exactly its own line.
    for (const auto& c : deck1) {
        d1.clear();
        c.box->click();
        QCOMPARE(d1.calls, QStringList{QString::fromLatin1(c.call)});
    }
}

void PanelTest::layerBoxesSendTheLayerByte() {
    RecordingEngine d1, d2;
    TfFX fx(&d1, &d2);
    FxSettings all;
    all.decks[0].espectro = all.decks[0].onda = all.decks[0].picos = true;
    // Starts from all three layers ticked on deck 1; each click then sends the whole layer byte,
    // so unticking espectro leaves 06 and unticking onda and picos too leaves 00, one line per
    // click.
    fx.restore(all);
    d1.clear();
    fx.cbEspectro->click();
    QCOMPARE(d1.calls.last(), QStringLiteral("134 2052 06"));
    fx.cbOnda->click();
    fx.cbPicos->click();
    QCOMPARE(d1.calls.last(), QStringLiteral("134 2052 00"));
    QCOMPARE(d1.calls.size(), 3);
    QVERIFY(d2.callsStartingWith(QStringLiteral("134 2052")).size() == 1); // only the start-up byte
}

void PanelTest::restoreStateAndNewSong() {
    RecordingEngine d1, d2;
    TfFX fx(&d1, &d2);
    FxSettings s;
    s.show = true;
    s.x = 321;
    s.y = 123;
    s.decks[0].eco = true;
    s.decks[1].rotar = true;
    s.decks[1].kCentro = true;
    s.decks[1].onda = true;
    s.decks[1].picos = true;
    fx.restore(s);
    // Ticked effects send their switch, then each deck's layer byte once, then the window shows.
    QCOMPARE(d1.calls, (QStringList{QStringLiteral("19 102 on 10"), QStringLiteral("134 2052 00"),
                                    QStringLiteral("134 2049 ")}));
    QCOMPARE(d2.calls, (QStringList{QStringLiteral("19 108 on 10"), QStringLiteral("19 105 on 10"),
                                    QStringLiteral("134 2052 06"), QStringLiteral("134 2049 ")}));
    // state reads the boxes back: only the ticked effects and layers are set on each deck, and the
    // position and visibility come back as restored.
    const FxSettings back = fx.state();
    QVERIFY(back.show);
    QCOMPARE(back.x, 321);
    QCOMPARE(back.y, 123);
    QVERIFY(back.decks[0].eco && !back.decks[0].rotar && !back.decks[0].onda);
    QVERIFY(back.decks[1].rotar && back.decks[1].kCentro && back.decks[1].onda && back.decks[1].picos);
    QVERIFY(!back.decks[1].espectro && !back.decks[1].eco);

    d1.clear();
    d2.clear();
    // Sends all four switches of each deck, on for a ticked box and off otherwise, in a fixed
    // order per deck.
    fx.resendEffectSwitches();
    QCOMPARE(d1.calls, (QStringList{QStringLiteral("19 102 on 10"), QStringLiteral("19 104 off 10"),
                                    QStringLiteral("19 103 off 10"), QStringLiteral("19 101 off 10")}));
    QCOMPARE(d2.calls, (QStringList{QStringLiteral("19 106 off 10"), QStringLiteral("19 108 on 10"),
                                    QStringLiteral("19 107 off 10"), QStringLiteral("19 105 on 10")}));

    d1.clear();
    fx.close(); // the close box hides the window and both displays
    QCOMPARE(d1.calls, QStringList{QStringLiteral("134 2050 ")});
    // Closing clears the show flag that state reports.
    QVERIFY(!fx.state().show);
}

void PanelTest::settingsKeysRoundTrip() {
    TArchivoIni ini;
    FxSettings fx;
    fx.show = true;
    fx.x = 7;
    fx.decks[0].flanger = true;
    fx.decks[0].espectro = true;
    fx.decks[1].picos = true;
    // Key names vary by flag: FXFlanger1 for deck 1's flanger, FXEspectro with no suffix for deck
    // 1's spectrum, FXPicos2 and FXEco2 for deck 2.
    fx.write(ini);
    EqSettings eq;
    eq.on = true;
    eq.bands[9] = -40;
    eq.write(ini);
    QCOMPARE(ini.IniReadBool("FXFlanger1", false), true);
    QCOMPARE(ini.IniReadBool("FXEspectro", false), true);
    QCOMPARE(ini.IniReadBool("FXPicos2", false), true);
    // Read with a true default, so false proves an unticked flag is written too.
    QCOMPARE(ini.IniReadBool("FXEco2", true), false);
    QCOMPARE(ini.IniReadInteger("EQ9", 0), -40);
    const FxSettings fxBack = FxSettings::read(ini);
    QVERIFY(fxBack.show && fxBack.x == 7 && fxBack.y == 100);
    QVERIFY(fxBack.decks[0].flanger && fxBack.decks[0].espectro && fxBack.decks[1].picos);
    QVERIFY(!fxBack.decks[1].espectro);
    const EqSettings eqBack = EqSettings::read(ini);
    QVERIFY(eqBack.on);
    QCOMPARE(eqBack.bands, eq.bands);

    // Defaults on an empty store.
    const FxSettings fresh = FxSettings::read(TArchivoIni());
    QVERIFY(!fresh.show && fresh.x == 100 && fresh.y == 100 && !fresh.decks[1].eco);
}

// The box passed in is what the engine stores under the main-window setting; the filter reports
// deck 2, the display's rest interval is 40, and detaching sends the two lines in the order shown.
void PanelTest::startUpSequenceForADeck() {
    RecordingEngine engine;
    QWidget box;
    const DeckModules modules = attachDeckModules(engine, 2, &box);
    QCOMPARE(engine.calls, (QStringList{QStringLiteral("24 Efectos básicos 3"),
                                        QStringLiteral("145 CLIENT.MAIN-WINDOW2"),
                                        QStringLiteral("145 DISPLAY.LEFT2"), QStringLiteral("145 DISPLAY.TOP2"),
                                        QStringLiteral("125"), QStringLiteral("141 Feedback-Display2 0"),
                                        QStringLiteral("139 50"), QStringLiteral("129")}));
    QCOMPARE(engine.feedbackSettings.value("CLIENT.MAIN-WINDOW2").value<QWidget*>(), &box);
    QCOMPARE(modules.filter->deck(), 2);
    QCOMPARE(modules.display->restInterval(), 40);
    engine.clear();
    detachDeckModules(engine);
    QCOMPARE(engine.calls, (QStringList{QStringLiteral("130"), QStringLiteral("25 Efectos básicos")}));
}

void PanelTest::displayModuleCommands() {
    FeedbackDisplay one(1);
    FeedbackDisplay two(2);
    // nameTest returns 0 on a match and -1 otherwise; deck 1's name has no suffix, deck 2's ends
    // in 2.
    QCOMPARE(one.nameTest("Feedback-Display"), 0);
    QCOMPARE(one.nameTest("Feedback-Display2"), -1);
    QCOMPARE(two.nameTest("Feedback-Display2"), 0);
    ModuleInfo info;
    // describe fills info by index: 4 gives the module name and description, 3 the description and
    // version with first set to 1.
    QCOMPARE(two.describe(info, 4), 0);
    QCOMPARE(info.name, std::string("Feedback-Display2"));
    QCOMPARE(info.description, std::string("Modulo de efectos visuales"));
    QCOMPARE(two.describe(info, 3), 0);
    QCOMPARE(info.name, std::string("Modulo de efectos visuales"));
    QCOMPARE(info.description, std::string("Versión 1"));
    QCOMPARE(info.first, 1);

    // No parent window setting: a floating tool window at (100, 100).
    std::unique_ptr<FeedbackInstance> instance;
    QCOMPARE(one.createInstance(FeedbackSettings(), instance), 0);
    DisplayWindow* window = one.window();
    QVERIFY(window);
    QVERIFY(!window->parentWidget());
    QCOMPARE(window->windowTitle(), QStringLiteral("Efectos visuales"));
    QVERIFY(window->windowFlags() & Qt::Tool);
    QCOMPARE(window->pos(), QPoint(100, 100));
    QCOMPARE(window->size(), QSize(251, 93));

    // Refused with -1: the about command on deck 1, an unknown code, and a layers command with no
    // byte; a one-byte layers payload is stored as given.
    QCOMPARE(one.command(FeedbackDisplay::kAbout, {}), -1);
    QCOMPARE(one.command(4000, {}), -1);
    QCOMPARE(one.command(FeedbackDisplay::kLayers, {}), -1);
    QCOMPARE(one.command(FeedbackDisplay::kLayers, QByteArray(1, 6)), 0);
    QCOMPARE(one.layers(), 6);
    QCOMPARE(one.command(FeedbackDisplay::kHide, {}), 0);
    QVERIFY(window->isHidden());
    QCOMPARE(one.command(FeedbackDisplay::kShow, {}), 0);
    QVERIFY(!window->isHidden());

    // The rest timer empties what was fed.
    const auto samples = planarTone(1152, 20000);
    QCOMPARE(one.feed(instance.get(), 2, 1152, samples.data()), 0);
    // A null instance is refused.
    QCOMPARE(one.feed(nullptr, 2, 1152, samples.data()), -1);
    QCOMPARE(one.command(FeedbackDisplay::kStartRest, {}), 0);
    QVERIFY(window->resting());
    // A paint is needed first so the painter's input holds the fed block; its wave is non-zero
    // before the ticks drain it.
    paintDisplay(*window);
    QVERIFY(window->painter().input().wave[0][100] != 0 || window->painter().input().wave[0][101] != 0);
    QTRY_VERIFY(window->painter().input().wave[0] == (std::array<std::int8_t, 251>{}));
    QCOMPARE(one.command(FeedbackDisplay::kStopRest, {}), 0);
    QVERIFY(!window->resting());
    QCOMPARE(one.destroyInstance(std::move(instance)), 0);
    // Destroying the instance also removes the window.
    QVERIFY(!one.window());

    // Deck 2's module answers 2051 with an information box that does not block.
    QCOMPARE(two.command(FeedbackDisplay::kAbout, {}), 0);
    // The box is looked for among the application's direct children and then among visible
    // top-level widgets, the last visible one winning; the command returned 0 without blocking, so
    // the box is still open here.
    auto* box = qApp->findChild<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            box = b;
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Efectos visuales"));
    QCOMPARE(box->text(), QStringLiteral("Efectos visuales"));
    box->close();
}

// A one-channel feed must be drawn into both channels: the painter input holds equal wave and
// spectrum arrays for the two.
void PanelTest::monoFeedDrawsIdenticalChannels() {
    FeedbackDisplay module(1);
    std::unique_ptr<FeedbackInstance> instance;
    QCOMPARE(module.createInstance(FeedbackSettings(), instance), 0);
    module.command(FeedbackDisplay::kLayers, QByteArray(1, 1));
    const auto samples = planarTone(1152, 24000);
    QCOMPARE(module.feed(instance.get(), 1, 1152, samples.data()), 0);
    DisplayWindow& window = *module.window();
    const QImage image = paintDisplay(window);
    const DisplayFrame& frame = window.painter().input();
    QVERIFY(frame.wave[0] == frame.wave[1]);
    QVERIFY(frame.spectrum[0] == frame.spectrum[1]);
    QVERIFY(frame.spectrum[0] != (std::array<std::uint8_t, 64>{}));

    const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0);
    // Spectrum bars and meters: the same drawing in each channel's place.
    const auto blueBars = pixelsOf(image, blue, QRect(3, 0, 117, 93));
    QVERIFY(!blueBars.isEmpty());
    QCOMPARE(blueBars, pixelsOf(image, red, QRect(129, 0, 117, 93)));
    module.command(FeedbackDisplay::kLayers, QByteArray(1, 4));
    const QImage meters = paintDisplay(window);
    const auto blueMeter = pixelsOf(meters, blue, QRect(61, 27, 130, 8));
    QVERIFY(!blueMeter.isEmpty());
    QCOMPARE(blueMeter, pixelsOf(meters, red, QRect(61, 58, 130, 8)));

    // Waveform: red is drawn over blue column by column, so identical traces leave no blue.
    module.command(FeedbackDisplay::kLayers, QByteArray(1, 2));
    const QImage wave = paintDisplay(window);
    QVERIFY(pixelsOf(wave, blue, wave.rect()).isEmpty());
    QVERIFY(!pixelsOf(wave, red, wave.rect()).isEmpty());

    // A stereo feed with different channels does draw them differently.
    auto stereo = planarTone(1152, 24000);
    std::fill(stereo.begin() + 1152, stereo.end(), std::int16_t(0));
    module.feed(instance.get(), 2, 1152, stereo.data());
    paintDisplay(window);
    QVERIFY(window.painter().input().wave[0] != window.painter().input().wave[1]);
    module.destroyInstance(std::move(instance));
}

void PanelTest::feedNeverWaitsForTheWindow() {
    FeedbackDisplay module(1);
    std::unique_ptr<FeedbackInstance> instance;
    QCOMPARE(module.createInstance(FeedbackSettings(), instance), 0);
    module.window()->show();
    // The window thread is busy (it only waits for the feeder): every feed must still return.
    std::thread feeder([&] {
        auto samples = planarTone(1152, 1000);
        for (int n = 0; n < 500; ++n) {
            // Block n is n·60 throughout, so only the last, at -20000, is negative; all 500 blocks
            // are fed while the main thread sits in join and cannot serve the window.
            std::fill(samples.begin(), samples.end(), std::int16_t(n == 499 ? -20000 : n * 60));
            module.feed(instance.get(), 2, 1152, samples.data());
        }
    });
    feeder.join();
    // Then the window shows the newest block only.
    QCoreApplication::processEvents();
    paintDisplay(*module.window());
    QVERIFY(module.window()->painter().input().wave[1][0] < -64); // the last block was the only negative one
    module.destroyInstance(std::move(instance));
}

void PanelTest::hidingTheWindowHidesBothDisplays() {
    // Real engines, so the attach commands and the layer byte go through each engine to its
    // modules.
    TXAPlayer e1, e2;
    TfFX fx(&e1, &e2);
    const DeckModules m1 = attachDeckModules(e1, 1, fx.deckBox(1));
    const DeckModules m2 = attachDeckModules(e2, 2, fx.deckBox(2));
    DisplayWindow* d1 = m1.display->window();
    DisplayWindow* d2 = m2.display->window();
    QVERIFY(d1 && d2);
    // Each display is placed inside its deck's group box at the painter's size, so showing and
    // hiding the panel shows and hides both.
    QCOMPARE(d1->parentWidget(), fx.gb1);
    QCOMPARE(d2->parentWidget(), fx.gb2);
    QCOMPARE(d1->geometry(), QRect(5, 70, 251, 93));

    fx.show();
    QVERIFY(d1->isVisible() && d2->isVisible());
    fx.hide();
    QVERIFY(d1->isHidden() && d2->isHidden());
    fx.show();
    QVERIFY(d1->isVisible() && d2->isVisible());

    // The layer boxes reach the real modules through the engines.
    fx.cbPicos2->click();
    // cbPicos2 changes deck 2 alone to layers 4; deck 1 stays at 1.
    QCOMPARE(m2.display->layers(), 4);
    QCOMPARE(m1.display->layers(), 1);
    detachDeckModules(e1);
    detachDeckModules(e2);
    // Detaching removes the display window.
    QVERIFY(!m1.display->window());
}

QTEST_MAIN(PanelTest)
#include "PanelTest.moc"
