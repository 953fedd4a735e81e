/*
 * Builds the explorer page and connects its parts. A folder chosen in the tree reaches listFolder,
 * which starts a FolderScan; the scan's sink callbacks fill the ExplorerModel and end the listing.
 * Selected rows become encoded paths under folder_, and these serve both drags and double clicks.
 * split_ holds the tree's width: a handle move by the user updates it, and applySplit sets it on
 * the splitter again on each resize. The Actualizar button and the context menu item both lead to
 * refresh().
 */
#include "library/ExplorerPage.h"

#include "common/DataFolder.h"
#include "common/ErrorReporter.h"
#include "library/ExplorerModel.h"
#include "library/ExplorerView.h"
#include "library/FolderScan.h"
#include "library/SongDrag.h"
#include "widgets/FolderTree.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinPalette.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

ExplorerPage::ExplorerPage(QWidget* parent) : QWidget(parent) {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("Split1"));
    splitter_->setChildrenCollapsible(false);

    dtExplorer_ = new FolderTree(splitter_);
    dtExplorer_->setObjectName(QStringLiteral("dtExplorer"));
    dtExplorer_->setToolTip(QStringLiteral("Unidades y folders en el sistema"));

    model_ = new ExplorerModel(this);
    // The view is created with this page, which it keeps for building drags, and is then moved
    // into the splitter.
    lvExplorer_ = new ExplorerView(this);
    lvExplorer_->setParent(splitter_);
    lvExplorer_->setObjectName(QStringLiteral("lvExplorer"));
    lvExplorer_->setToolTip(QStringLiteral("Canciones en el folder actual"));
    lvExplorer_->setModel(model_);
    // The list uses the tree's palette so both panes look alike.
    lvExplorer_->setPalette(dtExplorer_->palette());
    lvExplorer_->header()->setStretchLastSection(false);
    lvExplorer_->setColumnWidth(ExplorerModel::kArchivo, 144);
    lvExplorer_->setColumnWidth(ExplorerModel::kTitulo, 100);
    lvExplorer_->setColumnWidth(ExplorerModel::kArtista, 100);
    lvExplorer_->setColumnWidth(ExplorerModel::kAlbum, 100);
    lvExplorer_->setColumnWidth(ExplorerModel::kBpm, 50);

    splitter_->addWidget(dtExplorer_);
    splitter_->addWidget(lvExplorer_);
    // When the page grows, only the song list widens. The tree keeps the width split_ gives it.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);

    sbActualizar_ = new SkinButton(QStringLiteral("Actualizar"), this);
    sbActualizar_->setObjectName(QStringLiteral("sbActualizar"));
    sbActualizar_->setFocusPolicy(Qt::NoFocus);
    sbActualizar_->setToolTip(QStringLiteral("Actualizar"));
    lStatus_ = new QLabel(this);
    lStatus_->setObjectName(QStringLiteral("lStatus"));
    QPalette text = lStatus_->palette();
    text.setColor(QPalette::WindowText, QColor(SkinPalette::kGlyph));
    lStatus_->setPalette(text);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(6);
    bottom->addWidget(sbActualizar_);
    bottom->addWidget(lStatus_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(splitter_, 1);
    layout->addLayout(bottom);

    pmPests_ = new QMenu(this);
    pmPests_->setObjectName(QStringLiteral("pmPests"));
    QAction* miReread = pmPests_->addAction(QStringLiteral("Actualizar"));
    miReread->setObjectName(QStringLiteral("miReread"));

    connect(miReread, &QAction::triggered, this, guardedSlot([this] { refresh(); }));
    connect(sbActualizar_, &QAbstractButton::clicked, this, guardedSlot([this] { refresh(); }));
    connect(dtExplorer_, &FolderTree::folderChanged, this, guardedSlot([this](const QString& f) { listFolder(f); }));
    connect(lvExplorer_, &QAbstractItemView::doubleClicked, this, guardedSlot([this] { playSelected(); }));
    // Index 1 is the handle between the tree and the list, so pos is the tree's new width.
    connect(splitter_, &QSplitter::splitterMoved, this, [this](int pos, int index) {
        if (index == 1)
            split_ = pos;
    });
}

