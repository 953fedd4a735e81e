/*
 * Turns a settings file into long-option arguments placed ahead of the command line's own.
 * withFileOptions finds the file through namedFile and passes its text to optionsOf, which turns
 * each line into one argument or stops at the first bad line with "file:line: reason" in error.
 * The merged list keeps the program name first, then the file's options, then the original
 * arguments.
 */
#include "ConfigFile.h"

#include <QFile>
#include <QRegularExpression>

namespace ConfigFile {

namespace {

const QString kConfigOption = QStringLiteral("--config");

// The file --config names (as "--config FILE" or "--config=FILE"); empty when the command line names none.
QString namedFile(const QStringList& arguments, bool& named) {
    named = false;
    QString file;
    // Scanning starts after the program name; a later --config replaces an earlier one, a bare
    // --config with nothing after it is ignored, and "--" ends the scan.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == kConfigOption && i + 1 < arguments.size()) {
            named = true;
            file = arguments.at(++i);
        } else if (argument.startsWith(kConfigOption + QLatin1Char('='))) {
            named = true;
            file = argument.mid(kConfigOption.size() + 1);
        } else if (argument == QLatin1String("--")) {
            break;
        }
    }
    return file;
}

QString unquoted(const QString& value) {
    // Strips one pair of surrounding quotes, so "a b" gives a b, while a lone quote is kept.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

std::optional<QStringList> optionsOf(const QByteArray& text, const QString& fileName, QString& error) {
    static const QRegularExpression key(QStringLiteral("^[a-z0-9][a-z0-9-]*$"));
    QStringList options;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (qsizetype number = 0; number < lines.size(); ++number) {
        // Trimming also drops the \r of a CRLF file, since lines are split on \n only.
        const QString line = lines.at(number).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = (equals < 0 ? line : line.left(equals)).trimmed();
        const auto fail = [&](const QString& why) {
            // The loop index counts from zero, while the line numbers in errors count from one.
            error = QStringLiteral("%1:%2: %3").arg(fileName).arg(number + 1).arg(why);
            return std::nullopt;
        };
        if (!key.match(name).hasMatch())
            return fail(QStringLiteral("\"%1\" is not an option name").arg(name));
        if (name == QLatin1String("config"))
            return fail(QStringLiteral("a settings file cannot name another"));
        // One "--name=value" argument: a flag given a value is refused by name, not as a stray argument.
        if (equals < 0)
            options << QStringLiteral("--") + name;
        else
            options << QStringLiteral("--%1=%2").arg(name, unquoted(line.mid(equals + 1).trimmed()));
    }
    return options;
}

std::optional<QStringList> withFileOptions(const QStringList& arguments, QString& error) {
    bool named = false;
    QString fileName = namedFile(arguments, named);
    if (!named) {
        // Without --config the default file is optional: when it is absent, the arguments come
        // back unchanged.
        fileName = QString::fromLatin1(kDefaultPath);
        if (!QFile::exists(fileName))
            return arguments;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return std::nullopt;
    }
    const auto options = optionsOf(file.readAll(), fileName, error);
    if (!options)
        return std::nullopt;
    QStringList merged;
    merged << arguments.value(0) << *options << arguments.mid(1);
    return merged;
}

} // namespace ConfigFile
