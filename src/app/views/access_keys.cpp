/*
 * Inserts and strips Qt's "&" access-key markers. `mark` first escapes every literal "&" as "&&",
 * so its scan must skip the second character of each pair. `plain` undoes both the in-word marker
 * and the appended "(&K)" form.
 */
#include "app/views/access_keys.h"

namespace quenwick::AccessKeys {

QString mark(const QString& text, QChar key) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == QLatin1Char('&')) {
            ++i;  // an escaped "&&" is no letter
            continue;
        }
        // The first match wins, for example mark("Save as", 'a') gives "S&ave as".
        if (escaped[i].toLower() == key.toLower()) return escaped.insert(i, QLatin1Char('&'));
    }
    // No letter matched: with key 'x', "Open…" becomes "Open(&X)…", the suffix going before the
    // ellipsis.
    const QString suffix = QStringLiteral("(&") + key.toUpper() + QLatin1Char(')');
    const QString ellipsis(QChar(0x2026));
    if (escaped.endsWith(ellipsis)) return escaped.left(escaped.size() - 1) + suffix + ellipsis;
    return escaped + suffix;
}

QString plain(const QString& marked) {
    QString out;
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked[i] == QLatin1Char('&')) {
            // "(&F)" goes whole; "&&" is one "&"; otherwise the marker alone.
            if (i > 0 && marked[i - 1] == QLatin1Char('(') && i + 2 < marked.size() &&
                marked[i + 2] == QLatin1Char(')')) {
                // The "(" was already copied to `out`, so chop drops it; i += 2 lands on ")",
                // which the loop's ++i then skips.
                out.chop(1);
                i += 2;
                continue;
            }
            if (i + 1 < marked.size() && marked[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += marked[i];
    }
    return out;
}

}  // namespace quenwick::AccessKeys
