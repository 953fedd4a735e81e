/*
 * Helpers for the transfer lists: the first free entry ID and a size's display text.
 */
#include "share/TransferText.h"

#include <QLocale>
#include <vector>

int smallestFreeId(const QByteArrayList& idTexts) {
    // There is one flag per possible ID. Given "0", "1", "x" and "3", the answer is 2.
    std::vector<bool> taken(65536, false);
    for (const QByteArray& text : idTexts) {
        bool ok = false;
        const int id = text.toInt(&ok);
        if (ok && id >= 0 && id <= 65535)
            taken[size_t(id)] = true;
    }
    for (int id = 0; id <= 65535; ++id)
        if (!taken[size_t(id)])
            return id;
    return -1;
}

QString noFreeIdMessage() {
    return QStringLiteral(
        "No se encontró un ID de archivo disponible, por favor contacte a Tervalis y mencione este mensaje.");
}

QString sizeText(qint64 bytes) {
    QLocale locale;
    // This forces grouping. The division truncates, so 3456000 bytes gives "3,375KB" with comma
    // grouping.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(bytes / 1024) + QStringLiteral("KB");
}
