/*
 * Checks a trimmed search text before it is posted, and builds the form body for the search,
 * passing both fields through FormEncode.
 */
#include "SearchText.h"

#include "share/FormEncode.h"

#include <QStringList>

namespace {
const QString kForbiddenCharacters = QStringLiteral("\\/:*?\"<>|");
const QStringList kForbiddenWords{QStringLiteral("mp3"), QStringLiteral(".mp3"), QStringLiteral("mp2"),
                                  QStringLiteral(".mp2"), QStringLiteral("mpg"), QStringLiteral(".mpg"),
                                  QStringLiteral("mpeg"), QStringLiteral(".mpeg"), QStringLiteral(".mp"),
                                  QStringLiteral("wav"), QStringLiteral(".wav"), QStringLiteral(".wa")};
} // namespace

QString searchTextProblem(const QString& trimmed) {
    QString problem;
    if (trimmed.size() < 3)
        problem = QStringLiteral("El texto de busqueda es muy corto, deben ser por lo menos 3 caracteres.");
    for (QChar c : trimmed) {
        if (kForbiddenCharacters.contains(c)) {
            QStringList shown;
            // The message lists every forbidden character, separated by blanks, not only the one
            // that was found.
            for (QChar f : kForbiddenCharacters)
                shown << QString(f);
            problem = QStringLiteral("El texto de busqueda no puede contener estos caracteres: ") + shown.join(' ');
            break;
        }
    }
    // The whole text is compared with each word, so "mp3 rock" passes. Only an exact match such as
    // ".wav" is refused.
    if (kForbiddenWords.contains(trimmed)) // letter case counts: MP3 may be searched
        problem = QStringLiteral("No puedes buscar eso.");
    return problem;
}

QByteArray searchBody(const QByteArray& userName, const QString& text) {
    return "usuario=" + FormEncode(userName) + "&cadena=" + FormEncode(text);
}
