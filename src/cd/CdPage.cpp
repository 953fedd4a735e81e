/*
 * Builds the CD page's widgets and its CdPlayer, fills the track list from a drive, and runs rip
 * batches off the window thread. sbCDClick lists the drives once and hands over to cbCDsChange,
 * which opens the selected drive, reads its table of contents into lvPistas and then opens the
 * player on the same drive. sbRipClick turns the list's rows and the settings into a RipBatch and
 * runs it on worker_. The worker posts finishBatch back to the window thread, which joins it and
 * restores the page. The closing_ flag is shared with the listener so it can tell when the page is
 * going away.
 */
#include "cd/CdPage.h"

#include "cd/CdError.h"
#include "cd/CdHandle.h"
#include "cd/CdPlayer.h"
#include "cd/RipBatch.h"
#include "cd/RipWindowListener.h"
#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "engine/TXAPlayer.h"
#include "widgets/SevenSegmentDigit.h"
#include "widgets/SkinButton.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <tuple>

namespace {

// Column 0 holds the caption, the check box and the track number under Qt::UserRole. Columns 1 and
// 2 are hidden and hold start and length as text for sbRipClick to read back. Column 3 is hidden
// and not written here.
constexpr int kColTitulo = 0;
constexpr int kColInicio = 1;
constexpr int kColDuracion = 2;
constexpr int kColEstado = 4;

// All fourteen digits that buildPanel creates, in the same order; idleDigits zeroes each one.
const char* const kDigitNames[] = {"Pista0", "Pista1", "Pistas0", "Pistas1", "Elap0", "Elap1", "Elap2",
                                   "Elap3",  "Elap4",  "Total0",  "Total1",  "Total2", "Total3", "Total4"};

} // namespace

// buildPanel has to run before idleDigits, which dereferences every digit it finds by name. The
// player comes last because its signals refer to the bar and the digits.
CdPage::CdPage(CdPageSettings settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), closing_(std::make_shared<std::atomic<bool>>(false)) {
    setObjectName(QStringLiteral("CdPage"));
    buildControls();
    buildPanel();
    idleDigits();
    // The player (and its engine) comes up with the page, as the decks' engines come up with the window.
    player_ = new CdPlayer(settings_.output, settings_.makeEngine, this);
    connect(player_, &CdPlayer::displayChanged, this, [this] { showDisplay(); });
    // Raised by the engine's events: the box must not hold a message loop open inside them.
    connect(player_, &CdPlayer::deviceError, this,
            [this](const QString& text) { showNotice(window(), MessageKind::Error, text); });
    // Bit i of the mask enables bar_[i]. A mask of 1, for example, enables only the first button,
    // Play.
    connect(player_, &CdPlayer::buttonsChanged, this, [this](unsigned enabled) {
        for (std::size_t i = 0; i < bar_.size(); ++i)
            bar_[i]->setEnabled((enabled & (1u << i)) != 0);
    });
}

CdPage::~CdPage() {
    // The flag is set first because the listener holds the same shared flag and must stop counting
    // on the page before the batch is told to stop.
    closing_->store(true);
    if (batch_)
        batch_->requestStop();
    // The worker's lambda uses this, so the thread is joined before the page's members go away.
    if (worker_.joinable())
        worker_.join();
}

