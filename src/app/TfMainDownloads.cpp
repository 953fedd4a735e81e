// The main window's side of the downloads: the scheduler on the service's workers, the transfer list's popup
// and double-click, and DownLst.dat: read at the first press of the service button, written within seconds of
// every change that a restart must see once the user has logged in, and at closing.
#include "app/TfMain.h"

#include "common/ErrorDJ.h"
#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "share/DownloadListKeeper.h"
#include "share/Downloads.h"
#include "share/THiloTM.h"
#include "share/TransferList.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshPage.h"

void TfMain::attachDownloads(THiloTM& service) {
    if (downloads_ != nullptr)
        return;
    Downloads::Hooks hooks;
    hooks.config = [this] { return serviceConfig(); };
    // The workers' events and the timer's tick raise these: each box returns at once, so no message loop runs
    // inside a socket's handler (a transfer's socket may be deleted under it).
    hooks.info = [this](const QString& text) { showNotice(this, MessageKind::Information, text); };
    hooks.error = [this](const QString& text) { showNotice(this, MessageKind::Error, text); };
    hooks.generalError = hooks.error;
    hooks.ask = [this](const QString& text, std::function<void(bool)> answered) {
        askLater(this, MessageKind::Confirmation, text, MessageButton::Yes | MessageButton::No,
                 [answered = std::move(answered)](MessageButton b) { answered(b == MessageButton::Yes); });
    };
    // Deleting an entry is the user's own click.
    hooks.confirm = [this](const QString& text) { return confirm(this, text); };
    hooks.yesNoCancel = [this](const QString& text) {
        return showMessage(this, MessageKind::Confirmation, text,
                           MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
    };
    hooks.relogin = [this] {
        if (client_)
            client_->Relogin();
    };
    downloads_ = new Downloads({&service.worker(0), &service.worker(1), &service.worker(2)}, *trovamesh_->transfers(),
                               hooks, this);
    // The scheduler runs on every tick of the service timer, which the login starts.
    connect(&service.timer(), &QTimer::timeout, downloads_, &Downloads::tick);
}

void TfMain::openTransferList() {
    TransferList* list = trovamesh_->transfers();
    Downloads::LoadDownloadList(*list, options_.dataFolder);
    listKeeper_ = new DownloadListKeeper(
        *list, options_.dataFolder,
        [this](const QString& text) { showNotice(this, MessageKind::Error, text); }, this);
    connect(list, &TransferList::deleteRequested, this, guardedSlot([this, list](int id) {
        const auto ask = [this](const QString& text) { return confirm(this, text); };
        if (downloads_ != nullptr)
            downloads_->deleteEntry(id);
        else // no worker runs before the service exists
            Downloads::deleteEntry(*list, id, ask, {nullptr, nullptr, nullptr});
    }));
    connect(list, &TransferList::summaryRequested, this, guardedSlot([this, list](int id) {
        const QString text = Downloads::summary(*list, id);
        if (!text.isEmpty())
            showInformation(this, text);
    }));
}

void TfMain::saveDownloadListAtClose() {
    if (!loggedInThisRun_)
        return;
    try {
        if (listKeeper_ != nullptr)
            listKeeper_->saveNow();
        else
            Downloads::SaveDownloadList(*trovamesh_->transfers(), options_.dataFolder);
    } catch (const std::exception& e) {
        showError(this, exceptionText(e));
    }
}