ExplorerPage::~ExplorerPage() = default;

void ExplorerPage::setFolder(const QString& folder) {
    // The folder is made absolute, cleaned and given a trailing separator, the same form
    // listFolder stores in folder_, so the comparison below can match. An empty folder or one that
    // is not a directory falls back to dataFolder().
    QString wanted = folder.isEmpty() ? QString() : withTrailingSeparator(QDir::cleanPath(QDir(folder).absolutePath()));
    if (wanted.isEmpty() || !QFileInfo(wanted).isDir())
        wanted = dataFolder();
    dtExplorer_->selectFolder(wanted);
    // Selecting the folder the tree already shows announces nothing.
    if (folder_ != wanted)
        listFolder(wanted);
}

void ExplorerPage::refresh() {
    // Kept before the tree refresh, because the refresh may already list a folder and change
    // folder_.
    const QString before = folder_;
    dtExplorer_->refresh();
    // The tree announces its selection again; without one the listed folder is read again here.
    if (dtExplorer_->selectedFolder().isEmpty() && !before.isEmpty())
        listFolder(before);
}

void ExplorerPage::listFolder(const QString& folder) {
    // Resetting the scan first destroys the previous FolderScan, which cancels it and waits for
    // it. No names or tags of the old folder can then land in the model after folder_ changes.
    scan_.reset();
    folder_ = withTrailingSeparator(folder);
    // Set before the scan starts. finishListing clears it, so listingFinished is emitted once per
    // listing.
    listing_ = true;
    lStatus_->setText(QStringLiteral("Leyendo archivos..."));
    lvExplorer_->setEnabled(true);
    model_->clear();
    FolderScan::Sink sink;
    // For a folder without songs the listing ends as soon as the names arrive. The scan's own done
    // call that follows finds listing_ already false and does nothing.
    sink.names = [this](const QStringList& names) {
        model_->setNames(names);
        if (model_->showsNoSongs()) {
            lvExplorer_->setEnabled(false);
            finishListing();
        }
    };
    sink.tags = [this](int first, const QList<ExplorerTags>& tags) { model_->setTags(first, tags); };
    sink.done = [this] { finishListing(); };
    scan_ = std::make_unique<FolderScan>(this, folder_, std::move(sink));
}

void ExplorerPage::finishListing() {
    // Guards against a second end call, such as the one after an empty folder.
    if (!listing_)
        return;
    listing_ = false;
    lStatus_->clear();
    Q_EMIT listingFinished();
}

QList<QByteArray> ExplorerPage::selectedPaths() const {
    QList<QByteArray> paths;
    if (model_->showsNoSongs())
        return paths;
    QList<int> rows;
    // selectedRows follows the order of selection, and the sort turns it into list order.
    for (const QModelIndex& index : lvExplorer_->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (row < model_->songCount())
            paths.append(QFile::encodeName(folder_ + model_->name(row)));
    return paths;
}

QMimeData* ExplorerPage::selectionMimeData() const {
    const QList<QByteArray> paths = selectedPaths();
    // Nothing selected gives nullptr, so no empty drag starts.
    return paths.isEmpty() ? nullptr : SongDrag::mimeData(paths);
}

void ExplorerPage::playSelected() {
    const QList<QByteArray> paths = selectedPaths();
    // Only the first selected song, in list order, is asked for on deck 1.
    if (!paths.isEmpty())
        Q_EMIT playOnDeck1Requested(QFile::decodeName(paths.front()));
}

void ExplorerPage::setSplitterPosition(int position) {
    // A negative width is stored as 0.
    split_ = std::max(0, position);
    applySplit();
}

void ExplorerPage::applySplit() {
    // The list gets what remains after the tree and the handle. For example, width 800, handle 5
    // and split_ 160 give sizes {160, 635}. On a narrower page the list still keeps at least 1.
    const int rest = splitter_->width() - splitter_->handleWidth() - split_;
    splitter_->setSizes({split_, std::max(1, rest)});
}

void ExplorerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applySplit();
}

void ExplorerPage::contextMenuEvent(QContextMenuEvent* event) {
    // The menu opens at the cursor wherever on the page the request was made.
    pmPests_->popup(event->globalPos());
    event->accept();
}
