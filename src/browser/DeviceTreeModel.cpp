#include "DeviceTreeModel.h"

#include "BrowserDeviceModel.h"
#include "QBNodeInfo.h"

#include "platform/Dispatcher.h"
#include "platform/PathBytes.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "uibase/MainWindowServices.h"

#include <QFileInfo>

#include <system_error>
#include <utility>

DeviceTreeModel::DeviceTreeModel(Services services, QObject* parent)
    : QAbstractItemModel(parent), m_services(std::move(services))
{
}

DeviceTreeModel::~DeviceTreeModel() = default;

std::shared_ptr<QBNodeInfo> DeviceTreeModel::rootNodeInfo() const
{
    if (!m_root) {
        const QString path = m_services.device.rootPath();
        m_root = QBNodeInfo::rootAt(path.isEmpty() ? QStringLiteral("/") : path);
    }
    return m_root;
}

void DeviceTreeModel::dropRootNodeInfo()
{
    beginResetModel();
    std::shared_ptr<QBNodeInfo> dropped = std::exchange(m_root, nullptr);
    endResetModel();
    if (!dropped)
        return;
    // Freeing a folder of tens of thousands of nodes takes the window's thread
    // tens of milliseconds: a worker does it. Nodes hold no Qt object but text.
    try {
        platform::Workers::sharedInstance().start("Freeing a file tree",
                                                  [dropped = std::move(dropped)]() mutable { dropped.reset(); });
    } catch (const std::system_error&) {
        // No thread left: freed here, with the work that was not started.
    }
}

QBNodeInfo* DeviceTreeModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return rootNodeInfo().get();
    return index.model() == this ? static_cast<QBNodeInfo*>(index.internalPointer()) : nullptr;
}

std::shared_ptr<QBNodeInfo> DeviceTreeModel::nodeInfo(const QModelIndex& index) const
{
    QBNodeInfo* node = nodeOf(index);
    return node ? node->shared_from_this() : nullptr;
}

QModelIndex DeviceTreeModel::indexOfNode(const QBNodeInfo* node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row(), 0, node);
}

bool DeviceTreeModel::isInTree(const QBNodeInfo& node) const
{
    const QBNodeInfo* at = &node;
    std::shared_ptr<QBNodeInfo> parent;
    while ((parent = at->parentNode())) {
        const auto& siblings = parent->subNodes();
        if (at->row() >= int(siblings.size()) || siblings[std::size_t(at->row())].get() != at)
            return false;
        at = parent.get();
    }
    return at == m_root.get();
}

void DeviceTreeModel::reloadSubNodes(const QModelIndex& folder)
{
    invalidateChildren(folder);
    if (QBNodeInfo* node = nodeOf(folder); node && node->isDirectory())
        startListing(*node);
}

std::shared_ptr<QBNodeInfo> DeviceTreeModel::reloadRoot()
{
    reloadSubNodes(QModelIndex());
    return rootNodeInfo();
}

void DeviceTreeModel::reloadSubNodesThreaded(const QModelIndex& folder)
{
    if (QBNodeInfo* node = nodeOf(folder); node && node->isDirectory())
        startListing(*node);
}

void DeviceTreeModel::invalidateChildren(const QModelIndex& folder)
{
    QBNodeInfo* node = nodeOf(folder);
    if (!node || !node->isDirectory())
        return;
    removeSubNodes(folder, *node);
    node->resetListing();
}

void DeviceTreeModel::removeSubNodes(const QModelIndex& folder, QBNodeInfo& node)
{
    const int count = int(node.subNodes().size());
    if (count == 0)
        return;
    beginRemoveRows(folder, 0, count - 1);
    node.setSubNodes({});
    endRemoveRows();
}

bool DeviceTreeModel::isListed(const QModelIndex& folder) const
{
    const QBNodeInfo* node = nodeOf(folder);
    return node && node->listing() == QBNodeInfo::Listing::Listed;
}

QModelIndex DeviceTreeModel::childNamed(const QModelIndex& folder, const QString& name) const
{
    const QBNodeInfo* node = nodeOf(folder);
    if (!node)
        return {};
    for (const auto& child : node->subNodes()) {
        if (child->lastPathComponent() == name)
            return indexOfNode(child.get());
    }
    return {};
}

QModelIndex DeviceTreeModel::indexOfPath(const QString& absolutePath) const
{
    const QString rootPath = rootNodeInfo()->absolutePath();
    const QString prefix = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
    if (!absolutePath.startsWith(prefix))
        return {};
    QModelIndex at;
    for (const QString& name : absolutePath.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at = childNamed(at, name);
        if (!at.isValid())
            return {};
    }
    return at;
}

