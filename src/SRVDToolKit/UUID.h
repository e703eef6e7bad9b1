#pragma once

#include <QString>
#include <QUuid>

namespace SRVD {

// A new random UUID and its text in upper case without braces.
class UUID {
public:
    UUID();
    static UUID uniqueIdentifier() { return UUID(); }

    const QUuid& uuidRef() const { return m_uuidRef; }
    const QString& identifier() const { return m_identifier; }

private:
    QUuid m_uuidRef;
    QString m_identifier;
};

} // namespace SRVD
