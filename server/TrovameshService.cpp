#include "TrovameshService.h"

#include "LoginThrottle.h"
#include "MemberRules.h"
#include "PasswordHash.h"
#include "SharedFileLine.h"
#include "common/Cp1252.h"
#include "common/ServiceReplies.h"

#include <QDateTime>
#include <QHostAddress>
#include <algorithm>
#include <charconv>
#include <cstring>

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

// Appends one name=value item of a reply line, quoted as CommaText::join with Quote::WholeItem quotes it
// (when the value holds a double quote, a comma, a blank or a control character), written straight into
// the reply: building a 500-line reply item by item in buffers of their own took as long as the search.
void appendItem(QByteArray& reply, const char* name, QStringView value) {
    bool quoted = false;
    bool latin1 = true; // Windows-1252 and Latin-1 agree on every character, byte for byte
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        quoted = quoted || u <= u' ' || u == u'"' || u == u',';
        latin1 = latin1 && (u < 0x80 || (u >= 0xA0 && u <= 0xFF));
    }
    const QByteArray converted = latin1 ? QByteArray() : toCp1252(value);
    const qsizetype size = latin1 ? value.size() : converted.size();
    // Writes into room made at once: appending byte by byte cost more than the rest of the reply.
    const qsizetype nameSize = qsizetype(std::strlen(name));
    const qsizetype from = reply.size();
    reply.resize(from + nameSize + 3 + 2 * size);
    char* out = reply.data() + from;
    if (quoted)
        *out++ = '"';
    out = std::copy_n(name, nameSize, out);
    *out++ = '=';
    for (qsizetype i = 0; i < size; ++i) {
        const char byte = latin1 ? char(value[i].unicode()) : converted[i];
        if (quoted && byte == '"')
            *out++ = '"';
        *out++ = byte;
    }
    if (quoted)
        *out++ = '"';
    reply.truncate(out - reply.constData());
}

void appendItem(QByteArray& reply, const char* name, qint64 value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    reply += name;
    reply += '=';
    reply.append(digits, end - digits);
}

bool hasControl(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}
} // namespace

TrovameshService::TrovameshService(ServiceStore& store, Settings settings)
    : now([] { return QDateTime::currentSecsSinceEpoch(); }), store_(store), settings_(std::move(settings)),
      recent_(settings_.loginKey) {}

bool TrovameshService::knownScript(const QByteArray& script) {
    return script == "login.php" || script == "logout.php" || script == "nuevo.php" || script == "recibedb.php" ||
           script == "busca.php";
}

TrovameshService::Step TrovameshService::begin(const QByteArray& script, const QByteArray& body,
                                               const QString& peerIp) {
    if (script == "login.php" || script == "logout.php" || script == "recibedb.php")
        return login(script, body, peerIp);
    if (script == "nuevo.php")
        return nuevo(body, peerIp);
    if (script == "busca.php")
        return busca(body);
    return {{QByteArray(), "unknown script"}, {}};
}

TrovameshService::Outcome TrovameshService::handle(const QByteArray& script, const QByteArray& body,
                                                   const QString& peerIp) {
    Step step = begin(script, body, peerIp);
    if (!step.check)
        return step.outcome;
    check(*step.check);
    return finish(*step.check);
}

TrovameshService::Census TrovameshService::census() {
    return {store_.membersOnline(now() - settings_.offlineAfterSeconds), store_.fileCount()};
}