void CdPage::buildControls() {
    cbCDs = new QComboBox(this);
    cbCDs->setObjectName(QStringLiteral("cbCDs"));
    cbCDs->setToolTip(QStringLiteral("Unidades de CD disponibles"));
    cbCDs->setGeometry(4, 4, 220, 22);
    // activated fires only on a user's choice, not on setCurrentIndex, so sbCDClick calls
    // cbCDsChange itself after choosing the index.
    connect(cbCDs, &QComboBox::activated, this, guardedSlot([this] { cbCDsChange(); }));

    sbRefresh = new SkinButton(QStringLiteral("Refrescar"), this);
    sbRefresh->setObjectName(QStringLiteral("sbRefresh"));
    sbRefresh->setToolTip(QStringLiteral("Refresca el contenido del CD"));
    sbRefresh->setGeometry(228, 4, 76, 22);
    connect(sbRefresh, &SkinButton::clicked, this, guardedSlot([this] { cbCDsChange(); }));

    lvPistas = new QTreeWidget(this);
    lvPistas->setObjectName(QStringLiteral("lvPistas"));
    lvPistas->setToolTip(QStringLiteral("Pistas disponibles en el CD"));
    lvPistas->setGeometry(4, 30, 300, 122);
    lvPistas->setRootIsDecorated(false);
    lvPistas->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPistas->setHeaderLabels({QStringLiteral("Titulo"), QStringLiteral("inicio"), QStringLiteral("duracion"),
                               QStringLiteral("Duración"), QStringLiteral("Estado")});
    lvPistas->setColumnWidth(kColTitulo, 200);
    lvPistas->setColumnWidth(kColEstado, 80);
    // The hidden columns exist only to carry each row's start and length to a rip.
    for (int hidden : {1, 2, 3})
        lvPistas->setColumnHidden(hidden, true);

    // Each new button is stored through its member pointer, so sbCDTodo, sbCDNada and sbCDInv
    // exist before the connects below. The buttons sit at x = 4, 104 and 204, each 98 wide.
    const std::pair<SkinButton**, const char*> selection[] = {
        {&sbCDTodo, "Seleccionar todo"}, {&sbCDNada, "Seleccionar nada"}, {&sbCDInv, "Invertir selección"}};
    const char* const names[] = {"sbCDTodo", "sbCDNada", "sbCDInv"};
    for (int i = 0; i < 3; ++i) {
        SkinButton* b = new SkinButton(QString::fromUtf8(selection[i].second), this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setGeometry(4 + i * 100, 156, 98, 22);
        QFont small = b->font();
        small.setPointSize(7); // the three captions fit under the list
        b->setFont(small);
        *selection[i].first = b;
    }
    connect(sbCDTodo, &SkinButton::clicked, this, guardedSlot([this] { sbCDTodoClick(); }));
    connect(sbCDNada, &SkinButton::clicked, this, guardedSlot([this] { sbCDNadaClick(); }));
    connect(sbCDInv, &SkinButton::clicked, this, guardedSlot([this] { sbCDInvClick(); }));

    // Each field is labelled by a buddy label whose text also becomes the field's accessible name.
    auto edit = [this](const char* name, const char* caption, int y) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        QFont small = label->font();
        small.setPointSize(8);
        label->setFont(small);
        label->setGeometry(310, y, 78, 22);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(label->text());
        label->setBuddy(e);
        // Thirty characters matches the left(30) that sbRipClick applies to the CP-1252 artist and
        // album.
        e->setMaxLength(30);
        e->setGeometry(390, y, 224, 22);
        return e;
    };
    eAlbum = edit("eAlbum", "Titulo del CD", 4);
    eArtista = edit("eArtista", "Artista", 30);
}

