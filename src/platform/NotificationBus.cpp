#include "NotificationBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>

namespace platform {

namespace {
const QString kPath = QStringLiteral("/org/quenbar/ScriptRelay");
const QString kInterface = QStringLiteral("org.quenbar.ScriptRelay");

QVariantMap mapFromWire(const QDBusArgument& argument)
{
    QVariantMap map;
    argument >> map;
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value() = NotificationBus::fromWire(it.value());
    return map;
}
} // namespace

const QString& NotificationBus::relayServiceName()
{
    static const QString name = QStringLiteral("org.quenbar.ScriptRelay");
    return name;
}

NotificationBus::NotificationBus(QObject* parent)
    : QObject(parent)
{
}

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
    case QMetaType::LongLong:
        return value;
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::ULongLong:
        // Numbers travel as their integer value: true is 1, 2.7 is 2.
        return QVariant(static_cast<int>(value.toDouble()));
    case QMetaType::QDateTime:
        return QVariant(static_cast<qlonglong>(value.toDateTime().toSecsSinceEpoch()));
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
    default:
        return {};
    }
}

QVariant NotificationBus::fromWire(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return fromWire(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType:
        return mapFromWire(argument);
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd()) {
            QVariant item;
            argument >> item;
            list.append(fromWire(item));
        }
        argument.endArray();
        return list;
    }
    default:
        return {};
    }
}

void NotificationBus::post(const QString& name, const QVariantMap& userInfo)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    signal << toWire(userInfo);
    QDBusConnection::sessionBus().send(signal);
}

void NotificationBus::observe(const QString& name, Observer observer)
{
    auto& observers = m_observers[name];
    if (observers.empty())
        QDBusConnection::sessionBus().connect(QString(), kPath, kInterface, name, this,
                                              SLOT(deliver(QDBusMessage)));
    observers.push_back(std::move(observer));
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
    QVariantMap userInfo;
    if (!message.arguments().isEmpty())
        userInfo = fromWire(message.arguments().constFirst()).toMap();
    // An observer may add observers: deliver to those present now.
    const std::vector<Observer> observers = found->second;
    for (const Observer& observer : observers)
        observer(userInfo);
}

} // namespace platform