TrovameshService::Step TrovameshService::login(const QByteArray& script, const QByteArray& body,
                                               const QString& peerIp) {
    Pending pending;
    pending.script = script;
    pending.fields = FormFields::parse(body);
    pending.peerIp = peerIp;
    const QByteArray nick = pending.fields.value("Usuario");
    pending.who = "user=" + nick.left(MemberRules::kMaxNick).toPercentEncoding();
    // An old client is told so before anything costs a password hash (the upload names no version).
    if (script != "recibedb.php" &&
        !MemberRules::versionAtLeast(pending.fields.value("Version"), settings_.minVersion))
        return {{kTooOld, pending.who + " refused"}, {}};
    const auto member = MemberRules::validNick(nick) ? store_.findMember(QString::fromLatin1(nick)) : std::nullopt;
    if (!member)
        return {{kUnknownUser, pending.who + " refused"}, {}};
    pending.member = *member;
    pending.password = pending.fields.value("Contras");
    if (pending.password.size() <= MemberRules::kMaxPassword && passedLately(*member, pending.password, now())) {
        pending.passed = true;
        Outcome outcome = passed(pending);
        outcome.note += " (remembered)";
        return {outcome, {}};
    }
    const qint64 since = now() - LoginThrottle::kWindowSeconds;
    pending.waitMs = LoginThrottle::waitMs(store_.addressFailures(peerIp, since));
    return {{}, std::move(pending)};
}

void TrovameshService::check(Pending& pending) {
    if (pending.script == "nuevo.php") {
        pending.madeHash = PasswordHash::make(pending.password);
        return;
    }
    pending.passed = pending.password.size() <= MemberRules::kMaxPassword &&
                     PasswordHash::verify(pending.member.passHash, pending.password);
}

TrovameshService::Outcome TrovameshService::finish(Pending& pending) {
    if (pending.script == "nuevo.php")
        return passed(pending);
    if (pending.passed) {
        const qint64 at = now();
        recent_.remember(pending.member.id, pending.member.passHash, pending.password, at);
        store_.rememberLogin(pending.member.id, recent_.digest(pending.member.passHash, pending.password), at);
        return passed(pending);
    }
    // Counted before the answer: the member's failures from every address, this one included, decide how
    // long a wrong answer waits; an address already made to wait before its check does not wait twice.
    const qint64 at = now();
    store_.addLoginFailure(pending.member.id, pending.peerIp, at);
    const qint64 failures = store_.memberFailures(pending.member.id, at - LoginThrottle::kWindowSeconds) - 1;
    const int wait = pending.waitMs > 0 ? 0 : LoginThrottle::waitMs(failures);
    return {kWrongPassword, pending.who + " refused", wait};
}

bool TrovameshService::passedLately(const ServiceStore::Member& member, const QByteArray& password, qint64 at) {
    if (recent_.passed(member.id, member.passHash, password, at))
        return true;
    const auto stored = store_.recentLogin(member.id);
    if (!stored || !recent_.matches(stored->digest, stored->since, member.passHash, password, at))
        return false;
    recent_.remember(member.id, member.passHash, password, stored->since);
    return true;
}

TrovameshService::Outcome TrovameshService::passed(Pending& pending) {
    const FormFields& fields = pending.fields;
    const QByteArray& who = pending.who;
    if (pending.script == "login.php") {
        const QByteArray port = fields.value("Puerto");
        if (!MemberRules::validPort(port))
            return {"Puerto invalido", who + " bad port"};
        QString ip = dottedIpv4(pending.peerIp);
        if (settings_.trustClientIp && !dottedIpv4(QString::fromLatin1(fields.value("IPLocal"))).isEmpty())
            ip = dottedIpv4(QString::fromLatin1(fields.value("IPLocal")));
        store_.markOnline(pending.member.id, ip, port.toInt(), now());
        return {kLoginOk, who + " online at " + ip.toLatin1() + ':' + port};
    }
    if (pending.script == "logout.php") {
        store_.markOffline(pending.member.id);
        return {kLogoutOk, who + " offline"};
    }
    if (pending.script == "recibedb.php") {
        // Every good line is counted first: a list over the limit is refused whole, the earlier one stays.
        const QList<SharedFile> files = SharedFileLine::parseAll(fields.value("Archivos"));
        if (files.size() > settings_.maxFilesPerMember)
            return {"La lista tiene " + QByteArray::number(files.size()) + " archivos; el m\xE1ximo es " +
                        QByteArray::number(settings_.maxFilesPerMember) + '.',
                    who + " too many files=" + QByteArray::number(files.size())};
        store_.replaceFiles(pending.member.id, files);
        return {kFilesOk, who + " files=" + QByteArray::number(files.size())};
    }
    // nuevo.php, with its hash made.
    ServiceStore::NewMember member;
    member.nick = QString::fromLatin1(fields.value("Nick"));
    member.passHash = pending.madeHash;
    member.email = QString::fromLatin1(fields.value("Email"));
    member.nombre = fromCp1252(fields.value("Nombre"));
    member.paterno = fromCp1252(fields.value("Paterno"));
    member.materno = fromCp1252(fields.value("Materno"));
    member.ip = settings_.trustClientIp ? dottedIpv4(QString::fromLatin1(fields.value("IP"))) : QString();
    if (member.ip.isEmpty())
        member.ip = dottedIpv4(pending.peerIp);
    const QByteArray port = fields.value("Puerto");
    member.puerto = port.isEmpty() ? 21 : port.toInt();
    if (!store_.addMember(member))
        return {kNameTaken, who + " taken"};
    return {kNewUserOk, who + " registered"};
}

