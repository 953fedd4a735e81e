// trovamesh-server's request bodies: the form fields, the uploaded shared-file lines, and the scripts' handling
// of a body against a SQLite store holding one member online with a few files. The first byte picks the
// script. A new member's sign-up is left out: its password hash takes a tenth of a second and 64 MiB by design.
#include "FormFields.h"
#include "FuzzSupport.h"
#include "ServiceStore.h"
#include "SharedFileLine.h"
#include "TrovameshService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <array>

namespace {

ServiceStore* store = nullptr;
TrovameshService* service = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv); // Qt Sql loads its drivers through the application
    const auto address = StoreAddress::parse(QStringLiteral("sqlite:") + fuzz::scratchFolder() + QStringLiteral("/t.db"));
    store = new ServiceStore(*address);
    store->open();
    ServiceStore::NewMember pepe;
    pepe.nick = QStringLiteral("pepe");
    pepe.email = QStringLiteral("pepe@example.org");
    pepe.ip = QStringLiteral("127.0.0.1");
    pepe.puerto = 2121;
    pepe.passHash = "not a password hash"; // a login against it fails at once, without hashing
    store->addMember(pepe);
    const qint64 id = store->findMember(QStringLiteral("pepe"))->id;
    store->markOnline(id, pepe.ip, pepe.puerto, QDateTime::currentSecsSinceEpoch());
    store->replaceFiles(id, SharedFileLine::parseAll("Cancion uno.mp3\a4096\aUno\aGrupo\a0\r\n"
                                                     "caf\xe9 con leche.wav\a100\a\a\a0\r\n",
                                                     10));
    service = new TrovameshService(*store, TrovameshService::Settings{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::array<QByteArray, 5> scripts = {"login.php", "logout.php", "recibedb.php", "busca.php",
                                                      "nada.php"};
    fuzz::Input in(data, size);
    const QByteArray& script = scripts[in.byte() % scripts.size()];
    const QByteArray body = in.rest();

    const FormFields fields = FormFields::parse(body);
    (void)SharedFileLine::parseAll(fields.value("Archivos"), 1000);
    (void)SharedFileLine::parseAll(body, 1000);
    try {
        (void)service->handle(script, body, QStringLiteral("127.0.0.1"));
    } catch (const StoreError&) {
        __builtin_trap(); // the store never fails on what a client sends
    }
    return 0;
}
