// Access keys (Alt+letter) for menus and buttons in every language: English marks a letter of
// the word ("&File"), Japanese, whose words hold no Latin letter, adds it after the word
// ("ファイル(&F)"), the convention of Japanese desktop software.
#pragma once

#include <QChar>
#include <QString>

namespace quenwick::AccessKeys {

// `text` with `key` as its access key: on the first letter matching it (case-insensitively),
// else "(K)" at the end, before a closing ellipsis. An "&" in the text itself is kept as one.
QString mark(const QString& text, QChar key);
// The text a person reads: the access key's marker removed.
QString plain(const QString& marked);

}  // namespace quenwick::AccessKeys
