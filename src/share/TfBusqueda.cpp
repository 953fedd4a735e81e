/*
 * A non-modal search window that posts the trimmed search text to busca.php through its own
 * HttpClient, so the window keeps working while the reply is awaited. While a search runs, the
 * text box and the search button are disabled and the "new search" button becomes a stop button.
 * The single requestDone handler puts everything back and either shows one caption row or fills
 * one row per reply line. The hidden columns keep the peer's address, port and byte size in each
 * row, so resultOf can rebuild a whole SearchResult when the user starts downloads.
 */
#include "share/TfBusqueda.h"

#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "net/HttpClient.h"
#include "share/SearchText.h"
#include "share/TrovameshClient.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const char* const kNewSearch = "Nueva busqueda";
const char* const kStop = "Alto!";

// One entry per Column, in enum order; fillRow and the header loop index it by column number.
struct ColumnLook {
    const char* caption;
    int width; // 0: hidden
    bool centred;
};
const ColumnLook kColumns[TfBusqueda::ColumnCount] = {
    {"Nombre", 220, false}, {"Tamaño", 70, true},   {"Usuario", 60, true}, {"Ping", 0, true},
    {"IP", 0, false},       {"Puerto", 0, false},   {"Conexiones", 0, false}, {"Bytes", 0, false},
    {"Titulo", 130, false}, {"Autor", 140, false},  {"Tipo", 0, false},
};

// Enter in the text box must start a search, not press whichever button has focus, so no button
// here becomes the default.
QPushButton* button(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(false); // Enter belongs to the text box
    return b;
}

// The caller's display wins when one is set; only without one does the program-wide reporter get
// the error.
void reportError(const std::function<void(const std::exception&)>& display, const std::exception& e) {
    if (display)
        display(e);
    else
        ErrorReporter::report(e);
}

class EnterKeyFilter : public QObject {
public:
    EnterKeyFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    // Returning true consumes the key, so the line edit never sees Return or Enter. Every other
    // event goes on to the base class unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                guarded(action_);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

} // namespace

// The filter is a child of edit, so it is deleted together with it and needs no other owner.
void runOnEnter(QLineEdit* edit, std::function<void()> action) {
    edit->installEventFilter(new EnterKeyFilter(edit, std::move(action)));
}

// WA_DeleteOnClose makes closing the window delete it, so closeEvent and then FormClose always run
// before the destructor.
TfBusqueda::TfBusqueda(TrovameshClient& client, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), client_(client), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TfBusqueda"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Resultados de la busqueda"));

    auto* label = new QLabel(QStringLiteral("Texto de busuqueda:"), this);
    eTitulo = new QLineEdit(this);
    eTitulo->setObjectName(QStringLiteral("eTitulo"));
    eTitulo->setMaxLength(255);
    eTitulo->setToolTip(QStringLiteral("Escribe aquí lo que deseas buscar"));
    label->setBuddy(eTitulo);
    bBuscar = button(this, "bBuscar", "Buscar!", "Realiza la busqueda");
    QFont bold = bBuscar->font();
    bold.setBold(true);
    bBuscar->setFont(bold);
    bNewBusq = button(this, "bNewBusq", kNewSearch, "Limpia el dialogo de busqueda");
    bBajar = button(this, "bBajar", "Bajar Archivos", "Inicia la descarga de los archivos seleccionados");
    bBajar->setEnabled(false);

    lvBusqueda = new QTreeWidget(this);
    lvBusqueda->setObjectName(QStringLiteral("lvBusqueda"));
    lvBusqueda->setToolTip(QStringLiteral("Resultados de la busqueda"));
    lvBusqueda->setRootIsDecorated(false);
    lvBusqueda->setUniformRowHeights(true);
    lvBusqueda->setAllColumnsShowFocus(true);
    lvBusqueda->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvBusqueda->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvBusqueda->setColumnCount(ColumnCount);
    QTreeWidgetItem* header = lvBusqueda->headerItem();
    for (int c = 0; c < ColumnCount; ++c) {
        header->setText(c, QString::fromUtf8(kColumns[c].caption));
        if (kColumns[c].centred)
            header->setTextAlignment(c, Qt::AlignCenter);
        if (kColumns[c].width > 0)
            lvBusqueda->setColumnWidth(c, kColumns[c].width);
        else
            lvBusqueda->setColumnHidden(c, true);
    }
    // Without this the Tipo column, which is hidden, would take up the spare width.
    lvBusqueda->header()->setStretchLastSection(false);

    // The client is a child of the window, and all its replies arrive through requestDone on this
    // thread.
    http_ = new HttpClient(this);
    connect(http_, &HttpClient::requestDone, this, [this](HttpClient::Request, int error) { httpRequestDone(error); });
    connect(bBuscar, &QPushButton::clicked, this, guardedSlot([this] { bBuscarClick(); }));
    connect(bNewBusq, &QPushButton::clicked, this, guardedSlot([this] { bNewBusqClick(); }));
    connect(bBajar, &QPushButton::clicked, this, guardedSlot([this] { bBajarClick(); }));
    runOnEnter(eTitulo, [this] { bBuscarClick(); });

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(eTitulo, 1);
    top->addWidget(bBuscar);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(bNewBusq);
    bottom->addStretch();
    bottom->addWidget(bBajar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lvBusqueda, 1);
    layout->addLayout(bottom);
    resize(660, 340);

    // Centred on the screen the program shows on.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// No late requestDone can reach the slots while the widgets are being torn down.
