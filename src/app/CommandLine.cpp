/*
 * Sets each switch from the first argument alone; an empty list leaves both false.
 */
#include "app/CommandLine.h"

CommandLine CommandLine::parse(const QStringList& args) {
    CommandLine cl;
    if (args.isEmpty())
        return cl;
    const QString& first = args.first();
    cl.noAudioCheck = first == QLatin1String("-noaudiocheck");
    cl.reset = first.toUpper() == QLatin1String("-RESET");
    return cl;
}
