#pragma once

#include <QAbstractItemModel>
#include <QPointer>

#include <memory>
#include <vector>

#include "DeviceFolderLister.h"
#include "RowRoles.h"

class BrowserDeviceModel;
class MainWindowServices;
class QBNodeInfo;

namespace platform {
class Dispatcher;
class UserDefaults;
} // namespace platform

// The folders and files of the device's current place as a lazy tree: the
// top-level rows are the entries of the place's root folder, and each folder
// is listed the first time a view asks for its rows. Listings run on worker
// threads and are applied on the main thread; the main window's spinner turns
// while any runs. A listing the device did not answer changes nothing shown.
class DeviceTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Services {
        BrowserDeviceModel& device;
        std::shared_ptr<DeviceFolderLister> lister;
        platform::UserDefaults& defaults;
        platform::Dispatcher& dispatcher;
        MainWindowServices& window;
    };

    explicit DeviceTreeModel(Services services, QObject* parent = nullptr);
    ~DeviceTreeModel() override;

    // The root folder's node, made from the device model's root path when asked for.
    std::shared_ptr<QBNodeInfo> rootNodeInfo() const;
    // Forgets the tree (the place changed); the next request starts a new one.
    void dropRootNodeInfo();
    std::shared_ptr<QBNodeInfo> nodeInfo(const QModelIndex& index) const;
    QModelIndex indexOfNode(const QBNodeInfo* node) const;

    // Forgets the folder's children and lists it again now.
    void reloadSubNodes(const QModelIndex& folder);
    // reloadSubNodes of the place's root folder; its node, whose children are
    // the new listing once it is in (folderListed).
    std::shared_ptr<QBNodeInfo> reloadRoot();
    // Lists the folder again while its present children stay shown; the new
    // listing replaces them when it is in.
    void reloadSubNodesThreaded(const QModelIndex& folder);
    // Forgets the folder's children: the next fetchMore lists it again.
    void invalidateChildren(const QModelIndex& folder);
    bool isListed(const QModelIndex& folder) const;
    // How many listings have started: each listing's number is the count once it has.
    unsigned listingsStarted() const { return m_listingsStarted; }
    // The listed child whose name (with its extension) is `name`.
    QModelIndex childNamed(const QModelIndex& folder, const QString& name) const;
    // The node at a device path, through folders already listed; invalid when
    // the path is not in the tree as listed (or is the root itself).
    QModelIndex indexOfPath(const QString& absolutePath) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // A listing of the folder ended; `listed` is false when the device refused
    // it or did not answer.
    void folderListed(const QModelIndex& folder, bool listed);
    // The device, still connected, did not answer a listing of the folder:
    // what was shown of it stays (told before folderListed). `listing` is the
    // listing's number (see listingsStarted).
    void deviceStoppedAnswering(const QModelIndex& folder, unsigned listing);

private:
    QBNodeInfo* nodeOf(const QModelIndex& index) const;
    bool isInTree(const QBNodeInfo& node) const;
    void removeSubNodes(const QModelIndex& folder, QBNodeInfo& node);
    void startListing(QBNodeInfo& node);
    void finishListing(const std::weak_ptr<QBNodeInfo>& folder, unsigned ticket, unsigned number,
                       DeviceFolderListing::Outcome outcome, std::vector<std::shared_ptr<QBNodeInfo>> children);

    Services m_services;
    mutable std::shared_ptr<QBNodeInfo> m_root;
    int m_listingsRunning = 0;
    unsigned m_listingsStarted = 0;
};