void DeviceTreeModel::startListing(QBNodeInfo& node)
{
    const unsigned ticket = node.beginListing();
    if (m_listingsRunning++ == 0)
        m_services.window.startSpinning();
    const std::weak_ptr<QBNodeInfo> folder = node.shared_from_this();
    const std::string path = PathBytes::toBytes(node.absolutePath());
    const QPointer<DeviceTreeModel> self(this);
    platform::Dispatcher& dispatcher = m_services.dispatcher;
    using Outcome = DeviceFolderListing::Outcome;
    auto done = [self, folder, ticket,
                 number = ++m_listingsStarted](Outcome outcome, std::vector<std::shared_ptr<QBNodeInfo>> children) {
        if (self)
            self->finishListing(folder, ticket, number, outcome, std::move(children));
    };
    try {
        platform::Workers::sharedInstance().start(
            "Listing " + path,
            [lister = m_services.lister, &defaults = m_services.defaults, &dispatcher, folder, path, done] {
                const bool showHidden = defaults.boolForKey(QStringLiteral("showHiddenFiles"));
                const DeviceFolderListing listing = lister->listFolder(path, [showHidden](const std::string& name) {
                    return QBNodeInfo::isVisible(PathBytes::toText(name), showHidden);
                });
                // Made and put in order here: for a large folder that is the most of the work.
                std::vector<std::shared_ptr<QBNodeInfo>> children;
                if (const std::shared_ptr<QBNodeInfo> node = folder.lock(); node && listing.outcome == Outcome::Listed)
                    children = QBNodeInfo::children(node, PathBytes::toText(path), listing.entries);
                dispatcher.post([done, outcome = listing.outcome, children = std::move(children)]() mutable {
                    done(outcome, std::move(children));
                });
            });
    } catch (const std::system_error&) {
        dispatcher.post([done] { done(Outcome::Refused, {}); });
    }
}

void DeviceTreeModel::finishListing(const std::weak_ptr<QBNodeInfo>& folder, unsigned ticket, unsigned number,
                                    DeviceFolderListing::Outcome outcome,
                                    std::vector<std::shared_ptr<QBNodeInfo>> children)
{
    if (--m_listingsRunning == 0)
        m_services.window.stopSpinning();
    const std::shared_ptr<QBNodeInfo> node = folder.lock();
    // A folder reloaded or dropped since has no use for this listing.
    if (!node || !node->isCurrentListing(ticket) || !isInTree(*node))
        return;
    const QModelIndex index = indexOfNode(node.get());
    if (outcome == DeviceFolderListing::Outcome::NotAnswering) {
        // Nothing is known of the folder now: an empty one would be a wrong answer.
        node->keepEarlierListing();
        Q_EMIT deviceStoppedAnswering(index, number);
        Q_EMIT folderListed(index, false);
        return;
    }
    // Children kept shown while a threaded reload ran give way to its listing.
    removeSubNodes(index, *node);
    if (outcome == DeviceFolderListing::Outcome::Refused) {
        node->endListing(false);
        Q_EMIT folderListed(index, false);
        return;
    }
    if (children.empty()) {
        node->endListing(true);
    } else {
        beginInsertRows(index, 0, int(children.size()) - 1);
        node->setSortedSubNodes(std::move(children));
        node->endListing(true);
        endInsertRows();
    }
    Q_EMIT folderListed(index, true);
}

QModelIndex DeviceTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const QBNodeInfo* node = nodeOf(parent);
    if (!node || column != 0 || row < 0 || row >= int(node->subNodes().size()))
        return {};
    return createIndex(row, 0, node->subNodes()[std::size_t(row)].get());
}

QModelIndex DeviceTreeModel::parent(const QModelIndex& child) const
{
    const QBNodeInfo* node = child.isValid() ? nodeOf(child) : nullptr;
    if (!node)
        return {};
    const std::shared_ptr<QBNodeInfo> parent = node->parentNode();
    return indexOfNode(parent.get());
}

int DeviceTreeModel::rowCount(const QModelIndex& parent) const
{
    const QBNodeInfo* node = parent.column() > 0 ? nullptr : nodeOf(parent);
    return node ? int(node->subNodes().size()) : 0;
}

int DeviceTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool DeviceTreeModel::hasChildren(const QModelIndex& parent) const
{
    const QBNodeInfo* node = parent.column() > 0 ? nullptr : nodeOf(parent);
    return node && node->isDirectory() && (node->listing() != QBNodeInfo::Listing::Listed || !node->subNodes().empty());
}

bool DeviceTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const QBNodeInfo* node = parent.column() > 0 ? nullptr : nodeOf(parent);
    return node && node->isDirectory() && node->listing() == QBNodeInfo::Listing::NotListed;
}

void DeviceTreeModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        startListing(*nodeOf(parent));
}

QVariant DeviceTreeModel::data(const QModelIndex& index, int role) const
{
    const QBNodeInfo* node = index.isValid() ? nodeOf(index) : nullptr;
    if (!node)
        return {};
    switch (role) {
    // A name that is not UTF-8 is shown with replacement characters; the node keeps its bytes.
    case Qt::DisplayRole: return PathBytes::shown(node->lastPathComponent());
    case ImageNameRole: return node->isDirectory() ? QVariant(node->iconImageName()) : QVariant();
    case FileTypeRole:
        return node->isDirectory() ? QVariant() : QVariant(QFileInfo(node->lastPathComponent()).suffix());
    default: return {};
    }
}

Qt::ItemFlags DeviceTreeModel::flags(const QModelIndex& index) const
{
    const QBNodeInfo* node = index.isValid() ? nodeOf(index) : nullptr;
    if (!node)
        return Qt::NoItemFlags;
    // Every row can be dragged.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (node->isReadable())
        flags |= Qt::ItemIsEnabled;
    if (!node->isDirectory())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}
