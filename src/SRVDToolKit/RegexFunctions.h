#pragma once

#include <QString>
#include <QStringList>

#include <regex.h>

namespace SRVD {

// POSIX regular expressions over the UTF-8 text of strings. Flags are the
// POSIX compile flags (REG_EXTENDED by default). Running out of memory throws
// platform::Exception "MemoryError"; a pattern that does not compile simply
// does not match.

// Whether the pattern matches somewhere in the subject; the groups of the
// match that took part are appended to `matches`, in order.
bool regexMatch(const QString& subject, const QString& pattern, QStringList* matches = nullptr,
                int flags = REG_EXTENDED);

// The template with "\N" replaced by the text of group N of the first match
// (the longest number naming a group that took part); other references stay
// as they are. The subject itself when the pattern does not compile or match.
QString regexReplace(const QString& subject, const QString& pattern, const QString& replacementTemplate,
                     int flags = REG_EXTENDED);

} // namespace SRVD