void CdPage::buildPanel() {
    pCD = new QFrame(this);
    pCD->setObjectName(QStringLiteral("pCD"));
    pCD->setFrameShape(QFrame::StyledPanel);
    pCD->setGeometry(310, 56, 304, 122);

    struct Group {
        const char* label;
        std::initializer_list<const char*> names;
        const char* hint;
        int x;
    };
    const Group groups[] = {{"Pista", {"Pista0", "Pista1"}, "Pista actual", 4},
                            {"", {"Pistas0", "Pistas1"}, "Pistas totales", 36},
                            {"T. Pista", {"Elap0", "Elap1", "Elap2", "Elap3", "Elap4"}, nullptr, 70},
                            {"T. Total", {"Total0", "Total1", "Total2", "Total3", "Total4"}, nullptr, 150}};
    for (const Group& g : groups) {
        // An empty label (the Pistas group) gets no caption, and a null hint gives its digits no
        // tooltip.
        if (*g.label != '\0')
            (new QLabel(QString::fromUtf8(g.label), pCD))->setGeometry(g.x, 2, 70, 16);
        int x = g.x;
        int i = 0;
        for (const char* name : g.names) {
            auto* d = new SevenSegmentDigit(pCD);
            d->setObjectName(QString::fromLatin1(name));
            if (g.hint != nullptr)
                d->setToolTip(QString::fromUtf8(g.hint));
            // In five-digit groups the step after the first and third digit is 17 instead of 14.
            // For T. Pista at x = 70 the digits land at 70, 87, 101, 118 and 132.
            d->setGeometry(x, 20, 13, 24);
            // A gap after the hour and after the minutes.
            x += (g.names.size() == 5 && (i == 0 || i == 2)) ? 17 : 14;
            ++i;
        }
    }

    sbRip = new SkinButton(QStringLiteral("Grabar"), pCD);
    sbRip->setObjectName(QStringLiteral("sbRip"));
    sbRip->setToolTip(QStringLiteral("Convierte las pistas seleccionadas del CD"));
    sbRip->setGeometry(232, 18, 66, 28);
    connect(sbRip, &SkinButton::clicked, this, guardedSlot([this] { sbRipClick(); }));

    auto* bar = new QWidget(pCD);
    bar->setObjectName(QStringLiteral("CdPlayerBar"));
    bar->setGeometry(20, 80, 280, 30);
    // The bar has no hints; its buttons still carry names for screen readers.
    const std::tuple<SkinButton::Glyph, unsigned, const char*> buttons[] = {
        {SkinButton::Play, CdPlayer::Play, "Reproducir CD"},   {SkinButton::Pause, CdPlayer::Pause, "Pausa del CD"},
        {SkinButton::Stop, CdPlayer::Stop, "Detener el CD"},   {SkinButton::Next, CdPlayer::Next, "Pista siguiente"},
        {SkinButton::Previous, CdPlayer::Prev, "Pista anterior"}};
    // playerButton and the buttonsChanged handler treat bar_[i] as the button of bit 1 << i, so
    // the tuples above must stay in the order of those bits.
    int x = 0;
    for (auto [glyph, button, name] : buttons) {
        auto* b = new SkinButton(glyph, bar);
        b->setAccessibleName(QString::fromUtf8(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(x, 0, 56, 30);
        // Each button starts disabled; only the player's buttonsChanged enables it.
        b->setEnabled(false);
        x += 56;
        bar_.push_back(b);
        // The button's flag is captured by value, so each button sends its own click to the
        // player.
        connect(b, &SkinButton::clicked, this, guardedSlot([this, button] {
                    if (player_ != nullptr)
                        player_->click(static_cast<CdPlayer::Button>(button));
                }));
    }
}

// Returns the bar button whose bit equals the argument. For example, 4 gives bar_[2], Stop.
// Anything that is not one of those single bits gives null.
SkinButton* CdPage::playerButton(unsigned button) const {
    for (std::size_t i = 0; i < bar_.size(); ++i)
        if ((1u << i) == button)
            return bar_[i];
    return nullptr;
}

SevenSegmentDigit* CdPage::digit(const QString& name) const { return pCD->findChild<SevenSegmentDigit*>(name); }

void CdPage::setDigits(const QString& text, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* name : names) {
        // A name past the end of text gets a null QChar, and a name with no matching digit is
        // skipped.
        if (SevenSegmentDigit* d = digit(QString::fromLatin1(name)))
            d->setCharacter(i < text.size() ? text[i] : QChar());
        ++i;
    }
}

void CdPage::idleDigits() {
    for (const char* name : kDigitNames)
        digit(QString::fromLatin1(name))->setValue(0);
}

// Does nothing until the player has opened a drive. %.2d pads the counts, so track 7 shows as
// "07".
void CdPage::showDisplay() {
    if (player_ == nullptr || !player_->opened())
        return;
    setDigits(QString::asprintf("%.2d", player_->currentTrack()), {"Pista0", "Pista1"});
    setDigits(QString::asprintf("%.2d", player_->trackCount()), {"Pistas0", "Pistas1"});
    // For 225 seconds, FormatCdTime(3, 45) gives "0:03:45". Dropping the colons leaves "00345",
    // one character for each of the five digits.
    const int elapsed = player_->elapsedSeconds();
    // The time text's colon positions hold no digit: h:mm:ss.
    const QString e = FormatCdTime(elapsed / 60, elapsed % 60).remove(QLatin1Char(':'));
    setDigits(e, {"Elap0", "Elap1", "Elap2", "Elap3", "Elap4"});
    const int total = player_->discSeconds();
    const QString t = FormatCdTime(total / 60, total % 60).remove(QLatin1Char(':'));
    setDigits(t, {"Total0", "Total1", "Total2", "Total3", "Total4"});
}

bool CdPage::sbCDClick() {
    if (opened_)
        return true;
    // opened_ is set before the drives are listed, so this work runs at most once, even when it
    // ends with the no-drives error.
    opened_ = true;

    drives_ = GetCDList();
    if (drives_.empty()) {
        showError(window(), QStringLiteral("No hay unidades de CD en el sistema."));
        return false;
    }
    cbCDs->clear();
    for (const CdDriveInfo& d : drives_)
        cbCDs->addItem(driveCaption(d));
    // A negative stored index becomes 0. An index past the list selects nothing (-1), and
    // cbCDsChange then returns without reading a drive.
    int index = settings_.unidadCD ? settings_.unidadCD() : 0;
    if (index < 0)
        index = 0;
    cbCDs->setCurrentIndex(index < cbCDs->count() ? index : -1);
    cbCDsChange();
    return true;
}

// Returns at once when no listed drive is selected.
void CdPage::cbCDsChange() {
    const int index = cbCDs->currentIndex();
    if (index < 0 || index >= static_cast<int>(drives_.size()))
        return;
    // Playback is stopped and the list and digits are cleared before the drive is opened with
    // default options, that is, with no jitter correction.
    player_->StopCdPlayback();
    lvPistas->clear();
    idleDigits();

    std::unique_ptr<CdHandle> handle = CdHandle::open(drives_[static_cast<std::size_t>(index)], CdOpenOptions{});
    if (!handle)
        raiseError(QStringLiteral("No pude abrir la unidad.\r\n") + AkripErrorText());
    CdToc toc;
    // Without a readable disc the list stays empty, so the player is not opened below.
    if (handle->readToc(toc)) {
        // A disc's CD-Text fills what the user would type; without it his texts stay.
        if (!toc.album.isEmpty())
            eAlbum->setText(toc.album);
        if (!toc.artist.isEmpty())
            eArtista->setText(toc.artist);
        // Start and length are in frames; CdPlayer divides frame counts by 75 to get seconds.
        for (const CdRow& row : audioRows(toc)) {
            auto* item = new QTreeWidgetItem(lvPistas);
            item->setText(kColTitulo, rowCaption(row));
            // The track number is kept apart from the caption so a rip can name the real track.
            item->setData(kColTitulo, Qt::UserRole, row.track);
            item->setText(kColInicio, QString::number(row.start));
            item->setText(kColDuracion, QString::number(row.length));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(kColTitulo, Qt::Checked);
        }
    }
    // The handle is released before the player opens the same drive on its own.
    if (!handle->close())
        raiseError(QStringLiteral("Error al cerrar la unidad.\r\n\r\n") + AkripErrorText());
    if (lvPistas->topLevelItemCount() > 0)
        player_->OpenCdDevice(drives_[static_cast<std::size_t>(index)]);
}

void CdPage::sbCDTodoClick() {
    for (int i = 0; i < lvPistas->topLevelItemCount(); ++i)
        lvPistas->topLevelItem(i)->setCheckState(kColTitulo, Qt::Checked);
}

void CdPage::sbCDNadaClick() {
    for (int i = 0; i < lvPistas->topLevelItemCount(); ++i)
        lvPistas->topLevelItem(i)->setCheckState(kColTitulo, Qt::Unchecked);
}

void CdPage::sbCDInvClick() {
    for (int i = 0; i < lvPistas->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvPistas->topLevelItem(i);
        item->setCheckState(kColTitulo, item->checkState(kColTitulo) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void CdPage::StopCdPlayback() {
    if (player_ != nullptr)
        player_->StopCdPlayback();
}

int CdPage::selectedDrive() const { return cbCDs->currentIndex(); }

bool CdPage::cdPlaying() const { return player_ != nullptr && player_->playing(); }

QString CdPage::trackDigits() const {
    QString text;
    for (const char* name : {"Pista0", "Pista1"})
        text += QString::number(digit(QString::fromLatin1(name))->value());
    return text;
}

// Writes only when the row exists and the text differs from what it already shows.
void CdPage::setStatus(int row, const QString& text) {
    if (QTreeWidgetItem* item = lvPistas->topLevelItem(row); item != nullptr && item->text(kColEstado) != text)
        item->setText(kColEstado, text);
}

// sbRip and the player bar are left out here: sbRip becomes the stop button, and the bar is
// handled through rememberedButtons_.
void CdPage::setBatchControlsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{cbCDs, lvPistas, sbRefresh, eAlbum, eArtista, sbCDTodo, sbCDNada, sbCDInv})
        w->setEnabled(on);
}

void CdPage::sbRipClick() {
    // While a batch runs, the button only asks it to stop. The page is restored later, by
    // finishBatch.
    if (batch_) {
        batch_->requestStop(); // "Alto!"
        return;
    }
    StopCdPlayback();
    // Without a dirRip getter the folder is empty; without calidadRip the quality is 8.
    const QString folder = settings_.dirRip ? settings_.dirRip() : QString();
    RipBatch::prepareFolder(folder);
    const int index = cbCDs->currentIndex();

    RipSettings rip;
    // With no drive selected, rip.drive keeps its default value.
    if (index >= 0 && index < static_cast<int>(drives_.size()))
        rip.drive = drives_[static_cast<std::size_t>(index)];
    rip.folder = folder;
    rip.scratch = settings_.dataFolder + QStringLiteral("Swap.dat");
    rip.calidad = settings_.calidadRip ? settings_.calidadRip() : 8;
    // The 30-character CP-1252 texts are kept alongside the full Unicode names.
    rip.artist = toCp1252(eArtista->text()).left(30);
    rip.album = toCp1252(eAlbum->text()).left(30);
    rip.artistName = eArtista->text();
    rip.albumName = eAlbum->text();
    if (settings_.ripOptions)
        settings_.ripOptions(rip);
    // Every row is passed, checked or not, with its start and length parsed back from the hidden
    // columns.
    std::vector<RipRow> rows;
    for (int i = 0; i < lvPistas->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvPistas->topLevelItem(i);
        rows.push_back(RipRow{item->text(kColTitulo), item->text(kColInicio).toInt(), item->text(kColDuracion).toInt(),
                              item->checkState(kColTitulo) == Qt::Checked, item->data(kColTitulo, Qt::UserRole).toInt()});
    }

    setBatchControlsEnabled(false);
    sbRip->setText(QStringLiteral("Alto!"));
    // The player's buttons are saved and then all disabled, so nothing can be played during the
    // rip; finishBatch restores the saved set.
    rememberedButtons_ = player_ != nullptr ? player_->enabledButtons() : 0;
    if (player_ != nullptr)
        player_->setEnabledButtons(0);

    // These handlers act on the page's list and dialogs.
    RipWindowListener::Handlers handlers;
    handlers.selectRow = [this](int row) {
        if (QTreeWidgetItem* item = lvPistas->topLevelItem(row)) {
            lvPistas->setCurrentItem(item);
            lvPistas->scrollToItem(item);
        }
    };
    handlers.status = [this](int row, const QString& text) { setStatus(row, text); };
    handlers.ask = [this](const QString& text) { return confirm(window(), text); };
    handlers.message = [this](const QString& text) { showError(window(), text); };
    listener_ = std::make_unique<RipWindowListener>(this, std::move(handlers), closing_);
    // The batch keeps a reference to *listener_, so the listener must outlive it; finishBatch
    // resets them in that order.
    batch_ = std::make_unique<RipBatch>(std::move(rip), std::move(rows), *listener_);
    batchError_ = nullptr;
    // Any exception from run is captured into batchError_ before the end is posted, so it is
    // rethrown on the window thread instead of escaping the thread.
    worker_ = std::thread([this] {
        try {
            batch_->run();
        } catch (...) {
            batchError_ = std::current_exception();
        }
        // The queued call takes this as its context object, so Qt drops it if the page is deleted
        // first; the destructor still joins the worker.
        QMetaObject::invokeMethod(this, [this] { finishBatch(); }, Qt::QueuedConnection);
    });
}

void CdPage::finishBatch() {
    // The worker has already posted this call, so the join only waits for the worker to return.
    if (worker_.joinable())
        worker_.join();
    batch_.reset();
    listener_.reset();
    sbRip->setText(QStringLiteral("Grabar"));
    setBatchControlsEnabled(true);
    if (player_ != nullptr)
        player_->setEnabledButtons(rememberedButtons_);
    // Taking the error out with exchange leaves batchError_ empty for the next batch.
    const std::exception_ptr error = std::exchange(batchError_, nullptr);
    // ripFinished is emitted once the page is restored and before any error is reported.
    Q_EMIT ripFinished();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ErrorReporter::report(e);
        }
    }
}