TfBusqueda::~TfBusqueda() { http_->disconnect(this); }

bool TfBusqueda::searching() const { return http_->busy(); }

// The trimmed text is written back before checking, so the user sees what was checked. A text that
// fails is reported and nothing is sent. When the client is not logged in, the call returns
// quietly and every control stays as it was.
void TfBusqueda::bBuscarClick() {
    const QString text = eTitulo->text().trimmed();
    eTitulo->setText(text);
    const QString problem = searchTextProblem(text);
    if (!problem.isEmpty()) {
        if (hooks_.information)
            hooks_.information(problem);
        else
            showInformation(this, problem);
        return;
    }
    if (!client_.loggedIn())
        return;
    eTitulo->setEnabled(false);
    bBajar->setEnabled(false);
    bBuscar->setEnabled(false);
    bNewBusq->setText(QString::fromLatin1(kStop));
    showOnly(QStringLiteral("Buscando..."));

    const ServiceConfig& config = client_.config();
    http_->setProxy(config.httpProxyHost, config.httpProxyPort);
    // Kept so that httpRequestDone can compare it with the final location of the reply. The name
    // is resolved against the service base: a base ending in '/' gets busca.php added, otherwise
    // its last path segment is replaced.
    requested_ = client_.serviceBase().resolved(QUrl(QStringLiteral("busca.php")));
    http_->postAsync(requested_, searchBody(config.userName, text));
}

// The order of the tests matters. An abort is checked before the error code, an empty body before
// the location check, and a reply that ended somewhere other than requested_ counts as a missing
// busca.php even when it has lines. bBajar stays disabled here; only addResults enables it.
void TfBusqueda::httpRequestDone(int error) {
    bBuscar->setEnabled(true);
    eTitulo->setEnabled(true);
    bNewBusq->setText(QString::fromLatin1(kNewSearch));
    // Our client ends an abort with an error code of its own; the abort is what the user asked for.
    if (http_->aborted())
        showOnly(QStringLiteral(" Busqueda abortada!"));
    else if (error != 0)
        showOnly(QStringLiteral(" Error:") + http_->errorText());
    else if (SearchResult::replyLines(http_->body()).isEmpty())
        showOnly(QStringLiteral(" La busqueda no produjo resultados."));
    else if (http_->location() != requested_)
        showOnly(QStringLiteral(" El archivo busca.php no se encontró."));
    else
        addResults(http_->body());
}

