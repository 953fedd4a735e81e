#include "TrovameshService.h"

#include "common/CommaText.h"
#include "FormFields.h"
#include "MemberRules.h"
#include "PasswordHash.h"
#include "SharedFileLine.h"
#include "common/Cp1252.h"
#include "common/ServiceReplies.h"

#include <QDateTime>
#include <QHostAddress>

namespace {

using namespace ServiceReplies;

// The address to publish: a dotted IPv4 address, or nothing.
QString dottedIpv4(const QString& text) {
    QHostAddress address;
    if (!address.setAddress(text))
        return {};
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : QString();
}

QByteArray item(const char* name, const QString& value) { return QByteArray(name) + '=' + toCp1252(value); }

bool hasControl(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}
} // namespace

TrovameshService::TrovameshService(ServiceStore& store, Settings settings)
    : now([] { return QDateTime::currentSecsSinceEpoch(); }), store_(store), settings_(std::move(settings)) {}

bool TrovameshService::knownScript(const QByteArray& script) {
    return script == "login.php" || script == "logout.php" || script == "nuevo.php" || script == "recibedb.php" ||
           script == "busca.php";
}

TrovameshService::Outcome TrovameshService::handle(const QByteArray& script, const QByteArray& body,
                                                   const QString& peerIp) {
    if (script == "login.php")
        return login(body, peerIp);
    if (script == "logout.php")
        return logout(body);
    if (script == "nuevo.php")
        return nuevo(body, peerIp);
    if (script == "recibedb.php")
        return recibedb(body);
    if (script == "busca.php")
        return busca(body);
    return {QByteArray(), "unknown script"};
}

TrovameshService::Auth TrovameshService::authenticate(const QByteArray& nick, const QByteArray& password,
                                                      const QByteArray* version) {
    // An old client is told so before anything costs a password hash.
    if (version != nullptr && !MemberRules::versionAtLeast(*version, settings_.minVersion))
        return {kTooOld};
    if (!MemberRules::validNick(nick))
        return {kUnknownUser};
    const auto member = store_.findMember(QString::fromLatin1(nick));
    if (!member)
        return {kUnknownUser};
    if (password.size() > MemberRules::kMaxPassword)
        return {kWrongPassword};
    const qint64 at = now();
    if (!recent_.passed(member->id, member->passHash, password, at)) {
        if (!PasswordHash::verify(member->passHash, password))
            return {kWrongPassword};
        recent_.remember(member->id, member->passHash, password, at);
    }
    return {QByteArray(), member->id};
}

TrovameshService::Outcome TrovameshService::login(const QByteArray& body, const QString& peerIp) {
    const FormFields fields = FormFields::parse(body);
    const QByteArray nick = fields.value("Usuario");
    const QByteArray version = fields.value("Version");
    const Auth auth = authenticate(nick, fields.value("Contras"), &version);
    const QByteArray who = "user=" + nick.left(MemberRules::kMaxNick).toPercentEncoding();
    if (!auth.refusal.isEmpty())
        return {auth.refusal, who + " refused"};
    const QByteArray port = fields.value("Puerto");
    if (!MemberRules::validPort(port))
        return {"Puerto invalido", who + " bad port"};
    QString ip = dottedIpv4(peerIp);
    if (settings_.trustClientIp && !dottedIpv4(QString::fromLatin1(fields.value("IPLocal"))).isEmpty())
        ip = dottedIpv4(QString::fromLatin1(fields.value("IPLocal")));
    store_.markOnline(auth.memberId, ip, port.toInt(), now());
    return {kLoginOk, who + " online at " + ip.toLatin1() + ':' + port};
}

TrovameshService::Outcome TrovameshService::logout(const QByteArray& body) {
    const FormFields fields = FormFields::parse(body);
    const QByteArray nick = fields.value("Usuario");
    const QByteArray version = fields.value("Version");
    const Auth auth = authenticate(nick, fields.value("Contras"), &version);
    const QByteArray who = "user=" + nick.left(MemberRules::kMaxNick).toPercentEncoding();
    if (!auth.refusal.isEmpty())
        return {auth.refusal, who + " refused"};
    store_.markOffline(auth.memberId);
    return {kLogoutOk, who + " offline"};
}

