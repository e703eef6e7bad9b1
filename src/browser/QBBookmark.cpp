#include "QBBookmark.h"

QString QBBookmark::Key::storageKey() const
{
    return QStringLiteral("%1:%2:%3").arg(partition).arg(application, path);
}
