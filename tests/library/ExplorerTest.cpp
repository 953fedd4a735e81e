/*
 * Tests for the explorer page: which files a folder listing keeps, in what order, with what tags,
 * and what it shows when a folder has no songs. They also cover switching folders mid-listing, the
 * splitter, refresh, double-click play on deck 1, dragging songs into playlists, and the add-songs
 * file dialog. initTestCase runs first and points SONARO_HOME at a temporary folder. The
 * fallback-folder and playlist tests depend on that folder through home_. listAndWait turns the
 * asynchronous listing into a blocking step, and DialogAnswer answers a modal file dialog from a
 * timer while exec blocks.
 */
#include "support/ToneFiles.h"
#include "common/MessageBoxes.h"
#include "library/AddSongsDialog.h"
#include "library/ExplorerModel.h"
#include "library/ExplorerPage.h"
#include "library/ExplorerView.h"
#include "library/FolderScan.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistView.h"
#include "library/SongDrag.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"
#include "widgets/FolderTree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

namespace {

// A song body followed by an ID3v1 block.
QByteArray taggedSong(const QByteArray& title, const QByteArray& artist, const QByteArray& album) {
    // The 400 filler bytes come first and the ID3v1 block is appended, so the block sits at the
    // very end of the file.
    return QByteArray(400, '\x33') + id3v1Block({.title = title, .artist = artist, .album = album});
}

// Reads the display text of one column for every row, top to bottom, so a whole column can be
// compared against a list in one QCOMPARE.
QStringList column(const QAbstractItemModel& model, int col) {
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts.append(model.index(r, col).data().toString());
    return texts;
}

// Captions are taken from the playlist's items in their stored order, not from the view.
QStringList captions(const PlaylistModel& model) {
    QStringList texts;
    for (const PlaylistItem& it : model.items())
        texts.append(it.caption);
    return texts;
}

// Lists a folder and waits until its songs and tags are all in.
bool listAndWait(ExplorerPage& page, const QString& folder) {
    // The spy is created before setFolder, so a listingFinished emitted synchronously inside
    // setFolder is still counted. In that case count() is already above zero and the wait is
    // skipped; otherwise it waits up to 10 s.
    QSignalSpy done(&page, &ExplorerPage::listingFinished);
    page.setFolder(folder);
    return done.count() > 0 || done.wait(10000);
}

// Answers the next file dialog: records it, then types names into it and accepts, or cancels it.
struct DialogAnswer {
    QString title;
    QStringList filters;
    QString selectedFilter;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // Text put into the dialog's file-name field; several files are given as space-separated
    // quoted names.
    QString typed; // empty cancels

    // The timer keeps firing while the modal dialog runs its own event loop, which is how the
    // answer reaches a dialog that blocks the caller.
    QTimer poll;

    // Polls until the dialog is up (the dialog lets pending events run before it shows).
    void arm() {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                    // Stopping first means the dialog is answered once, even if another tick
                    // arrives before it has closed.
                    poll.stop();
                    title = d->windowTitle();
                    filters = d->nameFilters();
                    selectedFilter = d->selectedNameFilter();
                    mode = d->fileMode();
                    if (typed.isEmpty()) {
                        // Queued, so reject runs after this slot returns, inside the dialog's
                        // event loop, rather than from within the timer callback.
                        QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                    } else {
                        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
                        // Accept is queued for the same reason as reject, after the name has been
                        // placed in the edit.
                        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                    }
                    return;
                }
        });
        // Must be started before the call that opens the dialog, because that call does not return
        // until the dialog is closed.
        poll.start();
    }
};

} // namespace

class ExplorerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempFolder> home_;