TrovameshService::Outcome TrovameshService::nuevo(const QByteArray& body, const QString& peerIp) {
    const FormFields fields = FormFields::parse(body);
    const QByteArray nick = fields.value("Nick");
    const QByteArray password = fields.value("Pass");
    const QByteArray who = "nick=" + nick.left(MemberRules::kMaxNick).toPercentEncoding();
    if (!MemberRules::validNick(nick))
        return {"Nick invalido", who + " bad nick"};
    if (!MemberRules::validPassword(password))
        return {"Contrase\xF1" "a invalida", who + " bad password"};
    if (!MemberRules::validEmail(fields.value("Email")))
        return {"Correo invalido", who + " bad e-mail"};
    for (const char* name : {"Nombre", "Paterno", "Materno"})
        if (!MemberRules::validName(fields.value(name)))
            return {"Nombre invalido", who + " bad name"};
    const QByteArray port = fields.value("Puerto");
    if (!port.isEmpty() && !MemberRules::validPort(port))
        return {"Puerto invalido", who + " bad port"};
    if (store_.findMember(QString::fromLatin1(nick)))
        return {kNameTaken, who + " taken"};

    ServiceStore::NewMember member;
    member.nick = QString::fromLatin1(nick);
    member.passHash = PasswordHash::make(password);
    member.email = QString::fromLatin1(fields.value("Email"));
    member.nombre = fromCp1252(fields.value("Nombre"));
    member.paterno = fromCp1252(fields.value("Paterno"));
    member.materno = fromCp1252(fields.value("Materno"));
    member.ip = settings_.trustClientIp ? dottedIpv4(QString::fromLatin1(fields.value("IP"))) : QString();
    if (member.ip.isEmpty())
        member.ip = dottedIpv4(peerIp);
    member.puerto = port.isEmpty() ? 21 : port.toInt();
    if (!store_.addMember(member))
        return {kNameTaken, who + " taken"};
    return {kNewUserOk, who + " registered"};
}

TrovameshService::Outcome TrovameshService::recibedb(const QByteArray& body) {
    const FormFields fields = FormFields::parse(body);
    const QByteArray nick = fields.value("Usuario");
    const Auth auth = authenticate(nick, fields.value("Contras"), nullptr);
    const QByteArray who = "user=" + nick.left(MemberRules::kMaxNick).toPercentEncoding();
    if (!auth.refusal.isEmpty())
        return {auth.refusal, who + " refused"};
    const QList<SharedFile> files = SharedFileLine::parseAll(fields.value("Archivos"), settings_.maxFilesPerMember);
    store_.replaceFiles(auth.memberId, files);
    return {kFilesOk, who + " files=" + QByteArray::number(files.size())};
}

TrovameshService::Outcome TrovameshService::busca(const QByteArray& body) {
    const FormFields fields = FormFields::parse(body);
    const QByteArray nick = fields.value("usuario");
    const QString text = fromCp1252(fields.value("cadena")).trimmed();
    const QByteArray who = "user=" + nick.left(MemberRules::kMaxNick).toPercentEncoding();
    // The trigram indexes need three characters; shorter texts and control characters find nothing.
    if (text.size() < kMinSearch || text.size() > kMaxSearch || hasControl(text))
        return {QByteArray(), who + " results=0"};
    const qint64 since = now() - settings_.offlineAfterSeconds;
    const auto hits = store_.search(text, fromCp1252(nick), since, settings_.maxResults);
    QByteArray reply;
    for (const ServiceStore::Hit& hit : hits) {
        if (!reply.isEmpty())
            reply += "\r\n";
        reply += CommaText::join({item("nombre", hit.nombre), item("tamanio", QString::number(hit.tamanio)),
                                  item("usuario", hit.usuario), item("ip", hit.ip),
                                  item("puerto", QString::number(hit.puerto)),
                                  item("conexiones", QString::number(hit.conexiones)), item("titulo", hit.titulo),
                                  item("autor", hit.autor), item("tipo", hit.tipo)},
                                 CommaText::Quote::WholeItem);
    }
    return {reply, who + " results=" + QByteArray::number(hits.size())};
}
