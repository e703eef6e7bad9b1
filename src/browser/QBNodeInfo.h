#pragma once

#include "DeviceFolderLister.h"

#include <QString>

#include <memory>
#include <vector>

// One file or folder of the current place on the device, as the column browser
// and the file actions see it. A folder's children are listed once, when first
// asked for, and kept until it is reloaded; the tree's model does the listing.
class QBNodeInfo : public std::enable_shared_from_this<QBNodeInfo> {
public:
    enum class Listing { NotListed, Listing, Listed };

    // The root of a place: a folder at `path`.
    static std::shared_ptr<QBNodeInfo> rootAt(const QString& path);
    // A child of `parent` made from its folder's entry.
    static std::shared_ptr<QBNodeInfo> child(const std::shared_ptr<QBNodeInfo>& parent, const DeviceFolderEntry& entry);
    // The children of the folder `parent` at `parentPath`, made from its entries
    // and in the order they are shown. Reads nothing of `parent` but its address,
    // so that a worker can do it while the folder is in use.
    static std::vector<std::shared_ptr<QBNodeInfo>> children(const std::shared_ptr<QBNodeInfo>& parent,
                                                             const QString& parentPath,
                                                             const std::vector<DeviceFolderEntry>& entries);

    // A child of the folder at `parentPath`: no doubled slash below "/".
    static QString childPath(const QString& parentPath, const QString& name);
    // Hidden names start with "."; "." and ".." are never shown.
    static bool isVisible(const QString& name, bool showHiddenFiles);

    const QString& absolutePath() const { return m_absolutePath; }
    // The last component without its extension: what children are sorted by.
    const QString& theName() const { return m_theName; }
    QString lastPathComponent() const;
    bool isDirectory() const { return m_isDirectory; }
    bool isLink() const { return m_isLink; }
    bool isReadable() const { return true; }
    // "Folder", "Link" or "File".
    QString iconImageName() const;
    // "Directory" for a folder or a link, else "Non-Directory".
    QString fsType() const;
    // The listing brings no dates: both stay empty.
    const QString& creationDate() const { return m_creationDate; }
    const QString& modificationDate() const { return m_modificationDate; }
    // A mark for the node's user; 0 when made.
    int theTag() const { return m_theTag; }
    void setTheTag(int tag) { m_theTag = tag; }
    std::shared_ptr<QBNodeInfo> parentNode() const { return m_parent.lock(); }

    const std::vector<std::shared_ptr<QBNodeInfo>>& subNodes() const { return m_subNodes; }
    // Takes the folder's listing: the entries in sorted order.
    void setSubNodes(std::vector<std::shared_ptr<QBNodeInfo>> nodes);
    // Takes a listing already in the order it is shown (see children()).
    void setSortedSubNodes(std::vector<std::shared_ptr<QBNodeInfo>> nodes);
    // Where this node is among its parent's children.
    int row() const { return m_row; }

    Listing listing() const { return m_listing; }
    // A listing has started; its result counts only with the ticket returned.
    unsigned beginListing();
    bool isCurrentListing(unsigned ticket) const { return m_listing == Listing::Listing && ticket == m_ticket; }
    void endListing(bool listed)
    {
        m_listing = listed ? Listing::Listed : Listing::NotListed;
        m_keepsListing = listed;
    }
    // The listing under way came to nothing: the one shown before it, if any, stands.
    void keepEarlierListing() { m_listing = m_keepsListing ? Listing::Listed : Listing::NotListed; }
    // Forgets the children and any listing under way.
    void resetListing();

private:
    static std::shared_ptr<QBNodeInfo> childAt(const std::shared_ptr<QBNodeInfo>& parent, const QString& parentPath,
                                               const DeviceFolderEntry& entry);
    static void sortForDisplay(std::vector<std::shared_ptr<QBNodeInfo>>& nodes);

    QBNodeInfo(QString relativePath, QString absolutePath, bool isDirectory, bool isLink,
               const std::shared_ptr<QBNodeInfo>& parent);

    QString m_relativePath;
    QString m_absolutePath;
    QString m_theName;
    bool m_isDirectory;
    bool m_isLink;
    std::weak_ptr<QBNodeInfo> m_parent;
    std::vector<std::shared_ptr<QBNodeInfo>> m_subNodes;
    int m_row = 0;
    Listing m_listing = Listing::NotListed;
    // The children are those of a listing that ended, also while a new one runs.
    bool m_keepsListing = false;
    unsigned m_ticket = 0;
    QString m_creationDate;
    QString m_modificationDate;
    int m_theTag = 0;
};
