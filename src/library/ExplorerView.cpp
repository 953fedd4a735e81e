/*
 * Sets up a QTreeView as a flat list with whole-row, multi-row selection and no editing. startDrag
 * does not use model mime data: it asks the ExplorerPage for the selection's mime data and runs a
 * copy-only QDrag.
 */
#include "library/ExplorerView.h"

#include "library/ExplorerPage.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>

ExplorerView::ExplorerView(ExplorerPage* page) : QTreeView(page), page_(page) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // the rows come sorted by file name
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

void ExplorerView::startDrag(Qt::DropActions) {
    // Only the left button drags songs.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    // The page gives null when no song is selected, and then no drag starts.
    QMimeData* songs = page_->selectionMimeData();
    if (!songs)
        return;
    // The drag is parented to the view. Only a copy is offered and only a copy is the default.
    auto* drag = new QDrag(this);
    drag->setMimeData(songs);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
