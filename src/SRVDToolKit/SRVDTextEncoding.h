#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

namespace SRVD {

// One of the string encodings the program can convert text to and from: its
// platform number and constant name.
class SRVDTextEncoding {
    Q_GADGET
public:
    SRVDTextEncoding(std::uint64_t value, QString name);

    // The encodings this system converts, each number once, ordered by their
    // translated names.
    static QList<SRVDTextEncoding> availableEncodings();

    std::uint64_t value() const { return m_value; }
    const QString& name() const { return m_name; }
    // The translation of the name; the name itself when there is none.
    QString localizedName() const;
    QString description() const;

private:
    std::uint64_t m_value;
    QString m_name;
};

} // namespace SRVD
