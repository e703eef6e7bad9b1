#include "QBNodeInfo.h"

#include <QCollator>

#include <algorithm>

namespace {
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Only the last extension goes: "a.b.txt" is "a.b".
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}
} // namespace

QBNodeInfo::QBNodeInfo(QString relativePath, QString absolutePath, bool isDirectory, bool isLink,
                       const std::shared_ptr<QBNodeInfo>& parent)
    : m_relativePath(std::move(relativePath)), m_absolutePath(std::move(absolutePath)),
      m_theName(withoutExtension(lastComponent(m_relativePath))), m_isDirectory(isDirectory), m_isLink(isLink),
      m_parent(parent)
{
}

std::shared_ptr<QBNodeInfo> QBNodeInfo::rootAt(const QString& path)
{
    return std::shared_ptr<QBNodeInfo>(new QBNodeInfo(path, path, true, false, nullptr));
}

std::shared_ptr<QBNodeInfo> QBNodeInfo::child(const std::shared_ptr<QBNodeInfo>& parent, const DeviceFolderEntry& entry)
{
    const QString name = QString::fromStdString(entry.name);
    return std::shared_ptr<QBNodeInfo>(
        new QBNodeInfo(name, childPath(parent->absolutePath(), name), entry.isDirectory, entry.isLink, parent));
}

QString QBNodeInfo::childPath(const QString& parentPath, const QString& name)
{
    return (parentPath == QLatin1String("/") ? QString() : parentPath) + QLatin1Char('/') + name;
}

bool QBNodeInfo::isVisible(const QString& name, bool showHiddenFiles)
{
    if (showHiddenFiles)
        return name != QLatin1String(".") && name != QLatin1String("..");
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.'));
}

QString QBNodeInfo::lastPathComponent() const
{
    return lastComponent(m_relativePath);
}

QString QBNodeInfo::fsType() const
{
    return m_isDirectory ? QStringLiteral("Directory") : QStringLiteral("Non-Directory");
}

QString QBNodeInfo::iconImageName() const
{
    if (m_isLink)
        return QStringLiteral("Link");
    return m_isDirectory ? QStringLiteral("Folder") : QStringLiteral("File");
}

void QBNodeInfo::setSubNodes(std::vector<std::shared_ptr<QBNodeInfo>> nodes)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names equal without their extensions keep a fixed order by their full names.
    std::sort(nodes.begin(), nodes.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a->theName(), b->theName());
        return order != 0 ? order < 0 : a->lastPathComponent() < b->lastPathComponent();
    });
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->m_row = int(i);
    m_subNodes = std::move(nodes);
}

unsigned QBNodeInfo::beginListing()
{
    m_listing = Listing::Listing;
    return ++m_ticket;
}

void QBNodeInfo::resetListing()
{
    m_subNodes.clear();
    m_listing = Listing::NotListed;
    ++m_ticket;
}
