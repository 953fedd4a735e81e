#pragma once

#include <QDialog>
#include <functional>

class FtpClient;
class QLineEdit;
class QPushButton;
class TrovameshClient;

// "Nuevo usuario": the registration form. Nick and passwords take only 0–9, '_' and a–z; the e-mail only
// '.', 0–9, '@', '_' and a–z. Every message of this window shows as an error.
class TfNewUser : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString&)> error;
        // A registration went through: the nick and password for the options window's fields.
        std::function<void(const QString&, const QString&)> registered;
    };

    TfNewUser(TrovameshClient& client, FtpClient& worker, Hooks hooks, QWidget* parent = nullptr);

    // The first check that fails, later ones replacing earlier ones; empty when all pass.
    QString check() const;
    void sbOKClick();

    QLineEdit *eNombre, *ePaterno, *eMaterno, *eNick, *eContra, *eReContra, *eMail;
    QPushButton *sbOK, *sbCancelar;

private:
    TrovameshClient& client_;
    FtpClient& worker_;
    Hooks hooks_;
};
