#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The service's settings file. Each line "key = value" stands for the long option of the same name
// ("listen = 0.0.0.0:8080" is --listen 0.0.0.0:8080), a key alone switches a flag on ("trust-client-ip"),
// and '#' starts a comment. So every option the command line knows, now or later, works there too.
namespace ConfigFile {

inline constexpr const char* kDefaultPath = "/etc/trovamesh/trovamesh.conf";

// The arguments with the file's options put between the program name and the command line's own, so the
// command line wins. The file is the one --config names, else the default path when it exists. Nothing,
// with the reason in error, when a named file cannot be read or a line is not an option.
std::optional<QStringList> withFileOptions(const QStringList& arguments, QString& error);

// The options of one file's text, as arguments; nothing, with the reason in error, on a line that is not one.
std::optional<QStringList> optionsOf(const QByteArray& text, const QString& fileName, QString& error);

} // namespace ConfigFile
