/*
 * Finds disks and their mount points from two sources. mountedFileSystems reads the mount table
 * afresh on each call, while removableMountPoints and unmountediPods share one asynchronous
 * udisks2 query whose reply fills both lists. Their first call therefore returns nothing, and the
 * object's thread needs a running event loop for the reply to arrive. mount instead blocks its
 * caller on a separate connection.
 */
#include "SystemClassicIPodDisks.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#include <QVariantMap>

#include <fstream>
#include <sstream>

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";
constexpr const char* kFilesystem = "org.freedesktop.UDisks2.Filesystem";

using InterfaceList = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceList>;

// "\040" and the like stand for blanks and other bytes in mountinfo fields.
std::string unescape(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // In "My\040iPod" the digits 040 are octal for 32, a blank, and i moves past them. A
        // backslash without three octal digits after it is kept as it stands. The bound still
        // admits an escape that ends the field: for "\040" alone, 0 + 3 < 4.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// A byte-string property ("ay", NUL-terminated) as text.
QString byteString(const QVariant& value)
{
    QByteArray bytes = value.toByteArray();
    // A NUL left in would become part of the text, and the path would equal none from the mount
    // table.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

QList<QByteArray> mountPoints(const QVariantMap& filesystem)
{
    const QVariant points = filesystem.value(QStringLiteral("MountPoints"));
    // Qt does not unpack a nested type such as "aay" inside a variant map but leaves it as a
    // QDBusArgument to be read by hand. The signature is checked first, so that a property of
    // another type gives an empty list.
    if (points.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = points.value<QDBusArgument>();
        QList<QByteArray> list;
        if (argument.currentSignature() == QLatin1String("aay"))
            argument >> list;
        return list;
    }
    return points.value<QList<QByteArray>>();
}

// One of the three flags is enough. Missing keys read as false, so an empty map, as for a block
// device without a known drive, is not removable.
bool isRemovable(const QVariantMap& drive)
{
    return drive.value(QStringLiteral("Removable")).toBool() ||
           drive.value(QStringLiteral("MediaRemovable")).toBool() || drive.value(QStringLiteral("Ejectable")).toBool();
}

} // namespace

SystemClassicIPodDisks::SystemClassicIPodDisks(QString mountInfoPath, QObject* parent)
    : QObject(parent), m_mountInfoPath(std::move(mountInfoPath))
{
    // Both types must be registered before the first reply is read, or QDBusPendingReply cannot
    // unpack the nested maps.
    qDBusRegisterMetaType<InterfaceList>();
    qDBusRegisterMetaType<ManagedObjects>();
}

std::optional<ClassicIPodDisks::MountedFileSystem> SystemClassicIPodDisks::parseMountInfoLine(const std::string& line)
{
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountPoint;
    if (!(fields >> id >> parent >> numbers >> root >> mountPoint))
        return std::nullopt;
    std::string field;
    // Skips the options and however many optional fields follow, up to the lone "-". In "36 25
    // 8:17 / /media/My\040iPod rw shared:1 - vfat /dev/sdb1 rw" it passes "rw" and "shared:1", and
    // the result is "/dev/sdb1" at "/media/My iPod". A line that ends without the "-" fails the
    // check below.
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    if (field != "-" || !(fields >> type >> source))
        return std::nullopt;
    // Unescaping waits until the line is split, since a blank restored earlier would cut a path in
    // two.
    return MountedFileSystem{unescape(source), unescape(mountPoint)};
}

std::vector<ClassicIPodDisks::MountedFileSystem> SystemClassicIPodDisks::mountedFileSystems()
{
    std::vector<MountedFileSystem> result;
    // A file that cannot be opened yields no lines and so an empty result.
    std::ifstream file(m_mountInfoPath.toStdString());
    std::string line;
    while (std::getline(file, line))
        if (auto entry = parseMountInfoLine(line))
            result.push_back(std::move(*entry));
    return result;
}

std::vector<std::string> SystemClassicIPodDisks::removableMountPoints()
{
    askUDisks();
    // The reply's handler writes the lists on the object's thread without a lock, so this method
    // and unmountediPods must be called on that thread.
    return m_removable;
}

std::vector<std::string> SystemClassicIPodDisks::unmountediPods()
{
    askUDisks();
    return m_unmounted;
}

void SystemClassicIPodDisks::askUDisks()
{
    // One query at a time: asking for both lists in a row sends a single call.
    if (m_asking)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QStringLiteral("/org/freedesktop/UDisks2"),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        m_asking = false;
        const QDBusPendingReply<ManagedObjects> reply = *finished;
        // An error empties both lists, so disks from an older reply are not reported any longer.
        if (reply.isError()) {
            m_unmounted.clear();
            m_removable.clear();
            return;
        }
        const ManagedObjects objects = reply.value();
        std::vector<std::string> unmounted;
        std::vector<std::string> removable;
        for (auto object = objects.cbegin(); object != objects.cend(); ++object) {
            const InterfaceList& interfaces = object.value();
            if (!interfaces.contains(QString::fromLatin1(kFilesystem)) ||
                !interfaces.contains(QString::fromLatin1(kBlock)))
                continue;
            const QVariantMap block = interfaces.value(QString::fromLatin1(kBlock));
            const QString drivePath = block.value(QStringLiteral("Drive")).value<QDBusObjectPath>().path();
            // The drive is another object of the same reply, found by its path. If it is not there
            // the map is empty, and the device passes neither the removable nor the model test.
            const QVariantMap drive = objects.value(QDBusObjectPath(drivePath)).value(QString::fromLatin1(kDrive));
            const QList<QByteArray> points = mountPoints(interfaces.value(QString::fromLatin1(kFilesystem)));
            // A device may be mounted in several places, and each of them is listed. A mounted
            // device never reaches the unmounted list, whatever its model.
            if (!points.isEmpty()) {
                if (isRemovable(drive))
                    for (const QByteArray& point : points)
                        removable.push_back(byteString(point).toStdString());
                continue;
            }
            if (!drive.value(QStringLiteral("Model")).toString().contains(QStringLiteral("iPod"), Qt::CaseInsensitive))
                continue;
            if (block.value(QStringLiteral("HintIgnore")).toBool())
                continue;
            unmounted.push_back(byteString(block.value(QStringLiteral("Device"))).toStdString());
        }
        m_unmounted = std::move(unmounted);
        m_removable = std::move(removable);
    });
}

std::optional<std::string> SystemClassicIPodDisks::mount(const std::string& device, std::string& error)
{
    // A worker: the blocking call has a connection of its own.
    const QString name = QStringLiteral("quenbar-udisks-mount");
    // Only one mount may run at a time, because the name stands for one connection, which is given
    // up at the end.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
    std::optional<std::string> mountPoint;
    if (!bus.isConnected()) {
        error = bus.lastError().message().toStdString();
    } else {
        // /dev/sdb1 is /org/freedesktop/UDisks2/block_devices/sdb1.
        const QString object = QStringLiteral("/org/freedesktop/UDisks2/block_devices/") +
                               QString::fromStdString(device.substr(device.rfind('/') + 1));
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), object,
                                                           QString::fromLatin1(kFilesystem), QStringLiteral("Mount"));
        call << QVariantMap();
        // Waits at most 30 seconds; a time-out comes back as an error message and takes the else
        // branch.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 30000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            mountPoint = reply.arguments().constFirst().toString().toStdString();
        else
            error = reply.errorMessage().toStdString();
    }
    QDBusConnection::disconnectFromBus(name);
    return mountPoint;
}
