/*
 * Checks "save as WAV" from a playlist: grabarComoWav shows a WavSaveDialog, and only on
 * acceptance creates a TfToWav window, which drives a playback engine to decode the song into a
 * WAV file, shows progress and closes and frees itself at the end or on error. Tests schedule code
 * that acts on the modal dialog from inside its event loop, then follow the conversion window
 * through a QPointer that turns null once the window is deleted. A message interceptor installed
 * for the whole test case collects box texts in messages_, which is cleared before each test, so
 * errors are checked as text instead of blocking. Outputs are compared sample for sample against
 * decoded references, and RecordingEngine stands in when the commands sent to the engine are under
 * test.
 */
#include "CdFixtures.h"
#include "cd/GrabarComoWav.h"
#include "cd/TfToWav.h"
#include "cd/WavSaveDialog.h"
#include "common/MessageBoxes.h"
#include "engine/EXAException.h"
#include "library/PlaylistModel.h"
#include "support/RecordingEngine.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"
#include "widgets/GradientProgressBar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sndfile.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Sets only duration and frequency; every other ToneSpec field keeps its default.
ToneSpec tone(double seconds, double frequency) {
    ToneSpec t;
    t.seconds = seconds;
    t.frequency = frequency;
    return t;
}

// libsndfile reads the file, and the RIFF and data sizes in its header agree with the bytes on disk.
bool headerMatchesData(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    // Reads the 32-bit size field that starts at byte offset at.
    auto le32 = [&](qsizetype at) {
        std::uint32_t v = 0;
        std::memcpy(&v, all.constData() + at, 4);
        return qsizetype(v);
    };
    // 44 bytes is the smallest header with a data chunk; the RIFF size counts everything after its
    // first 8 bytes, so a 1000-byte file must state 992.
    if (all.size() < 44 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE" || le32(4) != all.size() - 8)
        return false;
    // Chunks begin after "RIFF", the size and "WAVE", 12 bytes in all.
    qsizetype at = 12;
    while (at + 8 <= all.size()) {
        const qsizetype size = le32(at + 4);
        if (all.mid(at, 4) == "data") {
            SF_INFO info {};
            SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
            if (sf == nullptr)
                return false;
            sf_close(sf);
            // The data chunk must run exactly to the end of the file and, with 2 channels and 4
            // bytes per frame, hold 16-bit samples: 44100 frames give 176400 bytes.
            return size == all.size() - at - 8 && info.channels == 2 && info.frames * 4 == size;
        }
        // Chunks are padded to an even length, so a 5-byte chunk moves the scan 8 + 5 + 1 = 14
        // bytes.
        at += 8 + size + (size & 1);
    }
    return false;
}

// Returns the first visible top-level widget of type W, or nullptr when there is none.
template <class W> W* visibleTopLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

int openConversionWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfToWav*>(w) && w->isVisible())
            ++n;
    return n;
}

// Runs body on the save dialog once it is up.
void onDialog(std::function<void(WavSaveDialog*)> body) {
    // The zero timer fires once grabarComoWav is running the dialog's event loop; if no dialog is
    // visible by then, body is skipped and the test's later checks fail.
    QTimer::singleShot(0, [body = std::move(body)] {
        if (auto* d = visibleTopLevel<WavSaveDialog>())
            body(d);
    });
}

QString labelText(const TfToWav* w, const char* name) { return w->findChild<QLabel*>(QLatin1String(name))->text(); }
QString labelHint(const TfToWav* w, const char* name) { return w->findChild<QLabel*>(QLatin1String(name))->toolTip(); }

} // namespace

class SaveAsWavTest : public QObject {
    Q_OBJECT
private:
    TempFolder dir_;
    // Written once in initTestCase and shared by every test.
    QString song_;     // 6 s stereo MP3
    QString longSong_; // 90 s, long enough to stop half-way
    QStringList messages_;

private Q_SLOTS:
    void initTestCase() {
        song_ = dir_.file(QStringLiteral("tono.mp3"));
        longSong_ = dir_.file(QStringLiteral("largo.mp3"));
        QVERIFY(writeToneMp3(song_, tone(6.0, 440.0)));
        QVERIFY(writeToneMp3(longSong_, tone(90.0, 660.0)));
        // Every box is answered Ok, so no warning can block a test.
        setMessageInterceptor([this](MessageKind, const QString& text, MessageButtons) {
            messages_.append(text);
            return MessageButton::Ok;
        });
    }
    void cleanupTestCase() { setMessageInterceptor({}); }
    void init() { messages_.clear(); }