TrovameshService::Step TrovameshService::nuevo(const QByteArray& body, const QString& peerIp) {
    Pending pending;
    pending.script = "nuevo.php";
    pending.fields = FormFields::parse(body);
    pending.peerIp = peerIp;
    const FormFields& fields = pending.fields;
    const QByteArray nick = fields.value("Nick");
    pending.password = fields.value("Pass");
    const QByteArray who = pending.who = "nick=" + nick.left(MemberRules::kMaxNick).toPercentEncoding();
    if (!MemberRules::validNick(nick))
        return {{"Nick invalido", who + " bad nick"}, {}};
    if (!MemberRules::validPassword(pending.password))
        return {{"Contrase\xF1" "a invalida", who + " bad password"}, {}};
    if (!MemberRules::validEmail(fields.value("Email")))
        return {{"Correo invalido", who + " bad e-mail"}, {}};
    for (const char* name : {"Nombre", "Paterno", "Materno"})
        if (!MemberRules::validName(fields.value(name)))
            return {{"Nombre invalido", who + " bad name"}, {}};
    const QByteArray port = fields.value("Puerto");
    if (!port.isEmpty() && !MemberRules::validPort(port))
        return {{"Puerto invalido", who + " bad port"}, {}};
    if (store_.findMember(QString::fromLatin1(nick)))
        return {{kNameTaken, who + " taken"}, {}};
    return {{}, std::move(pending)};
}

TrovameshService::Step TrovameshService::busca(const QByteArray& body) {
    const FormFields fields = FormFields::parse(body);
    const QByteArray nick = fields.value("usuario");
    const QString text = fromCp1252(fields.value("cadena")).trimmed();
    const QByteArray who = "user=" + nick.left(MemberRules::kMaxNick).toPercentEncoding();
    // The trigram indexes need three characters; shorter texts and control characters find nothing.
    if (text.size() < kMinSearch || text.size() > kMaxSearch || hasControl(text))
        return {{QByteArray(), who + " results=0"}, {}};
    const qint64 since = now() - settings_.offlineAfterSeconds;
    const auto hits = store_.search(text, fromCp1252(nick), since, settings_.maxResults);
    QByteArray reply;
    reply.reserve(hits.size() * 192);
    for (const ServiceStore::Hit& hit : hits) {
        if (!reply.isEmpty())
            reply += "\r\n";
        appendItem(reply, "nombre", hit.nombre);
        reply += ',';
        appendItem(reply, "tamanio", hit.tamanio);
        reply += ',';
        appendItem(reply, "usuario", hit.usuario);
        reply += ',';
        appendItem(reply, "ip", hit.ip);
        reply += ',';
        appendItem(reply, "puerto", hit.puerto);
        reply += ',';
        appendItem(reply, "conexiones", hit.conexiones);
        reply += ',';
        appendItem(reply, "titulo", hit.titulo);
        reply += ',';
        appendItem(reply, "autor", hit.autor);
        reply += ',';
        appendItem(reply, "tipo", hit.tipo);
    }
    return {{reply, who + " results=" + QByteArray::number(hits.size())}, {}};
}
