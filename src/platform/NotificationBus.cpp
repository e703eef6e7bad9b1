#include "NotificationBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>

#include <atomic>

namespace platform {

namespace {
const QString kPath = QStringLiteral("/org/quenbar/ScriptRelay");
const QString kInterface = QStringLiteral("org.quenbar.ScriptRelay");

// Anyone on the session bus may send on our path: a value of a shape we never
// send is dropped, never read as one of ours (reading it as one crashes).
void dropUnexpected(const QString& signature)
{
    static std::atomic_flag logged;
    if (!logged.test_and_set())
        qWarning("NotificationBus: dropped a value of unexpected type \"%s\" on %s", qPrintable(signature),
                 qPrintable(kPath));
}

QVariant mapFromWire(const QDBusArgument& argument)
{
    if (argument.currentSignature() != QLatin1String("a{sv}")) {
        dropUnexpected(argument.currentSignature());
        return {};
    }
    QVariantMap map;
    argument >> map;
    for (auto it = map.begin(); it != map.end();) {
        it.value() = NotificationBus::fromWire(it.value());
        it = it.value().isValid() ? std::next(it) : map.erase(it);
    }
    return map;
}

QVariant listFromWire(const QDBusArgument& argument)
{
    if (argument.currentSignature() != QLatin1String("av")) {
        dropUnexpected(argument.currentSignature());
        return {};
    }
    QVariantList list;
    argument.beginArray();
    while (!argument.atEnd()) {
        QVariant item;
        argument >> item;
        if (QVariant value = NotificationBus::fromWire(item); value.isValid())
            list.append(std::move(value));
    }
    argument.endArray();
    return list;
}
} // namespace

const QString& NotificationBus::relayServiceName()
{
    static const QString name = QStringLiteral("org.quenbar.ScriptRelay");
    return name;
}

NotificationBus::NotificationBus(QObject* parent) : QObject(parent) {}

NotificationBus::~NotificationBus()
{
    removeAllObservers();
}

bool NotificationBus::isConnected() const
{
    return QDBusConnection::sessionBus().isConnected();
}

QVariant NotificationBus::toWire(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong: return value;
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::ULongLong:
        // Numbers travel as their integer value: true is 1, 2.7 is 2.
        return QVariant(static_cast<int>(value.toDouble()));
    case QMetaType::QDateTime: return QVariant(static_cast<qlonglong>(value.toDateTime().toSecsSinceEpoch()));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            const QVariant wire = toWire(item);
            if (wire.isValid())
                list.append(wire);
        }
        return QVariant::fromValue(list);
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            const QVariant wire = toWire(it.value());
            if (wire.isValid())
                map.insert(it.key(), wire);
        }
        return QVariant::fromValue(map);
    }
    default: return {};
    }
}

QVariant NotificationBus::fromWire(const QVariant& value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusVariant>())
        return fromWire(value.value<QDBusVariant>().variant());
    if (type == QMetaType::QString || type == QMetaType::Int || type == QMetaType::LongLong)
        return value;
    if (type != qMetaTypeId<QDBusArgument>()) {
        dropUnexpected(QString::fromLatin1(value.typeName()));
        return {};
    }
    const auto argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: return mapFromWire(argument);
    case QDBusArgument::ArrayType: return listFromWire(argument);
    default: dropUnexpected(argument.currentSignature()); return {};
    }
}

void NotificationBus::post(const QString& name, const QVariantMap& userInfo)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    post(bus, name, userInfo);
}

bool NotificationBus::post(QDBusConnection& connection, const QString& name, const QVariantMap& userInfo)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    signal << toWire(userInfo);
    return connection.send(signal);
}

void NotificationBus::observe(const QString& name, Observer observer)
{
    observeWithSender(
        name, [observer = std::move(observer)](const QVariantMap& userInfo, const QString&) { observer(userInfo); });
}

void NotificationBus::observeWithSender(const QString& name, SenderObserver observer, SenderFilter wanted)
{
    auto& observers = m_observers[name];
    if (observers.empty())
        QDBusConnection::sessionBus().connect(QString(), kPath, kInterface, name, this, SLOT(deliver(QDBusMessage)));
    observers.push_back({std::move(observer), std::move(wanted)});
}

void NotificationBus::removeAllObservers()
{
    for (const auto& entry : m_observers)
        QDBusConnection::sessionBus().disconnect(QString(), kPath, kInterface, entry.first, this,
                                                 SLOT(deliver(QDBusMessage)));
    m_observers.clear();
}

void NotificationBus::deliver(const QDBusMessage& message)
{
    const auto found = m_observers.find(message.member());
    if (found == m_observers.end())
        return;
    const QString sender = message.service();
    // An observer may add observers: deliver to those present now.
    std::vector<Observing> observers;
    for (const Observing& observing : found->second)
        if (!observing.wanted || observing.wanted(sender))
            observers.push_back(observing);
    if (observers.empty())
        return;
    QVariantMap userInfo;
    if (!message.arguments().isEmpty())
        userInfo = fromWire(message.arguments().constFirst()).toMap();
    for (const Observing& observing : observers)
        observing.observer(userInfo, sender);
}

} // namespace platform
