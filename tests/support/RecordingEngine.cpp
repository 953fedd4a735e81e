/*
 * setEqualizer keeps the last levels and logs them as one "65" line; callsStartingWith filters the
 * log, keeping its order.
 */
#include "support/RecordingEngine.h"

QStringList RecordingEngine::callsStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& c : calls)
        if (c.startsWith(prefix))
            out.append(c);
    return out;
}

void RecordingEngine::setEqualizer(const std::array<std::int8_t, 64>& levels) {
    equalizer = levels;
    QStringList values;
    for (auto v : levels)
        values.append(QString::number(v));
    record(QStringLiteral("65 ") + values.join(QLatin1Char(' ')));
}
