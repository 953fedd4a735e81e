/*
 * Tests for TfProps, the ID3v1 tag editor, and for PlaylistView's menu, keys and mouse handling.
 * The editor tests write a song whose final 128 bytes are an ID3v1 block, open the dialog on it,
 * and press its buttons. They then check both the dialog's widgets and the file bytes.
 * setMessageInterceptor replaces message boxes with a lambda that records what would be shown and
 * returns a chosen answer, and cleanup removes it after every test. child finds a widget by object
 * name and aborts the run if it is missing.
 */
#include "support/ToneFiles.h"
#include "common/MessageBoxes.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistRecords.h"
#include "library/PlaylistView.h"
#include "library/TfProps.h"
#include "support/TaggedFiles.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

QByteArray tagBlock(const QByteArray& title, const QByteArray& artist, unsigned char genre) {
    // Only title, artist and genre vary. Album "Disco", year "1987" and comment "Nota" are fixed
    // so the editor test can check every field.
    return id3v1Block({title, artist, "Disco", "1987", "Nota", genre});
}

template <class T> T* child(QWidget& w, const char* name) {
    // qFatal stops the whole run with the missing name instead of letting a null pointer crash a
    // later line.
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("missing child %s", name);
    return c;
}

} // namespace

class LibraryWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function. It clears the interceptor so a lambda holding references to a
    // finished test's locals is never called again.
    void cleanup() { setMessageInterceptor({}); }

    void propsShowsTheTag() {
        TempFolder dir;
        // The title bytes are Latin-1, with 0xED for í. The dialog shows "Título", so tag text is
        // decoded as Latin-1.
        const QString path = dir.write(QStringLiteral("a.mp3"), QByteArray(300, 'm') + tagBlock("T\xedtulo", "Yo", 17));
        TfProps props(path);
        props.show();
        QCOMPARE(child<QLabel>(props, "lArchivo")->text(), path);
        QCOMPARE(child<QLineEdit>(props, "eTitulo")->text(), QStringLiteral("Título"));
        QCOMPARE(child<QLineEdit>(props, "eArtista")->text(), QStringLiteral("Yo"));
        QCOMPARE(child<QLineEdit>(props, "eAlbum")->text(), QStringLiteral("Disco"));
        QCOMPARE(child<QLineEdit>(props, "eAnio")->text(), QStringLiteral("1987"));
        QCOMPARE(child<QLineEdit>(props, "eCmtrio")->text(), QStringLiteral("Nota"));
        QCOMPARE(child<QLineEdit>(props, "eAnio")->maxLength(), 4);
        QCOMPARE(child<QLineEdit>(props, "eTitulo")->maxLength(), 30);
        auto* genre = child<QComboBox>(props, "cbGenero");
        // 81 entries: the "-----" entry at index 0 followed by the genre names. Genre byte 17
        // shows as "Rock".
        QCOMPARE(genre->count(), 81);
        QCOMPARE(genre->itemText(0), QStringLiteral("-----"));
        QCOMPARE(genre->currentText(), QStringLiteral("Rock"));
        QVERIFY(child<QPushButton>(props, "bGrabar")->isEnabled());
        QVERIFY(child<QPushButton>(props, "sbDel")->isEnabled());
        QVERIFY(!child<QLabel>(props, "Image1")->isVisible());
        QVERIFY(!child<QLabel>(props, "Image2")->isVisible());
        // The dialog opens at a fixed 415 by 410 size.
        QCOMPARE(props.size(), QSize(415, 410));
    }

    // The editor edits the ID3v1 block; an ID3v2 tag that says otherwise gets one line and is never written.
    void propsNoticesADifferentId3v2Tag() {
        TempFolder dir;
        NewerTagTexts texts;
        texts.title = QStringLiteral("Canción de prueba");
        texts.artist = QStringLiteral("Yo");
        ToneSpec spec;
        spec.seconds = 0.3;
        spec.title = "Titulo uno";
        spec.artist = "Yo";
        const QString both = dir.file(QStringLiteral("both.mp3"));
        QVERIFY(writeToneMp3(both, spec));
        // The ID3v2 tag carries a different title from the ID3v1 "Titulo uno", so the notice line
        // must show.
        QVERIFY(writeId3v2Tag(both, 3, texts, 1));
        const QByteArray before = dir.read(QStringLiteral("both.mp3"));
        {
            TfProps props(both);
            props.show();
            QCOMPARE(child<QLineEdit>(props, "eTitulo")->text(), QStringLiteral("Titulo uno"));
            QLabel* notice = child<QLabel>(props, "lId3v2");
            QVERIFY(notice->isVisible());
            QCOMPARE(notice->text(), QStringLiteral("Este archivo tiene también una etiqueta ID3v2"));
            child<QLineEdit>(props, "eTitulo")->setText(QStringLiteral("Otro"));
            QTest::mouseClick(child<QPushButton>(props, "bGrabar"), Qt::LeftButton);
        }
        const QByteArray after = dir.read(QStringLiteral("both.mp3"));
        // Saving leaves the file the same length and every byte before the last 128 unchanged, so
        // the ID3v2 tag is untouched. Only the ID3v1 title at offset 3 becomes "Otro".
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.left(after.size() - 128), before.left(before.size() - 128));
        QCOMPARE(after.right(128).mid(3, 4), QByteArray("Otro"));

        // The same texts in both tags: no line.
        texts.title = QStringLiteral("Titulo uno");
        const QString same = dir.file(QStringLiteral("same.mp3"));
        QVERIFY(writeToneMp3(same, spec));
        QVERIFY(writeId3v2Tag(same, 4, texts, 3));
        TfProps props(same);
        props.show();
        QVERIFY(!child<QLabel>(props, "lId3v2")->isVisible());
    }

    void propsGenreBeyondTheTableShowsDashes_data() {
        QTest::addColumn<int>("genre");
        // Genre 80 is the first value past the 80 names in the table, and 255 is the largest byte.
        // Both select the dash entry at index 0.
        QTest::newRow("80") << 80;
        QTest::newRow("255") << 255;
    }
    void propsGenreBeyondTheTableShowsDashes() {
        QFETCH(int, genre);
        TempFolder dir;
        TfProps props(dir.write(QStringLiteral("g.mp3"), tagBlock("x", "y", (unsigned char)genre)));
        props.show();
        QCOMPARE(child<QComboBox>(props, "cbGenero")->currentIndex(), 0);
    }

    void propsSaveWritesTheBlock() {
        TempFolder dir;
        const QString path = dir.write(QStringLiteral("s.mp3"), QByteArray(300, 'm'));
        TfProps props(path);
        props.show();
        child<QLineEdit>(props, "eTitulo")->setText(QStringLiteral("Canción"));
        child<QLineEdit>(props, "eAnio")->setText(QStringLiteral("2024"));
        // The file has no tag yet, so the genre starts at the dash entry.
        QCOMPARE(child<QComboBox>(props, "cbGenero")->currentIndex(), 0);
        QTest::mouseClick(child<QPushButton>(props, "bGrabar"), Qt::LeftButton);
        const QByteArray bytes = dir.read(QStringLiteral("s.mp3"));
        // 300 song bytes plus a new 128-byte block gives 428. The block is appended because none
        // was found.
        QCOMPARE(bytes.size(), 428);
        const QByteArray block = bytes.right(128);
        QVERIFY(block.startsWith("TAG"));
        // "Canción" is written as Latin-1, with ó as the single byte 0xF3, then padded with NUL
        // bytes to the field's 30.
        QCOMPARE(block.mid(3, 30), QByteArray("Canci\xf3n") + QByteArray(23, '\0'));
        // The year sits at offset 93: 3 for "TAG" plus 30 each for title, artist and album.
        QCOMPARE(block.mid(93, 4), QByteArray("2024"));
        // The dash entry is saved as genre byte 255.
        QCOMPARE((unsigned char)block[127], 255);
        // A successful save accepts the dialog.
        QCOMPARE(props.result(), int(QDialog::Accepted));
    }

    void propsSaveOnAFileDeletedMeanwhileIsAnError() {
        TempFolder dir;
        const QString path = dir.write(QStringLiteral("gone.mp3"), QByteArray(300, 'm') + tagBlock("t", "a", 1));
        QList<QPair<MessageKind, QString>> shown;
        setMessageInterceptor([&](MessageKind kind, const QString& text, MessageButtons) {
            shown.append({kind, text});
            return MessageButton::Ok;
        });
        TfProps props(path);
        props.show();
        // The file is removed after the dialog has already read it, so the failure only surfaces
        // on save.
        QVERIFY(QFile::remove(path));
        child<QLineEdit>(props, "eTitulo")->setText(QStringLiteral("Nuevo"));
        QTest::mouseClick(child<QPushButton>(props, "bGrabar"), Qt::LeftButton);
        // The failed save does not recreate the file. Exactly one error box names the path, and
        // the dialog stays open with a Rejected result.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].first, MessageKind::Error);
        QVERIFY(shown[0].second.contains(path));
        QVERIFY(props.isVisible());
        QCOMPARE(props.result(), int(QDialog::Rejected));
    }

    void propsRefuseTextAnId3BlockCannotHold() {
        TempFolder dir;
        const QByteArray song = QByteArray(300, 'm') + tagBlock("Viejo", "Grupo", 1);
        const QString path = dir.write(QStringLiteral("g.mp3"), song);
        QList<QPair<MessageKind, QString>> shown;
        setMessageInterceptor([&](MessageKind kind, const QString& text, MessageButtons) {
            shown.append({kind, text});
            return MessageButton::Ok;
        });
        // Both the title and the comment field must refuse text that Latin-1 cannot encode.
        for (const char* field : {"eTitulo", "eCmtrio"}) {
            shown.clear();
            TfProps props(path);
            props.show();
            // Greek letters have no Latin-1 form, so the save must stop with a warning.
            child<QLineEdit>(props, field)->setText(QStringLiteral("Καλημέρα"));
            QTest::mouseClick(child<QPushButton>(props, "bGrabar"), Qt::LeftButton);
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].first, MessageKind::Warning);
            QCOMPARE(shown[0].second, QStringLiteral("El texto contiene caracteres que una etiqueta ID3v1 no admite"));
            // The file bytes are unchanged, byte for byte.
            QCOMPARE(dir.read(QStringLiteral("g.mp3")), song);
            QVERIFY(props.isVisible()); // the text stays there to be mended
        }
    }

    void propsSaveRetitlesTheSongInBothPlaylists() {
        TempFolder dir;
        const QString song = dir.write(QStringLiteral("a.mp3"), QByteArray(300, 'm') + tagBlock("Viejo", "Grupo", 1));
        const QString named = dir.write(QStringLiteral("b.mp3"), QByteArray(300, 'm') + tagBlock("Otro", "Grupo", 1));
        PlaylistModel list1, list2;
        for (PlaylistModel* m : {&list1, &list2}) {
            m->setDataFolder(dir.path());
            // Each item lists its caption, duration text, encoded path and length in seconds.
            m->appendItems({{"Grupo - Viejo", "03:00", QFile::encodeName(song), 180},
                            {"Grupo - Otro", "", QFile::encodeName(named), 0}});
        }
        list2.rename(1, QStringLiteral("Mi título")); // the user's own title for b.mp3
        // Each file is saved in turn with the title "Nuevo".
        for (const QString& path : {song, named}) {
            TfProps props(path);
            props.show();
            child<QLineEdit>(props, "eTitulo")->setText(QStringLiteral("Nuevo"));
            QTest::mouseClick(child<QPushButton>(props, "bGrabar"), Qt::LeftButton);
        }
        for (PlaylistModel* m : {&list1, &list2}) {
            // Row 0 is recaptioned from the new tag in both lists, and its duration and seconds
            // are kept.
            QCOMPARE(m->data(m->index(0, PlaylistModel::kCaption)).toString(), QStringLiteral("Grupo - Nuevo"));
            QCOMPARE(m->item(0).segs, 180);
            QCOMPARE(m->item(0).duracion, QStringLiteral("03:00"));
        }
        // b.mp3 has a title of the user's: its rows keep what they show.
        QCOMPARE(list1.item(1).caption, QStringLiteral("Grupo - Otro"));
        // The renamed row in list2 keeps the user's title after b.mp3's tag changes.
        QCOMPARE(list2.item(1).caption, QStringLiteral("Mi título"));
    }

    void propsDeleteAsksFirst() {
        TempFolder dir;
        const QByteArray original = QByteArray(300, 'm') + tagBlock("t", "a", 1);
        const QString path = dir.write(QStringLiteral("d.mp3"), original);
        QStringList asked;
        MessageButton answer = MessageButton::No;
        // Records every question and adds a "wrong box" marker if the box is not a Yes/No
        // confirmation, so the final list comparison also checks the box kind.
        setMessageInterceptor([&](MessageKind kind, const QString& text, MessageButtons buttons) {
            asked << text;
            if (kind != MessageKind::Confirmation || buttons != (MessageButton::Yes | MessageButton::No))
                asked << QStringLiteral("wrong box");
            return answer;
        });
        {
            TfProps props(path);
            props.show();
            // Answered No: the file is untouched and the dialog stays open.
            QTest::mouseClick(child<QPushButton>(props, "sbDel"), Qt::LeftButton);
            QCOMPARE(dir.read(QStringLiteral("d.mp3")), original);
            QVERIFY(props.isVisible());
        }
        answer = MessageButton::Yes;
        {
            TfProps props(path);
            props.show();
            QTest::mouseClick(child<QPushButton>(props, "sbDel"), Qt::LeftButton);
            // Answered Yes: the block is overwritten with 128 zero bytes rather than cut off, so
            // the file keeps its 428-byte length, and the dialog closes.
            QCOMPARE(dir.read(QStringLiteral("d.mp3")), QByteArray(300, 'm') + QByteArray(128, '\0'));
            QVERIFY(!props.isVisible());
        }
        // The question was asked once per press, and both boxes were Yes/No confirmations.
        QCOMPARE(asked, QStringList({QStringLiteral("¿En verdad deseas eliminar esta información de la canción?"),
                                     QStringLiteral("¿En verdad deseas eliminar esta información de la canción?")}));
    }

    void propsReadOnlyAndUnreadableFiles() {
        TempFolder dir;
        const QString ro = dir.write(QStringLiteral("ro.mp3"), QByteArray(300, 'm') + tagBlock("t", "a", 1));
        // Removing every write bit makes the file read-only for the dialog.
        QFile::setPermissions(ro, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        {
            TfProps props(ro);
            props.show();
            // On a read-only file both save and delete are disabled, and Image1 appears with a
            // read-only tooltip.
            QVERIFY(!child<QPushButton>(props, "bGrabar")->isEnabled());
            QVERIFY(!child<QPushButton>(props, "sbDel")->isEnabled());
            QVERIFY(child<QLabel>(props, "Image1")->isVisible());
            QCOMPARE(child<QLabel>(props, "Image1")->toolTip(), QStringLiteral("El archivo es de solo lectura"));
        }
        const QString missing = dir.file(QStringLiteral("nada.mp3"));
        TfProps props(missing);
        props.show();
        // For a file that cannot be read, the tabs are hidden, saving is disabled, and lArchivo
        // shows an error line followed by the path.
        QVERIFY(!child<QTabWidget>(props, "pcPestanias")->isVisible());
        QVERIFY(!child<QPushButton>(props, "bGrabar")->isEnabled());
        QCOMPARE(child<QLabel>(props, "lArchivo")->text(), QStringLiteral("¡Error al leer el archivo!\n\n") + missing);
    }

    void popupMenuEnablingAndEntries() {
        TempFolder dir;
        PlaylistModel model;
        model.setDataFolder(dir.path());
        PlaylistView view;
        view.setPlaylistModel(&model);
        model.appendItems({{"uno", "", "/m/uno.wav", 0}, {"dos", "", "/m/dos.mp3", 0}});
        QMenu* menu = view.pmPlaylist();
        QCOMPARE(menu->objectName(), QStringLiteral("pmPlaylist"));
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        // Non-separator entries, in menu order.
        QCOMPARE(texts, QStringList({"Propiedades", "Grabar como WAV", "Editar titulo", "Eliminar todo",
                                     "Grabar Playlist", "Ordenar alfabeticamente"}));

        // With nothing selected, every entry is disabled.
        view.updateMenuEnabling();
        for (QAction* a : menu->actions())
            QVERIFY(!a->isEnabled() || a->isSeparator());
        model.select(0);
        view.updateMenuEnabling();
        QVERIFY(view.miProps()->isEnabled());
        QVERIFY(!view.miGrabarWav()->isEnabled()); // not wired yet
        // Recording as WAV becomes possible only after the view is told it is available.
        view.setGrabarWavAvailable(true);
        view.updateMenuEnabling();
        QVERIFY(view.miGrabarWav()->isEnabled());

        // "Propiedades" on a file that is not MPEG audio.
        QStringList asked;
        setMessageInterceptor([&](MessageKind kind, const QString& text, MessageButtons) {
            asked << (kind == MessageKind::Information ? text : QStringLiteral("wrong box"));
            return MessageButton::Ok;
        });
        view.miProps()->trigger();
        QCOMPARE(asked, QStringList({QStringLiteral("Tipo de archivo desconocido.")}));
    }

    void propertiesOpensTheEditorForMpegFiles() {
        TempFolder dir;
        // The uppercase .MP2 extension still counts as MPEG audio.
        const QString path = dir.write(QStringLiteral("x.MP2"), QByteArray(300, 'm') + tagBlock("t", "a", 1));
        PlaylistModel model;
        model.appendItems({{"x", "", QFile::encodeName(path), 0}});
        PlaylistView view;
        view.setPlaylistModel(&model);
        model.select(0);
        QString shownPath;
        // A zero-delay timer fires inside the editor's modal loop, since propiedades blocks. It
        // records the path the dialog shows and cancels it.
        QTimer::singleShot(0, [&] {
            TfProps* props = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<TfProps*>(w); p && p->isVisible())
                    props = p;
            if (!props)
                return;
            shownPath = props->findChild<QLabel*>(QStringLiteral("lArchivo"))->text();
            props->bCancelClick();
        });
        view.propiedades();
        QCOMPARE(shownPath, path);
    }

    void exportAsksForAFileAndWritesM3u() {
        TempFolder dir;
        PlaylistModel model;
        model.appendItems({{"a", "", "/m/a.mp3", 0}, {"b", "", "/m/b.wav", 0}});
        PlaylistView view;
        view.setPlaylistModel(&model);
        model.select(0);
        QString suffix;
        QStringList filters;
        // Fires inside the save dialog's loop. It records the default suffix and filters, picks
        // "mia" without an extension, and accepts.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                    suffix = d->defaultSuffix();
                    filters = d->nameFilters();
                    d->selectFile(dir.file(QStringLiteral("mia")));
                    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                }
        });
        view.grabarPlaylist();
        QCOMPARE(suffix, QStringLiteral("m3u"));
        QCOMPARE(filters, QStringList({QStringLiteral("Formato M3U (*.m3u)")}));
        // The m3u extension was added to "mia". Each path is written in list order, followed by
        // CRLF.
        QCOMPARE(dir.read(QStringLiteral("mia.m3u")), QByteArray("/m/a.mp3\r\n/m/b.wav\r\n"));
        // The release of the key that closed the dialog is not a command.
        QTest::keyRelease(&view, Qt::Key_Delete);
        // The key release below did not delete anything.
        QCOMPARE(model.count(), 2);
    }

    void keysDeleteAndPlay() {
        PlaylistModel model;
        PlaylistView view;
        view.setPlaylistModel(&model);
        view.show();
        model.appendItems({{"a", "", "/a", 0}, {"b", "", "/b", 0}});
        QSignalSpy play(&view, &PlaylistView::playRequested);
        QSignalSpy add(&view, &PlaylistView::addRequested);
        model.select(1);
        // Return asks to play the selected row, 1.
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(play.count(), 1);
        QCOMPARE(play.at(0).at(0).toInt(), 1);
        // Insert asks for songs to be added.
        QTest::keyClick(&view, Qt::Key_Insert);
        QCOMPARE(add.count(), 1);
        // Delete removes row 1, and the selection moves to the remaining row 0.
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.selectedRow(), 0);
        // A release whose press went elsewhere (the key that closed a dialog) is not ours.
        QTest::keyRelease(&view, Qt::Key_Return);
        QTest::keyRelease(&view, Qt::Key_Delete);
        QCOMPARE(play.count(), 1);
        QCOMPARE(model.count(), 1);
        // Nor is one whose press came before the list lost the keyboard to another window.
        QTest::keyPress(&view, Qt::Key_Delete);
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(&view, &out);
        QTest::keyRelease(&view, Qt::Key_Delete);
        QCOMPARE(model.count(), 1);
        // A full press and release while focused deletes the last item.
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(model.count(), 0);
        // The path column is hidden and only the caption column shows.
        QVERIFY(view.isColumnHidden(PlaylistModel::kPath));
        QVERIFY(!view.isColumnHidden(PlaylistModel::kCaption));
    }

    void clickingTheSelectionIsTheModelsSelection() {
        PlaylistModel model;
        PlaylistView view;
        view.setPlaylistModel(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        model.appendItems({{"a", "", "/a", 0}, {"b", "", "/b", 0}});
        // The row's rectangle is taken after the items are appended, so it points at a real row.
        const QRect r = view.visualRect(model.index(1, 0));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, r.center());
        // A mouse click sets the model's own selected row, not just the view's selection.
        QCOMPARE(model.selectedRow(), 1);
        QSignalSpy play(&view, &PlaylistView::playRequested);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, r.center());
        // A double click on that row asks to play it.
        QCOMPARE(play.count(), 1);
    }
};

QTEST_MAIN(LibraryWindowsTest)
#include "LibraryWindowsTest.moc"
