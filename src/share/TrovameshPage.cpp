#include "share/TrovameshPage.h"

#include "share/TransferList.h"

#include <QLabel>
#include <QVBoxLayout>

TrovameshPage::TrovameshPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TrovameshPage"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lEstadoTM"));
    transfers_ = new TransferList(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(status_);
    layout->addWidget(transfers_);
}

void TrovameshPage::setStatus(const QString& text) { status_->setText(text); }
