// The registration window: what may be typed, the four checks, and the service's replies.
#include "ScriptedService.h"
#include "net/FtpClient.h"
#include "net/NetTestSupport.h"
#include "share/TfNewUser.h"
#include "share/TrovameshClient.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Holds one registration form wired to a ScriptedService. The hooks append every error text to
// errors, and the nick and password of each registration to registered. web is declared first, so
// its port exists before the client is configured, and it is destroyed last.
struct Window {
    ScriptedService web;
    QStringList errors;
    QStringList registered;
    std::unique_ptr<TrovameshClient> client;
    FtpClient worker;
    std::unique_ptr<TfNewUser> form;

    Window() {
        ensureApplication();
        ServiceConfig c;
        c.pickInterface = true;
        c.interfaceAddress = "127.0.0.1";
        // serviceHost carries host and port together, pointing the client at the scripted
        // service's port.
        c.serviceHost = QStringLiteral("127.0.0.1:%1").arg(web.port());
        client = std::make_unique<TrovameshClient>(c, ServiceMessages{});
        TfNewUser::Hooks hooks;
        hooks.error = [this](const QString& t) { errors << t; };
        hooks.registered = [this](const QString& nick, const QString& password) { registered << nick << password; };
        form = std::make_unique<TfNewUser>(*client, worker, hooks);
        // The form is shown, so isVisible() can later tell whether OK closed it.
        form->show();
    }
    void fill(const QString& nick, const QString& pass, const QString& again, const QString& mail) {
        form->eNick->setText(nick);
        form->eContra->setText(pass);
        form->eReContra->setText(again);
        form->eMail->setText(mail);
    }
};

} // namespace

TEST(NewUser, TypingFiltersDropOtherKeys) {
    Window w;
    // Upper-case letters, the space and the dot are dropped, while lower-case letters, digits and
    // '_' stay: "Ana_B 9.x" becomes "na_9x".
    QTest::keyClicks(w.form->eNick, QStringLiteral("Ana_B 9.x"));
    EXPECT_EQ(w.form->eNick->text(), QStringLiteral("na_9x"));
    // The password keeps only lower-case letters and digits: "Se-cr3t!" becomes "ecr3t".
    QTest::keyClicks(w.form->eContra, QStringLiteral("Se-cr3t!"));
    EXPECT_EQ(w.form->eContra->text(), QStringLiteral("ecr3t"));
    QTest::keyClicks(w.form->eMail, QStringLiteral("Ana.b@Mail-x.org"));
    EXPECT_EQ(w.form->eMail->text(), QStringLiteral("na.b@ailx.org"));
    // Editing keys such as Backspace are not filtered out.
    QTest::keyClick(w.form->eMail, Qt::Key_Backspace);
    EXPECT_EQ(w.form->eMail->text(), QStringLiteral("na.b@ailx.or"));
}

// Exactly one message is reported. In the fourth row the nick is empty and the passwords differ,
// yet the empty-password message wins. In the last row, with everything empty, the mail message
// wins.
TEST(NewUser, TheLastFailingCheckIsShownAndNothingIsSent) {
    const struct {
        QString nick, pass, again, mail, message;
    } cases[] = {
        {"", "a", "a", "x@y", "Debes introducir un nombre de usuario"},
        {"ana", "a", "b", "x@y", "Las contraseñas no coinciden"},
        {"ana", "", "", "x@y", "Debes introducir una contraseña"},
        {"", "", "b", "x@y", "Debes introducir una contraseña"},
        {"ana", "a", "a", "xy", "Parece que tu dirección de correo electronico no es correcta"},
        {"", "", "", "", "Parece que tu dirección de correo electronico no es correcta"},
    };
    for (const auto& c : cases) {
        Window w;
        w.fill(c.nick, c.pass, c.again, c.mail);
        w.form->sbOK->click();
        EXPECT_EQ(w.errors, QStringList{c.message});
        // No failing check lets a request reach the service.
        EXPECT_TRUE(w.web.requests().isEmpty());
    }
}

TEST(NewUser, RepliesOfTheService) {
    const QString taken =
        QStringLiteral("El nombre de usuario que has elegido ya ha sido tomado por otro usuario, por favor, elige otro.");
    const struct {
        QByteArray reply;
        QStringList errors;
        bool closed;
    } cases[] = {
        {"Nuevo OK", {QStringLiteral("Has sido dado(a) de alta en Trovamesh.")}, true},
        {"Ya estas en la DB", {taken}, false},
        {"algo raro", {}, false},
    };
    for (const auto& c : cases) {
        Window w;
        // Only the reply body varies between cases. "Nuevo OK" closes the form, the taken-nick
        // reply shows a message, and an unknown body shows nothing and keeps the form open.
        w.web.reply("/bintrova/nuevo.php", {200, c.reply, {}});
        w.form->eNombre->setText(QStringLiteral("Ana María"));
        w.form->ePaterno->setText(QStringLiteral("Pérez"));
        w.form->eMaterno->setText(QStringLiteral("Gómez"));
        w.fill(QStringLiteral("ana_1"), QStringLiteral("s3creto"), QStringLiteral("s3creto"), QStringLiteral("ana@x.org"));
        w.form->sbOK->click();
        EXPECT_EQ(w.errors, c.errors) << c.reply.toStdString();
        EXPECT_EQ(w.form->isVisible(), !c.closed);
        const QStringList expected = c.closed ? QStringList{QStringLiteral("ana_1"), QStringLiteral("s3creto")} : QStringList{};
        EXPECT_EQ(w.registered, expected);
        // After every reply the OK button is enabled again and shows "Continuar".
        EXPECT_EQ(w.form->sbOK->text(), QStringLiteral("Continuar"));
        EXPECT_TRUE(w.form->sbOK->isEnabled());
        ASSERT_EQ(w.web.requests().size(), 1);
        // The body is form-encoded. Non-alphanumeric bytes are escaped ('_' becomes %5F, '@'
        // becomes %40, '.' becomes %2E) and spaces become '+'. Accented letters are one byte each,
        // so í becomes %ED. IP comes from interfaceAddress.
        EXPECT_EQ(w.web.requests()[0].body, "Nick=ana%5F1&Pass=s3creto&Email=ana%40x%2Eorg&Nombre=Ana+Mar%EDa&Paterno=P%E9rez"
                                            "&Materno=G%F3mez&IP=127%2E0%2E0%2E1&Puerto=21");
    }
}

TEST(NewUser, NoServiceIsAnErrorMessage) {
    Window w;
    // The host now names a port from freePort(), where no scripted service listens, so the request
    // fails.
    w.client->config().serviceHost = QStringLiteral("127.0.0.1:%1").arg(freePort());
    w.fill(QStringLiteral("ana"), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a@b"));
    w.form->sbOK->click();
    ASSERT_EQ(w.errors.size(), 1);
    // The message starts with a fixed prefix and a CRLF, followed by text that is not checked.
    EXPECT_TRUE(w.errors[0].startsWith(QStringLiteral("Ha ocurrido un problema al intentar darte de alta:\r\n")));
    EXPECT_TRUE(w.form->isVisible());
}