// The caption goes in the Nombre column and every other column stays empty. bBajar is left as it
// is, so these caption rows cannot be downloaded.
void TfBusqueda::showOnly(const QString& caption) {
    lvBusqueda->clear();
    auto* row = new QTreeWidgetItem(lvBusqueda);
    row->setText(Nombre, caption);
}

// Each line that SearchResult cannot parse is skipped on its own. When every line fails, the
// window shows the same caption as an empty reply.
void TfBusqueda::addResults(const QByteArray& reply) {
    lvBusqueda->clear();
    for (const QByteArray& line : SearchResult::replyLines(reply)) {
        SearchResult result;
        try {
            result = SearchResult::fromReplyLine(line);
        } catch (const std::invalid_argument&) {
            continue; // a row without a size in bytes cannot be downloaded; the others still can
        }
        fillRow(*new QTreeWidgetItem(lvBusqueda), result);
    }
    if (lvBusqueda->topLevelItemCount() == 0)
        showOnly(QStringLiteral(" La busqueda no produjo resultados."));
    else
        bBajar->setEnabled(true);
}

void TfBusqueda::fillRow(QTreeWidgetItem& row, const SearchResult& r) {
    // Order must match the Column enum; the hidden IP, Puerto and Bytes cells carry what a later
    // download needs.
    const QString texts[ColumnCount] = {r.nombre, r.sizeText, r.usuario, r.ping, r.ip,    r.puerto,
                                        r.conexiones, r.bytes, r.titulo, r.autor, r.tipo};
    for (int c = 0; c < ColumnCount; ++c) {
        row.setText(c, texts[c]);
        if (kColumns[c].centred)
            row.setTextAlignment(c, Qt::AlignCenter);
    }
}

// The exact inverse of fillRow, including the hidden columns, so a row round-trips to the same
// SearchResult.
SearchResult TfBusqueda::resultOf(const QTreeWidgetItem& row) {
    SearchResult r;
    r.nombre = row.text(Nombre);
    r.sizeText = row.text(Tamanio);
    r.usuario = row.text(Usuario);
    r.ping = row.text(Ping);
    r.ip = row.text(IP);
    r.puerto = row.text(Puerto);
    r.conexiones = row.text(Conexiones);
    r.bytes = row.text(Bytes);
    r.titulo = row.text(Titulo);
    r.autor = row.text(Autor);
    r.tipo = row.text(Tipo);
    return r;
}

// One button, two jobs. While a search runs it only aborts it, and httpRequestDone then restores
// the captions. Otherwise it empties the text and the list.
void TfBusqueda::bNewBusqClick() {
    if (searching()) {
        http_->abort(); // its completion shows " Busqueda abortada!"
        eTitulo->setEnabled(true);
        return;
    }
    eTitulo->clear();
    lvBusqueda->clear();
    bBajar->setEnabled(false);
}

void TfBusqueda::bBajarClick() {
    // From the first selected row to the end, in list order. The results are taken before any download
    // starts: starting one may ask the user, and the list must not change under the loop.
    QList<SearchResult> chosen;
    for (int i = 0; i < lvBusqueda->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvBusqueda->topLevelItem(i);
        if (row->isSelected())
            chosen << resultOf(*row);
    }
    // The hooks are copied into locals before the loop, and the loop reads only these copies. If
    // startDownload throws, the downloads already started stay started and the rest of the
    // selection is skipped.
    const auto startDownload = hooks_.startDownload;
    const auto generalError = hooks_.generalError;
    if (!startDownload)
        return;
    try {
        for (const SearchResult& result : chosen)
            startDownload(result);
    } catch (const std::exception& e) {
        reportError(generalError, e);
    }
}

void TfBusqueda::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

// Disconnecting comes first. Otherwise the abort's completion would run httpRequestDone on a
// window that is closing.
void TfBusqueda::FormClose() {
    // A search still running ends here, unreported: its window is going away.
    http_->disconnect(this);
    http_->abort();
}
