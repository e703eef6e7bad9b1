#pragma once

#include <QString>
#include <QUrl>

// A clickable link text for rich-text labels: the whole text links to the
// address, drawn blue and underlined. An empty text gives an empty string.
QString hyperlinkFromString(const QString& text, const QUrl& url);
