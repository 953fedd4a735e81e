/*
 * Wraps a QTreeView as one deck's song list over a PlaylistModel, sharing the model's selection
 * model so that the model's selectedRow drives the menu, the keys and drags. The deck's commands
 * forward to the model and scroll to the row it returns, and the popup menu's actions call the
 * same commands. Keys act on release, and only when the press arrived here, which pressedKey_
 * tracks. A left-button press on a row arms a drag; moving past the start distance turns it into a
 * copy drag of the selected song's path. Drops from other item views add their songs through
 * AgregaCanciones.
 */
#include "library/PlaylistView.h"

#include "common/ErrorReporter.h"
#include "library/AgregaCanciones.h"
#include "library/LeePlaylist.h"
#include "library/PlaylistModel.h"
#include "library/SongDrag.h"
#include "library/TfProps.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

PlaylistView::PlaylistView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    // Only the first column's header sorts; clicks on any other section do nothing.
    connect(header(), &QHeaderView::sectionClicked, this, guardedSlot([this](int section) {
                if (section == 0)
                    ordenar();
            }));
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT playRequested(index.row());
    });

    pmPlaylist_ = new QMenu(this);
    pmPlaylist_->setObjectName(QStringLiteral("pmPlaylist"));
    // Builds one menu action with an object name and wires its triggered signal to handler,
    // dropping the checked flag.
    auto add = [this](const char* name, const QString& text, auto handler) {
        QAction* a = pmPlaylist_->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, guardedSlot([handler](bool) { handler(); }));
        return a;
    };
    miProps_ = add("miProps", QStringLiteral("Propiedades"), [this] { propiedades(); });
    miGrabarWav_ = add("miGrabarWav", QStringLiteral("Grabar como WAV"), [this] {
        if (model_ && model_->selectedRow() >= 0)
            Q_EMIT grabarWavRequested(model_->selectedRow());
    });
    pmPlaylist_->addSeparator();
    miEditar_ = add("miEditar", QStringLiteral("Editar titulo"), [this] { editarTitulo(); });
    miEliminarTodo_ = add("miEliminarTodo", QStringLiteral("Eliminar todo"), [this] { eliminarTodo(); });
    miGrabarPlaylist_ = add("miGrabarPlaylist", QStringLiteral("Grabar Playlist"), [this] { grabarPlaylist(); });
    miOrdenar_ = add("miOrdenar", QStringLiteral("Ordenar alfabeticamente"), [this] { ordenar(); });
    // No model is set yet here, so every action starts disabled.
    updateMenuEnabling();
}

void PlaylistView::setPlaylistModel(PlaylistModel* model) {
    model_ = model;
    setModel(model);
    // model must not be null. Taking the model's own selection model keeps the view's highlighted
    // row and model_->selectedRow() the same.
    setSelectionModel(model->selectionModel());
    // Every column from kDuracion to the last is hidden, leaving the title column shown.
    for (int c = PlaylistModel::kDuracion; c < PlaylistModel::kColumnCount; ++c)
        setColumnHidden(c, true);
    setColumnWidth(PlaylistModel::kCaption, 257);
}

void PlaylistView::scrollToRow(int row) {
    // A negative or past-end row is ignored, so commands can pass the model's result straight
    // through.
    if (model_ && row >= 0 && row < model_->count())
        scrollTo(model_->index(row, PlaylistModel::kCaption));
}

void PlaylistView::selectCancion(int index) {
    if (!model_)
        return;
    scrollToRow(model_->selectCancion(index));
}

void PlaylistView::eliminar() {
    if (model_)
        scrollToRow(model_->removeSelected());
}

void PlaylistView::subir() {
    if (model_)
        scrollToRow(model_->moveSelectedUp());
}

void PlaylistView::bajar() {
    if (model_)
        scrollToRow(model_->moveSelectedDown());
}

void PlaylistView::eliminarTodo() {
    if (model_)
        model_->clear();
}

void PlaylistView::ordenar() {
    if (model_)
        model_->sortByCaption();
}

void PlaylistView::editarTitulo() {
    if (!model_ || model_->selectedRow() < 0)
        return;
    // Starts in-place editing of the selected song's title cell.
    edit(model_->index(model_->selectedRow(), PlaylistModel::kCaption));
}

void PlaylistView::propiedades() {
    if (!model_ || model_->selectedRow() < 0)
        return;
    openSongProperties(model_->filePath(model_->selectedRow()), window());
}

void PlaylistView::grabarPlaylist() {
    if (!model_)
        return;
    QFileDialog dialog(window());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Formato M3U (*.m3u)"));
    dialog.setDefaultSuffix(QStringLiteral("m3u"));
    dialog.selectFile(QStringLiteral("Playlist.m3u"));
    // Passing false keeps the overwrite confirmation on, so choosing an existing file asks first.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // A cancelled dialog, or one that returns no file, writes nothing.
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (!chosen)
        return;
    QList<QByteArray> paths;
    paths.reserve(model_->count());
    // Paths are collected as raw bytes in list order, one per item.
    for (const PlaylistItem& it : model_->items())
        paths.append(it.path);
    writeM3U(dialog.selectedFiles().front(), paths);
}

