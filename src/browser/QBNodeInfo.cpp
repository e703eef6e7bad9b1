#include "QBNodeInfo.h"

#include "LeftPaneRows.h"

#include "device/model/ItemPaths.h"
#include "platform/PathBytes.h"

#include <algorithm>

QBNodeInfo::QBNodeInfo(QString relativePath, QString absolutePath, bool isDirectory, bool isLink,
                       const std::shared_ptr<QBNodeInfo>& parent)
    : m_relativePath(std::move(relativePath)), m_absolutePath(std::move(absolutePath)),
      m_theName(deletingPathExtension(::lastPathComponent(m_relativePath))), m_isDirectory(isDirectory),
      m_isLink(isLink), m_parent(parent)
{
}

std::shared_ptr<QBNodeInfo> QBNodeInfo::rootAt(const QString& path)
{
    return std::shared_ptr<QBNodeInfo>(new QBNodeInfo(path, path, true, false, nullptr));
}

std::shared_ptr<QBNodeInfo> QBNodeInfo::child(const std::shared_ptr<QBNodeInfo>& parent, const DeviceFolderEntry& entry)
{
    return childAt(parent, parent->absolutePath(), entry);
}

std::shared_ptr<QBNodeInfo> QBNodeInfo::childAt(const std::shared_ptr<QBNodeInfo>& parent, const QString& parentPath,
                                                const DeviceFolderEntry& entry)
{
    const QString name = PathBytes::toText(entry.name);
    return std::shared_ptr<QBNodeInfo>(
        new QBNodeInfo(name, childPath(parentPath, name), entry.isDirectory, entry.isLink, parent));
}

std::vector<std::shared_ptr<QBNodeInfo>> QBNodeInfo::children(const std::shared_ptr<QBNodeInfo>& parent,
                                                              const QString& parentPath,
                                                              const std::vector<DeviceFolderEntry>& entries)
{
    std::vector<std::shared_ptr<QBNodeInfo>> nodes;
    nodes.reserve(entries.size());
    for (const DeviceFolderEntry& entry : entries)
        nodes.push_back(childAt(parent, parentPath, entry));
    sortForDisplay(nodes);
    return nodes;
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
    return ::lastPathComponent(m_relativePath);
}

QString QBNodeInfo::iconImageName() const
{
    if (m_isLink)
        return QStringLiteral("Link");
    return m_isDirectory ? QStringLiteral("Folder") : QStringLiteral("File");
}

QString QBNodeInfo::fsType() const
{
    return m_isDirectory || m_isLink ? QStringLiteral("Directory") : QStringLiteral("Non-Directory");
}

void QBNodeInfo::sortForDisplay(std::vector<std::shared_ptr<QBNodeInfo>>& nodes)
{
    const QCollator collator = LeftPaneRows::caseInsensitiveCollator();
    // Names equal without their extensions keep a fixed order by their full names.
    std::sort(nodes.begin(), nodes.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a->theName(), b->theName());
        return order != 0 ? order < 0 : a->lastPathComponent() < b->lastPathComponent();
    });
}

void QBNodeInfo::setSubNodes(std::vector<std::shared_ptr<QBNodeInfo>> nodes)
{
    sortForDisplay(nodes);
    setSortedSubNodes(std::move(nodes));
}

void QBNodeInfo::setSortedSubNodes(std::vector<std::shared_ptr<QBNodeInfo>> nodes)
{
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->m_row = int(i);
    m_subNodes = std::move(nodes);
}

unsigned QBNodeInfo::beginListing()
{
    if (m_listing != Listing::Listing)
        m_keepsListing = m_listing == Listing::Listed;
    m_listing = Listing::Listing;
    return ++m_ticket;
}

void QBNodeInfo::resetListing()
{
    m_subNodes.clear();
    m_listing = Listing::NotListed;
    m_keepsListing = false;
    ++m_ticket;
}
