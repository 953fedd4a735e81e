// The main window's side of the community search: the search box and its "Buscar!" button, and the search
// window they open.
#include "app/TfMain.h"

#include "common/ErrorReporter.h"
#include "share/Downloads.h"
#include "share/TfBusqueda.h"
#include "share/TrovameshPage.h"

#include <QLineEdit>
#include <QPushButton>

void TfMain::wireSearch() {
    connect(trovamesh_->searchButton(), &QPushButton::clicked, this, guardedSlot([this] { sbBuscarClick(); }));
    runOnEnter(trovamesh_->searchBox(), [this] { sbBuscarClick(); });
}

TfBusqueda* TfMain::searchWindow() const { return busqueda_; }

void TfMain::sbBuscarClick() {
    if (!client_)
        return; // the search box opens with the first login, which makes the client
    if (busqueda_ == nullptr) {
        TfBusqueda::Hooks hooks;
        hooks.generalError = [](const std::exception& e) { ErrorReporter::report(e); };
        hooks.startDownload = [this](const SearchResult& result) { startDownload(result); };
        busqueda_ = new TfBusqueda(*client_, hooks, this);
    }
    busqueda_->eTitulo->setText(trovamesh_->searchBox()->text());
    busqueda_->bBuscarClick();
    busqueda_->show();
    busqueda_->raise();
    busqueda_->activateWindow();
}

// The downloads come with the service's client, as the search window does, so they are there whenever it is.
// A result whose file cannot be overwritten throws, which ends the search window's run over the selected rows.
void TfMain::startDownload(const SearchResult& result) {
    if (downloads_ != nullptr)
        downloads_->StartDownload(result);
}