void PlaylistView::updateMenuEnabling() {
    const bool on = model_ && model_->selectedRow() >= 0;
    // All actions share one rule: they are enabled only when a song is selected.
    for (QAction* a : pmPlaylist_->actions())
        a->setEnabled(on);
    // Whatever the selection, the WAV action stays disabled until setGrabarWavAvailable(true).
    if (!wavAvailable_)
        miGrabarWav_->setEnabled(false);
}

void PlaylistView::contextMenuEvent(QContextMenuEvent* event) {
    // The enabling is refreshed on every popup, since the selection may have changed since the
    // last one.
    updateMenuEnabling();
    pmPlaylist_->popup(event->globalPos());
}

void PlaylistView::keyPressEvent(QKeyEvent* event) {
    // Auto-repeats do not overwrite the key, so a held key still matches its final release.
    if (!event->isAutoRepeat())
        pressedKey_ = event->key();
    QTreeView::keyPressEvent(event);
}

void PlaylistView::focusOutEvent(QFocusEvent* event) {
    pressedKey_ = 0; // a window or box took the keyboard: the key's release is not ours
    QTreeView::focusOutEvent(event);
}

void PlaylistView::keyReleaseEvent(QKeyEvent* event) {
    // Repeated releases never act: only the final, real release of a key can.
    if (event->isAutoRepeat()) {
        QTreeView::keyReleaseEvent(event);
        return;
    }
    const bool pressedHere = event->key() == pressedKey_;
    // The key is cleared before acting, so one press triggers at most one action. Example: Enter
    // pressed in a message box closes it; its release here finds pressedKey_ at 0 and goes to the
    // base class untouched.
    pressedKey_ = 0;
    if (!pressedHere) {
        QTreeView::keyReleaseEvent(event);
        return;
    }
    guarded([&] {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (model_ && model_->selectedRow() >= 0)
                Q_EMIT playRequested(model_->selectedRow());
            break;
        case Qt::Key_Insert:
            Q_EMIT addRequested();
            break;
        case Qt::Key_Delete:
            eliminar();
            break;
        default:
            // Other keys keep the base handling and are not marked accepted here.
            QTreeView::keyReleaseEvent(event);
            return;
        }
        event->accept();
    });
}

bool PlaylistView::acceptsDrop(const QObject* source, const QMimeData* mime) const {
    // For drags from another application source is null, and qobject_cast then yields null, so
    // only drags started by an item view of this program pass. The list itself is excluded so that
    // a song is never dropped onto its own list.
    return model_ && source != this && qobject_cast<const QAbstractItemView*>(source) &&
           SongDrag::hasPaths(mime);
}

bool PlaylistView::dropSongs(const QObject* source, const QMimeData* mime) {
    if (!acceptsDrop(source, mime))
        return false;
    // The paths are copied out of the mime data before anything is added.
    const QList<QByteArray> paths = SongDrag::paths(mime);
    guarded([&] { AgregaCanciones(*model_, paths, window()); });
    return true;
}

QMimeData* PlaylistView::selectionMimeData() const {
    if (!model_ || model_->selectedRow() < 0)
        return nullptr;
    return SongDrag::mimeData({model_->item(model_->selectedRow()).path});
}

void PlaylistView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    // A press is armed only for the left button on an existing row; a press on empty space never
    // starts a drag.
    dragArmed_ = event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    dragFrom_ = event->position().toPoint();
}

void PlaylistView::mouseMoveEvent(QMouseEvent* event) {
    if (dragArmed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed before exec, so one press starts at most one drag.
        dragArmed_ = false;
        if (QMimeData* songs = selectionMimeData()) {
            auto* drag = new QDrag(this);
            drag->setMimeData(songs);
            // exec blocks until the drop or the cancel; the QDrag is parented to this view.
            drag->exec(Qt::CopyAction, Qt::CopyAction);
            // The release ended the drag, not a click: no in-place editing follows.
            setState(NoState);
            return;
        }
    }
    // Reached when no drag starts, including when nothing is selected.
    QTreeView::mouseMoveEvent(event);
}

void PlaylistView::mouseReleaseEvent(QMouseEvent* event) {
    // Disarming here means a later move with the button down but no fresh press on a row cannot
    // start a drag.
    dragArmed_ = false;
    QTreeView::mouseReleaseEvent(event);
}

void PlaylistView::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting the enter with a copy action is what lets Qt send the move and drop events here.
    if (acceptsDrop(event->source(), event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PlaylistView::dragMoveEvent(QDragMoveEvent* event) {
    // Rechecked on every move so the cursor shows copy only where the drop would be taken.
    if (acceptsDrop(event->source(), event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PlaylistView::dropEvent(QDropEvent* event) {
    // dropSongs repeats the acceptance check, so a rejected drop is ignored and nothing is added.
    if (dropSongs(event->source(), event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
