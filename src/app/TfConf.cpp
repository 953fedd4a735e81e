/*
 * The options window. The constructor builds a section list and a stack of five pages, and
 * selecting a row shows the page with the same index. The pages are built first, and FormCreate
 * then loads each one from the main window's settings. Most controls write those settings as soon
 * as they change. Closing goes through closeEvent only once: FormClose applies the text fields and
 * the MIDI mapping, tells the main window, and saves the file. The window deletes itself on close,
 * and its destructor stops any MIDI learning aimed at it.
 */
#include "app/TfConf.h"

#include "app/DesktopProxy.h"
#include "app/MidiControls.h"
#include "app/ProcessPriority.h"
#include "app/TfBrowse.h"
#include "app/TfMain.h"
#include "app/WindowChrome.h"
#include "common/ErrorReporter.h"
#include "widgets/AccessibleNames.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

// The main window is the parent, and the Tool flag keeps this window above it. The public hooks
// get their defaults here, so a caller replacing them must do so after construction and before the
// controls are used.
TfConf::TfConf(TfMain& main) : QWidget(&main, Qt::Tool | Qt::WindowStaysOnTopHint), main_(main) {
    setObjectName(QStringLiteral("TfConf"));
    setWindowTitle(QStringLiteral("Configuración"));
    setAttribute(Qt::WA_DeleteOnClose);
    pickFolder = [](QWidget* parent, QString& folder) { return PickFolder(parent, folder); };
    proxySource = desktopProxyEntries;
    midi_ = main.midi();
    changePriority = ChangeProcessPriority;

    auto* layout = new QHBoxLayout(this);
    lbOps_ = new QListWidget(this);
    lbOps_->setObjectName(QStringLiteral("lbOps"));
    lbOps_->setAccessibleName(QStringLiteral("Secciones de la configuración"));
    lbOps_->addItems({QStringLiteral("General"), QStringLiteral("CD Audio"), QStringLiteral("Players"),
                      QStringLiteral("Trovamesh"), QStringLiteral("MIDI")});
    lbOps_->setFixedWidth(100);
    layout->addWidget(lbOps_);

    auto* right = new QVBoxLayout;
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pcOps"));
    pages_->addWidget(buildGeneralPage());
    pages_->addWidget(buildCdAudioPage());
    pages_->addWidget(buildPlayersPage());
    pages_->addWidget(buildTrovameshPage());
    pages_->addWidget(buildMidiPage());
    right->addWidget(pages_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bCerrar_ = new QPushButton(QStringLiteral("Cerrar"), this);
    bCerrar_->setObjectName(QStringLiteral("bCerrar"));
    bottom->addWidget(bCerrar_);
    right->addLayout(bottom);
    layout->addLayout(right, 1);

    // lbOpsClick: the page of the entry's index.
    connect(lbOps_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            pages_->setCurrentIndex(row);
    });
    connect(bCerrar_, &QPushButton::clicked, this, guardedSlot([this] { bCerrarClick(); }));
    // This is set after the connection, so the lambda shows page 0.
    lbOps_->setCurrentRow(0);

    // Must follow the build calls, because each open step fills controls that its build step
    // created.
    FormCreate();
    nameControlsForAccessibility(this);

    // The window is sized from its contents first, then centred on the main window's screen. A
    // 1024×768 area is assumed when there is no screen.
    adjustSize();
    const QScreen* screen = main.screen();
    const QSize area = screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
    move(WindowChrome::centredTopLeft(area, size()));
}

TfConf::~TfConf() {
    // The learner points at this window.
    if (midi_ != nullptr)
        midi_->stopLearning();
}

void TfConf::FormCreate() {
    openGeneralPage();
    openCdAudioPage();
    openPlayersPage();
    openTrovameshPage();
    openMidiPage();
}

void TfConf::showPage(int page) {
    // An out-of-range page is ignored. A valid one changes the list row, and the connection turns
    // that into the page change.
    if (page >= 0 && page < pages_->count())
        lbOps_->setCurrentRow(page);
}

int TfConf::currentPage() const { return pages_->currentIndex(); }

void TfConf::addTrovameshEdit(const QString& objectName, const QString& label, std::function<QString()> get,
                              std::function<void(const QString&)> set, int maxLength) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(objectName);
    // A maxLength of 0 or less keeps the edit's default limit.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (get)
        edit->setText(get());
    extraEdits_->addRow(label, edit);
    // The setter is kept beside its edit so that closing can hand it the final text.
    extras_.push_back({edit, std::move(set)});
}

void TfConf::bCerrarClick() { close(); }

void TfConf::closeEvent(QCloseEvent* event) {
    // The close is accepted every time, but closed_ makes FormClose run at most once, even if
    // close arrives again during the processEvents call in FormClose.
    event->accept();
    if (closed_)
        return;
    closed_ = true;
    guarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TfConf::FormClose() {
    // The new caption is painted through processEvents. User input is excluded there, so clicks
    // and keys are not handled while the changes are applied.
    bCerrar_->setText(QStringLiteral("Aplicando..."));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The fields and the mapping go into the settings before the main window is told and before
    // GrabaConfig writes the file, so the saved file holds them.
    applyTrovameshFields();
    applyMidiMapping();
    main_.optionsClosed(this);
    main_.GrabaConfig();
}