    void dialogProposesTheNameAndCancelCreatesNothing_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("no dot") << QStringLiteral("Canción sin punto") << QStringLiteral("Canción sin punto");
        QTest::newRow("dot and three letters") << QStringLiteral("Tema.mp3") << QStringLiteral("Tema");
        QTest::newRow("several dots") << QStringLiteral("Mix.v2.final.ogg") << QStringLiteral("Mix.v2.final");
        // The slash becomes a hyphen so the caption is not read as a folder, and only the text
        // after the last dot is dropped.
        QTest::newRow("slash is no folder") << QStringLiteral("AC/DC - Back.mp3") << QStringLiteral("AC-DC - Back");
    }
    void dialogProposesTheNameAndCancelCreatesNothing() {
        QFETCH(QString, caption);
        QFETCH(QString, proposed);
        PlaylistModel list;
        list.appendItems({{caption, QString(), QFile::encodeName(song_), 0}});
        QString title, suffix, shown;
        QStringList filters;
        // Captures what the dialog shows, then cancels it.
        onDialog([&](WavSaveDialog* d) {
            title = d->windowTitle();
            suffix = d->defaultSuffix();
            filters = d->nameFilters();
            shown = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            d->reject();
        });
        // A cancelled dialog yields no window and no file.
        QCOMPARE(grabarComoWav(nullptr, list, 0), nullptr);
        QCOMPARE(title, QStringLiteral("Guardar como WAV"));
        QCOMPARE(suffix, QStringLiteral("wav"));
        QCOMPARE(filters, QStringList{QStringLiteral("Archivo WAV (*.wav)")});
        QCOMPARE(shown, proposed);
        QCOMPARE(openConversionWindows(), 0);
    }

    // The proposed name keeps its dots, gets ".wav", and the whole song ends up in it sample for sample.
    void acceptedDialogConvertsTheWholeSong() {
        TempFolder out;
        PlaylistModel list;
        list.appendItems({{QStringLiteral("En.vivo.mp3"), QString(), QFile::encodeName(song_), 0}});
        onDialog([&](WavSaveDialog* d) {
            d->setDirectory(out.path());
            d->accept();
        });
        // The QPointer turns null once the window deletes itself, which the timeout below waits
        // for.
        QPointer<TfToWav> w = grabarComoWav(nullptr, list, 0);
        QVERIFY(w);
        const QString destino = out.file(QStringLiteral("En.vivo.wav"));
        QCOMPARE(labelText(w, "lOrigen"), song_);
        QCOMPARE(labelHint(w, "lOrigen"), song_);
        QCOMPARE(labelText(w, "lDestino"), destino);
        QCOMPARE(labelHint(w, "lDestino"), destino);
        QCOMPARE(w->windowTitle(), QStringLiteral("Convirtiendo a WAV"));
        QCOMPARE(w->size(), QSize(310, 115));
        QTRY_VERIFY_WITH_TIMEOUT(!w, 30000); // closed and freed at the end of the song
        QVERIFY(messages_.isEmpty());
        QVERIFY(headerMatchesData(destino));
        const Samples reference = decodeMp3(song_);
        // 44100 × 2 × 5 = 441000 values, so the reference holds more than 5 s of stereo and the
        // final equality cannot pass on two short or empty results.
        QVERIFY(reference.size() > 44100 * 2 * 5);
        QVERIFY(readWavSamples(destino) == reference);
    }

    // A FLAC song saves as the samples libsndfile decodes from it.
    void flacSongSavesAsItsSamples() {
        TempFolder out;
        const QString flac = out.file(QStringLiteral("tono.flac"));
        // Writes a 3 s stereo tone as 16-bit FLAC.
        writeSamples(QFile::encodeName(flac).toStdString(), toneSamples(44100, 2, 3.0, 550), 44100, 2,
                     SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        Samples reference;
        {
            SF_INFO info {};
            SNDFILE* sf = sf_open(QFile::encodeName(flac).constData(), SFM_READ, &info);
            QVERIFY(sf != nullptr);
            // The reference holds frames × channels 16-bit values, read back through libsndfile as
            // the window's output must match.
            reference.resize(static_cast<std::size_t>(info.frames * info.channels));
            QCOMPARE(sf_readf_short(sf, reference.data(), info.frames), info.frames);
            sf_close(sf);
        }
        PlaylistModel list;
        list.appendItems({{QStringLiteral("Tono"), QString(), QFile::encodeName(flac), 0}});
        onDialog([&](WavSaveDialog* d) {
            d->setDirectory(out.path());
            d->accept();
        });
        QPointer<TfToWav> w = grabarComoWav(nullptr, list, 0);
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(!w, 30000);
        QVERIFY(messages_.isEmpty());
        const QString destino = out.file(QStringLiteral("Tono.wav"));
        QVERIFY(headerMatchesData(destino));
        QVERIFY(readWavSamples(destino) == reference);
    }

    // Refused destinations leave the dialog open with a warning, and the file untouched.
    void destinationsThatWouldDestroyAFileAreRefused_data() {
        QTest::addColumn<bool>("writtenByAnotherWindow");
        QTest::newRow("the song itself") << false;
        QTest::newRow("a file another window is writing") << true;
    }
    void destinationsThatWouldDestroyAFileAreRefused() {
        QFETCH(bool, writtenByAnotherWindow);
        TempFolder d;
        const QString wav = d.file(QStringLiteral("pista.wav"));
        QVERIFY(writeToneWav(wav, tone(1.0, 1000.0)));
        const QByteArray before = d.read(QStringLiteral("pista.wav"));
        PlaylistModel list;
        // Either the song is the WAV itself, or the song is the MP3 and the WAV is another
        // window's destination.
        list.appendItems({{QStringLiteral("pista.wav"), QString(), QFile::encodeName(writtenByAnotherWindow ? song_ : wav), 0}});
        std::unique_ptr<TfToWav> other;
        if (writtenByAnotherWindow) {
            // A RecordingEngine makes this window hold the WAV as its destination.
            other = std::make_unique<TfToWav>(song_, wav, nullptr, [] { return std::make_unique<RecordingEngine>(); });
            other->show();
        }
        bool stillOpen = false;
        onDialog([&](WavSaveDialog* dialog) {
            dialog->setDirectory(d.path());
            // Were the file let through, the dialog's "replace?" box would come up: answer it No.
            QTimer::singleShot(0, [] {
                if (auto* box = visibleTopLevel<QMessageBox>())
                    box->reject();
            });
            dialog->accept();
            // A dialog still visible after accept means the destination was refused; reject then
            // closes it so grabarComoWav returns.
            stillOpen = dialog->isVisible();
            dialog->reject();
        });
        QCOMPARE(grabarComoWav(nullptr, list, 0), nullptr);
        QVERIFY(stillOpen);
        // Exactly one warning is shown, and nothing is asked about replacing.
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(d.read(QStringLiteral("pista.wav")), before);
    }

    // What goes to xp3, how its events drive the window, and "&Cerrar".
    void drivesItsOwnEngine() {
        RecordingEngine* engine = nullptr;
        // Keeps a pointer to each engine it creates, so the test can emit that engine's signals;
        // the second window below replaces it.
        auto factory = [&] {
            auto e = std::make_unique<RecordingEngine>();
            engine = e.get();
            return e;
        };
        QPointer<TfToWav> w = new TfToWav(song_, QStringLiteral("/tmp/x.wav"), nullptr, factory);
        w->show();
        QVERIFY(engine);
        // Commands the engine receives on show, in this order, compared as recorded strings.
        QCOMPARE(engine->calls, QStringList({QStringLiteral("priority 3"), QStringLiteral("45 101"),
                                             QStringLiteral("49 wav:/tmp/x.wav"), QStringLiteral("8 ") + song_,
                                             QStringLiteral("4")}));
        // Position 40 of 100 shows as 40 on the progress bar.
        Q_EMIT engine->inputPosition(40, 100);
        QCOMPARE(w->progreso(), 40);
        Q_EMIT engine->playerState(EngineControl::Playing);
        QVERIFY(w->isVisible());
        // Clearing the record leaves only what the close button sends.
        engine->clear();
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("sbCerrar")), Qt::LeftButton);
        QCOMPARE(engine->calls, QStringList{QStringLiteral("6")});
        QTRY_VERIFY(!w);

        w = new TfToWav(song_, QStringLiteral("/tmp/x.wav"), nullptr, factory);
        w->show();
        // End of stream alone closes and frees the window.
        Q_EMIT engine->playerState(EngineControl::EndOfStream);
        QTRY_VERIFY(!w);
    }

    void missingSongDecodesNothing() {
        bool made = false;
        auto* w = new TfToWav(dir_.file(QStringLiteral("no.mp3")), dir_.file(QStringLiteral("no.wav")), nullptr, [&] {
            made = true;
            return std::make_unique<RecordingEngine>();
        });
        w->show();
        QCOMPARE(labelText(w, "lOrigen"), QStringLiteral("ARCHIVO NO ENCONTRADO: ") + dir_.file(QStringLiteral("no.mp3")));
        // A missing song stops the factory from being called, so no engine exists and no message
        // is shown.
        QVERIFY(!made);
        QVERIFY(w->isVisible());
        QVERIFY(messages_.isEmpty());
        // The window stays open in this case, so the test deletes it itself.
        delete w;
    }

    void engineThatCannotStartIsReported() {
        QPointer<TfToWav> w = new TfToWav(song_, dir_.file(QStringLiteral("x.wav")), nullptr,
                                          []() -> std::unique_ptr<EngineControl> {
                                              // The exception's text is what the user sees before
                                              // the window closes.
                                              throw EXAException("Unable to create XAudio player-object");
                                          });
        w->show();
        QTRY_VERIFY(!w);
        QCOMPARE(messages_, QStringList{QStringLiteral("Unable to create XAudio player-object")});
    }

    void twoConversionsRunSideBySide() {
        TempFolder out;
        const QString other = out.file(QStringLiteral("otro.mp3"));
        QVERIFY(writeToneMp3(other, tone(6.0, 880.0)));
        // The two-argument constructor uses the default engine, so real files are decoded.
        QPointer<TfToWav> a = new TfToWav(song_, out.file(QStringLiteral("a.wav")));
        QPointer<TfToWav> b = new TfToWav(other, out.file(QStringLiteral("b.wav")));
        QList<int> seenA, seenB;
        QObject::connect(a->findChild<GradientProgressBar*>(QStringLiteral("gpProgreso")), &GradientProgressBar::valueChanged,
                         [&](int v) { seenA.append(v); });
        QObject::connect(b->findChild<GradientProgressBar*>(QStringLiteral("gpProgreso")), &GradientProgressBar::valueChanged,
                         [&](int v) { seenB.append(v); });
        a->show();
        b->show();
        QCOMPARE(openConversionWindows(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!a && !b, 30000);
        QVERIFY(messages_.isEmpty());
        // Each window followed its own song from start to end.
        QVERIFY(seenA.size() > 10 && seenB.size() > 10);
        // Progress never goes back and ends at 100 for each window.
        QVERIFY(std::is_sorted(seenA.begin(), seenA.end()) && std::is_sorted(seenB.begin(), seenB.end()));
        QCOMPARE(seenA.back(), 100);
        QCOMPARE(seenB.back(), 100);
        // Each output matches its own song, so the two conversions did not mix their data.
        QVERIFY(readWavSamples(out.file(QStringLiteral("a.wav"))) == decodeMp3(song_));
        QVERIFY(readWavSamples(out.file(QStringLiteral("b.wav"))) == decodeMp3(other));
    }

    void cerrarHalfWayLeavesAShorterValidWav() {
        TempFolder out;
        const QString destino = out.file(QStringLiteral("medio.wav"));
        QPointer<TfToWav> w = new TfToWav(longSong_, destino);
        auto* bar = w->findChild<GradientProgressBar*>(QStringLiteral("gpProgreso"));
        int stoppedAt = -1;
        // With w as the context, the connection ends when the window is destroyed.
        QObject::connect(bar, &GradientProgressBar::valueChanged, w, [&](int v) {
            // stoppedAt < 0 makes the close button get clicked only once; 5 % of the 90 s song is
            // about 4.5 s.
            if (v >= 5 && stoppedAt < 0) {
                stoppedAt = v;
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("sbCerrar")), Qt::LeftButton);
            }
        });
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(!w, 30000);
        QVERIFY(stoppedAt >= 5);
        QVERIFY(headerMatchesData(destino));
        const Samples part = readWavSamples(destino);
        const Samples whole = decodeMp3(longSong_);
        // Less than half the song was written; on failure the sample count is printed.
        QVERIFY2(!part.empty() && part.size() < whole.size() / 2, qPrintable(QString::number(part.size())));
        // The partial file is an exact prefix of the full decode.
        QVERIFY(std::equal(part.begin(), part.end(), whole.begin()));
    }

    void engineErrorsAreShownAndCloseTheWindow_data() {
        QTest::addColumn<QString>("origen");
        QTest::addColumn<QString>("destino");
        // The destination sits in a folder that does not exist.
        QTest::newRow("destination cannot be written") << QStringLiteral("tono.mp3") << QStringLiteral("falta/x.wav");
        QTest::newRow("song cannot be decoded") << QStringLiteral("ruido.mp3") << QStringLiteral("x.wav");
    }
    void engineErrorsAreShownAndCloseTheWindow() {
        QFETCH(QString, origen);
        QFETCH(QString, destino);
        // 20000 'r' bytes that the engine cannot decode as MP3.
        dir_.write(QStringLiteral("ruido.mp3"), QByteArray(20000, 'r'));
        QPointer<TfToWav> w = new TfToWav(dir_.file(origen), dir_.file(destino));
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
        QCOMPARE(messages_.size(), 1);
        // In both rows the message names the source path.
        QVERIFY(messages_.front().contains(dir_.file(origen)));
        // The failed conversion leaves no destination file behind.
        QVERIFY(!QFile::exists(dir_.file(destino)));
    }
};

// Needs a full QApplication, since the tests create and click widgets.
QTEST_MAIN(SaveAsWavTest)
#include "SaveAsWavTest.moc"
