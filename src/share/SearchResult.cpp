/*
 * Turns the service's search reply into SearchResult rows: replyLines cuts the raw reply into
 * non-empty lines, and fromReplyLine reads each line's name=value items.
 */
#include "SearchResult.h"

#include "common/CommaText.h"
#include "common/Cp1252.h"
#include "share/TransferText.h"

#include <stdexcept>

SearchResult SearchResult::fromReplyLine(const QByteArray& line) {
    const QList<QByteArray> items = CommaText::split(line);
    auto text = [&](const char* name) { return fromCp1252(CommaText::value(items, name)); };
    SearchResult result;
    result.nombre = text("nombre");
    result.bytes = text("tamanio");
    bool isNumber = false;
    const qint64 size = result.bytes.toLongLong(&isNumber);
    // A non-number or a negative size is refused before sizeText formats it. For example, "12a" or
    // "-5" throws, and the message quotes the text as it was received.
    if (!isNumber || size < 0)
        throw std::invalid_argument("'" + result.bytes.toStdString() + "' no es un valor entero válido");
    result.sizeText = ::sizeText(size);
    result.usuario = text("usuario");
    result.ip = text("ip");
    result.puerto = text("puerto");
    result.conexiones = text("conexiones");
    result.titulo = text("titulo");
    result.autor = text("autor");
    result.tipo = text("tipo");
    return result;
}

QList<QByteArray> SearchResult::replyLines(const QByteArray& reply) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    // The loop runs one step past the end so that a last line with no break after it is still
    // added. For "a\r\nb": at i=1 the CR adds "a", the LF is skipped and start becomes 3; at i=4,
    // the end, "b" is added.
    for (qsizetype i = 0; i <= reply.size(); ++i) {
        if (i < reply.size() && reply[i] != '\r' && reply[i] != '\n')
            continue;
        // A break at the start, or two breaks in a row, leaves i equal to start, so no empty line
        // is added.
        if (i > start)
            lines.append(reply.mid(start, i - start));
        if (i + 1 < reply.size() && reply[i] == '\r' && reply[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return lines;
}