private Q_SLOTS:
    // Runs once before every other test. The fallback folder and the playlists' data folder then
    // point into a temporary folder that is removed with home_.
    void initTestCase() {
        home_ = std::make_unique<TempFolder>();
        qputenv("SONARO_HOME", home_->path().toLocal8Bit());
    }

    // The case-insensitive extensions mp3, mpeg, wav and wave are listed, while .ogg, .wa, a name
    // without extension and a folder named carpeta.mp3 are not. d.ogg is left out even though it
    // carries a tag.
    void listsSongsByTheirExtensionSortedWithTags() {
        TempFolder dir;
        dir.write(QStringLiteral("c.Wav"), QByteArray(100, 'w'));
        dir.write(QStringLiteral("a.MP3"), taggedSong("Luz", "Ella", "Noche"));
        dir.write(QStringLiteral("b.mpeg"), QByteArray(300, 'm'));
        dir.write(QStringLiteral("d.ogg"), taggedSong("No", "No", "No"));
        dir.write(QStringLiteral("e.wave"), QByteArray(10, 'w'));
        dir.write(QStringLiteral("f.wa"), QByteArray(10, 'w'));
        dir.write(QStringLiteral("sin extension"), QByteArray(10, 'x'));
        QDir().mkpath(dir.file(QStringLiteral("carpeta.mp3")));

        ExplorerPage page;
        QSignalSpy done(&page, &ExplorerPage::listingFinished);
        page.setFolder(dir.path());
        // The status line is set synchronously by setFolder, before any listing work has had a
        // chance to run.
        QCOMPARE(page.statusLine()->text(), QStringLiteral("Leyendo archivos..."));
        QVERIFY(done.wait(10000));
        // Once the listing finishes, the status line is cleared again.
        QCOMPARE(page.statusLine()->text(), QString());
        QCOMPARE(page.folder(), dir.path());
        QCOMPARE(page.folderTree()->selectedFolder(), dir.path());

        const ExplorerModel& model = *page.songModel();
        // Rows are sorted by file name: a, b, c, e.
        QCOMPARE(column(model, ExplorerModel::kArchivo),
                 QStringList({QStringLiteral("a.MP3"), QStringLiteral("b.mpeg"), QStringLiteral("c.Wav"),
                              QStringLiteral("e.wave")}));
        // Only a.MP3 has an ID3v1 block. The other three rows carry empty title, artist and album
        // cells.
        QCOMPARE(column(model, ExplorerModel::kTitulo), QStringList({QStringLiteral("Luz"), {}, {}, {}}));
        QCOMPARE(column(model, ExplorerModel::kArtista), QStringList({QStringLiteral("Ella"), {}, {}, {}}));
        QCOMPARE(column(model, ExplorerModel::kAlbum), QStringList({QStringLiteral("Noche"), {}, {}, {}}));
        QVERIFY(page.songList()->isEnabled());

        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Archivo"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Titulo"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Artista"));
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Album"));
        // Column widths are fixed by the page: 144 for the file name and 100 for the album.
        QCOMPARE(page.songList()->columnWidth(0), 144);
        QCOMPARE(page.songList()->columnWidth(3), 100);
    }

    void aFolderWithoutSongsShowsOneDisabledItem() {
        TempFolder dir;
        dir.write(QStringLiteral("nota.txt"), "x");
        ExplorerPage page;
        QVERIFY(listAndWait(page, dir.path()));
        // With no songs the model holds a single placeholder row, and the list widget is disabled.
        QCOMPARE(column(*page.songModel(), 0), QStringList({QStringLiteral("No hay canciones.")}));
        QVERIFY(!page.songList()->isEnabled());
        // The placeholder carries no flags, so it cannot be selected or dragged.
        QCOMPARE(page.songModel()->flags(page.songModel()->index(0, 0)), Qt::NoItemFlags);
        QVERIFY(page.selectedPaths().isEmpty());
        QCOMPARE(page.statusLine()->text(), QString());

        // A folder that cannot be read gives nothing to list (run as an ordinary user: root reads anything).
        const QString closed = dir.file(QStringLiteral("cerrado"));
        QVERIFY(QDir().mkpath(closed));
        QFile(closed + QStringLiteral("/a.mp3")).open(QIODevice::WriteOnly);
        // The parent is opened to 0755 so that only the child folder's own mode decides the
        // outcome.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        // Mode 0300 lets the owner write and enter the folder but not read its entries, so listing
        // it yields nothing.
        QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0300) == 0);
        // The scan runs through runUnprivileged and is handed the folder path with a trailing
        // slash.
        const int found =
            runUnprivileged([&] { return int(FolderScan::songNames(closed + QLatin1Char('/')).size()); });
        ::chmod(QFile::encodeName(closed).constData(), 0755);
        QCOMPARE(found, 0);
    }

    void aNewFolderDropsTheResultsOfTheOldOne() {
        TempFolder big;
        // 600 tagged files make the first listing slow enough that the second setFolder arrives
        // while it is still running.
        for (int i = 0; i < 600; ++i)
            big.write(QStringLiteral("s%1.mp3").arg(i, 4, 10, QLatin1Char('0')), taggedSong("T", "A", "B"));
        TempFolder small;
        small.write(QStringLiteral("uno.mp3"), taggedSong("Uno", "", ""));
        ExplorerPage page;
        QSignalSpy done(&page, &ExplorerPage::listingFinished);
        page.setFolder(big.path());
        page.setFolder(small.path());
        QVERIFY(done.wait(10000));
        // The extra 50 ms gives a late result from the abandoned listing time to arrive, so the
        // count check can catch it.
        QTest::qWait(50);
        // Only one listingFinished is expected, and the rows below must come from the small
        // folder.
        QCOMPARE(done.count(), 1);
        QCOMPARE(column(*page.songModel(), 0), QStringList({QStringLiteral("uno.mp3")}));
        QCOMPARE(column(*page.songModel(), 1), QStringList({QStringLiteral("Uno")}));
    }

    void startFolderSplitterAndRefresh() {
        ExplorerPage page;
        page.setSplitterPosition(200);
        page.resize(618, 176);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* splitter = page.findChild<QSplitter*>(QStringLiteral("Split1"));
        // The position set before show becomes the first pane's size, 200 pixels, and is read back
        // unchanged.
        QCOMPARE(splitter->sizes().value(0), 200);
        QCOMPARE(page.splitterPosition(), 200);

        // A folder that does not exist gives way to the data folder.
        QVERIFY(listAndWait(page, home_->file(QStringLiteral("no-existe"))));
        QCOMPARE(page.folder(), home_->path());

        TempFolder dir;
        dir.write(QStringLiteral("a.mp3"), "a");
        QVERIFY(listAndWait(page, dir.path()));
        QCOMPARE(page.songModel()->songCount(), 1);
        // The second file is written after the first listing. Only refresh, which re-lists the
        // current folder, makes it appear.
        dir.write(QStringLiteral("b.mp3"), "b");
        QSignalSpy done(&page, &ExplorerPage::listingFinished);
        page.refresh();
        QVERIFY(done.wait(10000));
        QCOMPARE(column(*page.songModel(), 0), QStringList({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
        QCOMPARE(page.folder(), dir.path());
    }

    void doubleClickAsksDeck1ForTheSong() {
        TempFolder dir;
        dir.write(QStringLiteral("a.mp3"), "a");
        dir.write(QStringLiteral("b.mp3"), "b");
        ExplorerPage page;
        page.resize(618, 176);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(listAndWait(page, dir.path()));
        QSignalSpy play(&page, &ExplorerPage::playOnDeck1Requested);
        ExplorerView* list = page.songList();
        const QRect r = list->visualRect(page.songModel()->index(1, 0));
        // The single click selects row 1 first, and the double click then asks for b.mp3 on deck
        // 1.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(play.count(), 1);
        QCOMPARE(play.at(0).at(0).toString(), dir.file(QStringLiteral("b.mp3")));

        // No song selected: nothing to play.
        list->selectionModel()->clearSelection();
        // Sixty pixels below row 1 is past the last of the two rows, so the double click hits no
        // row while the selection is empty.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.bottom() + 60));
        QCOMPARE(play.count(), 1);
    }

    void draggingExplorerSongsOntoDeck2AddsThemInListOrder() {
        TempFolder dir;
        dir.write(QStringLiteral("a.mp3"), taggedSong("Alfa", "Uno", ""));
        dir.write(QStringLiteral("b.mp3"), taggedSong("Beta", "Dos", ""));
        dir.write(QStringLiteral("c.mp3"), taggedSong("Gama", "Tres", ""));
        dir.write(QStringLiteral("d.mp3"), taggedSong("Delta", "Cuatro", ""));
        ExplorerPage page;
        QVERIFY(listAndWait(page, dir.path()));

        PlaylistModel list1, list2;
        list1.setDataFolder(home_->path());
        list2.setDataFolder(home_->path());
        // Format 2 gives captions of the form "artist - title", as seen later in "Dos - Beta".
        list1.applyFormat(2);
        list2.applyFormat(5); // titles only
        PlaylistView view1, view2;
        view1.setPlaylistModel(&list1);
        view2.setPlaylistModel(&list2);

        // Selected against list order: they still arrive in list order.
        QItemSelectionModel* sel = page.songList()->selectionModel();
        // Rows are selected in the order 2, 0, 1. The drop below must still deliver them as 0, 1,
        // 2.
        for (int row : {2, 0, 1})
            sel->select(page.songModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // selectionMimeData hands back a new object that the test owns, hence the unique_ptr.
        std::unique_ptr<QMimeData> songs(page.selectionMimeData());
        QVERIFY(view2.acceptsDrop(page.songList(), songs.get()));
        QVERIFY(view2.dropSongs(page.songList(), songs.get()));
        QCOMPARE(captions(list2), QStringList({QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")}));
        // Stored paths are the file paths in local 8-bit encoding, as QFile::encodeName produces
        // them.
        QCOMPARE(list2.item(2).path, QFile::encodeName(dir.file(QStringLiteral("c.mp3"))));
        QCOMPARE(list1.count(), 0);

        // From one playlist to the other the song is copied, titled in the target's format.
        list2.select(1);
        std::unique_ptr<QMimeData> one(view2.selectionMimeData());
        QVERIFY(view1.dropSongs(&view2, one.get()));
        // The source list still has three items, so the drop copied the song rather than moving
        // it.
        QCOMPARE(list2.count(), 3);
        QCOMPARE(captions(list1), QStringList({QStringLiteral("Dos - Beta")}));

        // Never onto itself, and only from the program's own lists.
        QVERIFY(!view2.acceptsDrop(&view2, one.get()));
        QVERIFY(!view2.dropSongs(&view2, one.get()));
        // A drop without a source widget is refused, as is plain text from another view, and list2
        // keeps its three items.
        QVERIFY(!view2.acceptsDrop(nullptr, one.get()));
        QMimeData text;
        text.setText(QStringLiteral("/x/a.mp3"));
        QVERIFY(!view2.acceptsDrop(&view1, &text));
        QCOMPARE(list2.count(), 3);
    }

    // Runs the dialog test once for deck 1 and once for deck 2; the deck number appears in the
    // title.
    void addDialogTitleFilterAndOrder_data() {
        QTest::addColumn<int>("deck");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
    }
    void addDialogTitleFilterAndOrder() {
        QFETCH(int, deck);
        TempFolder dir;
        dir.write(QStringLiteral("a.wav"), "a");
        dir.write(QStringLiteral("b.wav"), "b");
        PlaylistModel list;
        list.setDataFolder(home_->path());

        DialogAnswer answer;
        // b.wav is typed before a.wav. The captions checked below prove that items are added in
        // the order the names were given.
        answer.typed = QStringLiteral("\"%1\" \"%2\"").arg(dir.file(QStringLiteral("b.wav")), dir.file(QStringLiteral("a.wav")));
        answer.arm();
        // exec blocks until the dialog closes, and the armed timer answers it meanwhile.
        AddSongsDialog::exec(nullptr, list, deck);
        QCOMPARE(answer.title, QStringLiteral("Agregar cancion(es) a Playlist %1").arg(deck));
        const QStringList filters = {
            QStringLiteral("Todos los archivos soportados (*.mp* *.flac *.pls *.m3u)"),
            QStringLiteral("Archivos MPEG Audio Layer I,II,III (*.mp*)"),
            QStringLiteral("Archivos FLAC (.flac) (*.flac)"),
            QStringLiteral("Playlists (.pls, .m3u) (*.pls *.m3u)"),
            QStringLiteral("Archivos WAVE PCM (.wav) (*.wav)"),
            QStringLiteral("Todos los archivos (*.*)"),
        };
        QCOMPARE(answer.filters, filters);
        // The first filter, covering all supported files, is the one preselected.
        QCOMPARE(answer.selectedFilter, filters.front());
        QCOMPARE(answer.mode, QFileDialog::ExistingFiles);
        // With no tags, each caption is the file name.
        QCOMPARE(captions(list), QStringList({QStringLiteral("b.wav"), QStringLiteral("a.wav")}));

        // Cancelling adds nothing.
        DialogAnswer cancel;
        // cancel has an empty typed field, so its poll rejects the dialog.
        cancel.arm();
        AddSongsDialog::exec(nullptr, list, deck);
        // A matching title shows the dialog really opened before being cancelled, and the count
        // shows nothing was added.
        QCOMPARE(cancel.title, answer.title);
        QCOMPARE(list.count(), 2);
    }
};

QTEST_MAIN(ExplorerTest)
#include "ExplorerTest.moc"
