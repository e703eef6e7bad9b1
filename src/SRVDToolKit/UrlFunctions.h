#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace SRVD {

// The URL's query split at "&" into key → value at the first "=", without any
// percent-decoding; a part without "=" maps to a null QVariant. A later key
// replaces an earlier one. Nothing when the URL has no query or an empty one.
std::optional<QMap<QString, QVariant>> queryParts(const QUrl& url);

// Whether the program may send to a web service at this address: HTTPS to a
// named host, or plain HTTP to a loopback address (it never leaves the
// machine). An empty address means no service: nothing is sent and no name is
// looked up.
bool isSendableServiceUrl(const QUrl& url);

} // namespace SRVD
