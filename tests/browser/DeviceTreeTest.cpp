/*
 * Checks the file tree of a device from single nodes up to whole listings. The node tests need no
 * device; the `DeviceTree` tests run a model over a simulated media partition. There a request
 * such as `fetchMore` starts a listing, the window spins, and running the dispatcher brings the
 * rows in, so a test waits before it reads names. A counting lister shows how often the device was
 * really asked. The last test swaps in a lister whose answers are held back, to decide which of
 * two overlapping listings ends first.
 */
#include "BrowserTestSupport.h"

#include "browser/DeviceTreeModel.h"
#include "browser/QBNodeInfo.h"
#include "browser/iOSDeviceFolderLister.h"
#include "device/SessionFixture.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <set>

namespace {

using namespace browsertest;

TEST(QBNodeInfo, PathsNamesAndVisibility)
{
    struct PathCase {
        QString parent;
        QString name;
        QString absolute;
        QString theName;
    };
    // A "/" is put between parent and name unless the parent is exactly "/", which is why
    // "/Documents/" gives a double slash. `theName` loses the last extension alone, "a.b.txt"
    // giving "a.b", and a leading dot does not count as the start of one.
    const PathCase paths[] = {
        {"/", "DCIM", "/DCIM", "DCIM"},
        {"/Documents", "a.b.txt", "/Documents/a.b.txt", "a.b"},
        {"/Documents/", "x", "/Documents//x", "x"}, // no other normalisation
        {"/", ".profile", "/.profile", ".profile"},
    };
    for (const PathCase& c : paths) {
        const auto child = QBNodeInfo::child(QBNodeInfo::rootAt(c.parent), {c.name.toStdString(), false, false});
        EXPECT_EQ(child->absolutePath(), c.absolute);
        EXPECT_EQ(child->theName(), c.theName);
        EXPECT_EQ(child->lastPathComponent(), c.name);
    }

    struct VisibleCase {
        QString name;
        bool shownNormally;
        bool shownWithHidden;
    };
    // "." and ".." stay out even when hidden files are wanted. The empty name is treated like a
    // hidden one.
    const VisibleCase names[] = {
        {"a.txt", true, true}, {".hidden", false, true}, {".", false, false}, {"..", false, false}, {"", false, true},
    };
    for (const VisibleCase& c : names) {
        EXPECT_EQ(QBNodeInfo::isVisible(c.name, false), c.shownNormally) << c.name.toStdString();
        EXPECT_EQ(QBNodeInfo::isVisible(c.name, true), c.shownWithHidden) << c.name.toStdString();
    }

    struct KindCase {
        bool directory;
        bool link;
        const char* image;
        const char* fsType;
    };
    // Being a link decides the image before being a directory does. A link also reports
    // "Directory" as its type when its directory flag is false, so `fsType` cannot tell where a
    // link leads.
    for (const KindCase& c :
         {KindCase{true, false, "Folder", "Directory"}, KindCase{true, true, "Link", "Directory"},
          KindCase{false, true, "Link", "Directory"}, KindCase{false, false, "File", "Non-Directory"}}) {
        const auto node = QBNodeInfo::child(QBNodeInfo::rootAt("/"), {"x", c.directory, c.link});
        EXPECT_EQ(node->iconImageName(), c.image);
        EXPECT_EQ(node->fsType(), c.fsType);
        EXPECT_TRUE(node->creationDate().isEmpty());
        EXPECT_TRUE(node->modificationDate().isEmpty());
        EXPECT_EQ(node->theTag(), 0);
    }
}

TEST(QBNodeInfo, ChildrenSortByNameWithoutExtensionOrCase)
{
    const auto root = QBNodeInfo::rootAt("/");
    std::vector<std::shared_ptr<QBNodeInfo>> children;
    for (const DeviceFolderEntry& entry : std::vector<DeviceFolderEntry>{{"b.txt", false, false},
                                                                         {"Zoo", true, false},
                                                                         {"apple.png", false, false},
                                                                         {"Alpha.jpg", false, false},
                                                                         {"a.png", false, false},
                                                                         {"A.jpg", false, false}})
        children.push_back(QBNodeInfo::child(root, entry));
    root->setSubNodes(std::move(children));
    QStringList order;
    for (const auto& child : root->subNodes())
        order << child->lastPathComponent();
    // "A.jpg" and "a.png" are equal once case and extension are gone, and "a.png" was added first,
    // so a further comparison must settle the tie. "Zoo" comes last although it is a folder:
    // folders are not grouped ahead of files.
    EXPECT_EQ(order, (QStringList{"A.jpg", "a.png", "Alpha.jpg", "apple.png", "b.txt", "Zoo"}));
    // The row is the place after sorting; "Alpha.jpg" was added fourth.
    EXPECT_EQ(root->subNodes()[2]->row(), 2);
}

// The device tree over the simulated device's media partition.
class DeviceTree : public ::testing::Test, public WindowFixture {
protected:
    // Counts the listings that reach the device.
    class CountingLister : public DeviceFolderLister {
    public:
        // The session is held by reference and handed out on each request, so it must outlive the
        // lister.
        explicit CountingLister(iOSDevice& session) : m_inner([&session]() -> iOSDevice& { return session; }) {}
        DeviceFolderListing listFolder(const std::string& path,
                                       const std::function<bool(const std::string&)>& wanted) override
        {
            // The lock is held through the inner listing too, so listings made here run one at a
            // time and `count` waits for one in progress.
            std::lock_guard lock(m_mutex);
            ++m_counts[path];
            return m_inner.listFolder(path, wanted);
        }
        int count(const std::string& path)
        {
            std::lock_guard lock(m_mutex);
            // A path that was never listed gets a zero entry here, so asking about it is fine.
            return m_counts[path];
        }

    private:
        iOSDeviceFolderLister m_inner;
        std::mutex m_mutex;
        std::map<std::string, int> m_counts;
    };

    // The partition is filled before the session starts and the model is made. Both link targets
    // are relative, so they resolve inside the media folder: "ToBooks" leads to a folder, "ToText"
    // to a file.
    DeviceTree()
    {
        session.device.writeFile("Media/DCIM/100APPLE/IMG_0001.JPG", "jpeg");
        session.device.writeFile("Media/Books/a.txt", "a");
        session.device.writeFile("Media/.hidden", "h");
        std::filesystem::create_directories(session.media("Empty"));
        std::filesystem::create_directory_symlink("Books", session.media("ToBooks"));
        std::filesystem::create_symlink("Books/a.txt", session.media("ToText"));
        session.start();
        lister = std::make_shared<CountingLister>(*session.session);
        model = std::make_unique<DeviceTreeModel>(
            DeviceTreeModel::Services{device, lister, defaults, session.dispatcher, window});
        tester = testerFor(*model);
    }

    // Runs the listings to their end.
    void waitForListings()
    {
        // Returns at once if nothing is being listed, so the request has to come first.
        ASSERT_TRUE(session.dispatcher.runUntil([&] { return !window.isSpinning(); }));
    }
    QStringList names(const QModelIndex& folder) const
    {
        QStringList found;
        for (int row = 0; row < model->rowCount(folder); ++row)
            found << model->index(row, 0, folder).data().toString();
        return found;
    }
    QModelIndex child(const QString& name) const { return model->childNamed(QModelIndex(), name); }

    // Members go in reverse order: the tester before the model it watches, the model before the
    // lister and device it uses, and the session last.
    SessionFixture session;
    FakeDevice device;
    std::shared_ptr<CountingLister> lister;
    std::unique_ptr<DeviceTreeModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(DeviceTree, FoldersAreListedOnceWhenFirstAskedFor)
{
    ASSERT_TRUE(session.session->isConnected());
    // (The model tester has asked for the top level already.)
    EXPECT_EQ(model->rowCount(), 0);
    model->fetchMore(QModelIndex());
    EXPECT_TRUE(window.isSpinning());
    waitForListings();
    // ".hidden" is on the device but filtered out, and upper and lower case sort together. The
    // lock_sync entry is not one the fixture's constructor writes.
    EXPECT_EQ(names(QModelIndex()),
              (QStringList{"Books", "com.apple.itunes.lock_sync", "DCIM", "Empty", "ToBooks", "ToText"}));
    for (int i = 0; i < 5; ++i) {
        model->rowCount();
        model->fetchMore(QModelIndex());
    }
    EXPECT_EQ(lister->count("/"), 1);
    // Listing a folder does not look into its subfolders.
    EXPECT_EQ(lister->count("/DCIM"), 0);

    // An empty folder is listed once too.
    const QModelIndex empty = child("Empty");
    // Until it is listed, a folder claims to have children so that it can be opened. Afterwards
    // the real count decides, and being listed is remembered apart from having rows; otherwise an
    // empty folder would be asked for again on every request.
    EXPECT_TRUE(model->hasChildren(empty));
    model->fetchMore(empty);
    waitForListings();
    for (int i = 0; i < 3; ++i)
        model->fetchMore(empty);
    EXPECT_EQ(lister->count("/Empty"), 1);
    EXPECT_FALSE(model->canFetchMore(empty));
    EXPECT_FALSE(model->hasChildren(empty));

    // A folder's rows come with it.
    model->fetchMore(child("DCIM"));
    waitForListings();
    // Each level must be listed before its children have indexes, hence the wait between the two
    // requests.
    const QModelIndex apple = model->childNamed(child("DCIM"), "100APPLE");
    model->fetchMore(apple);
    waitForListings();
    EXPECT_EQ(names(apple), QStringList{"IMG_0001.JPG"});
    EXPECT_EQ(model->nodeInfo(model->index(0, 0, apple))->absolutePath(), "/DCIM/100APPLE/IMG_0001.JPG");
    EXPECT_EQ(model->index(0, 0, apple).data(FileTypeRole).toString(), "JPG");
    // Looking up by path must end at the same index as walking down the rows.
    EXPECT_EQ(model->indexOfPath("/DCIM/100APPLE/IMG_0001.JPG"), model->index(0, 0, apple));
}

TEST_F(DeviceTree, LinksOpenLikeFoldersOnlyWhenTheyLeadToOne)
{
    model->fetchMore(QModelIndex());
    waitForListings();
    const auto toBooks = model->nodeInfo(child("ToBooks"));
    const auto toText = model->nodeInfo(child("ToText"));
    EXPECT_TRUE(toBooks->isLink());
    // A link to a folder is both a link and a directory. It keeps the link image but can be
    // opened; the link to a file is refused children by `hasChildren` and by its flags alike.
    EXPECT_TRUE(toBooks->isDirectory());
    EXPECT_EQ(child("ToBooks").data(ImageNameRole).toString(), "Link");
    EXPECT_TRUE(toText->isLink());
    EXPECT_FALSE(toText->isDirectory());
    EXPECT_FALSE(model->hasChildren(child("ToText")));
    EXPECT_TRUE(model->flags(child("ToText")) & Qt::ItemNeverHasChildren);

    model->fetchMore(child("ToBooks"));
    waitForListings();
    EXPECT_EQ(names(child("ToBooks")), QStringList{"a.txt"});
}

TEST_F(DeviceTree, HiddenFilesShowAfterAReloadWhenAsked)
{
    model->fetchMore(QModelIndex());
    waitForListings();
    EXPECT_FALSE(names(QModelIndex()).contains(".hidden"));

    defaults.setBool("showHiddenFiles", true);
    // The count of 2 below shows that the reload asks the device again.
    model->reloadSubNodes(QModelIndex());
    waitForListings();
    EXPECT_TRUE(names(QModelIndex()).contains(".hidden"));
    EXPECT_FALSE(names(QModelIndex()).contains("."));
    EXPECT_EQ(lister->count("/"), 2);
}

TEST_F(DeviceTree, ReloadsListAgainNowKeepingTheChildrenMeanwhileOrAtTheNextRequest)
{
    model->fetchMore(QModelIndex());
    waitForListings();
    const QStringList before = names(QModelIndex());
    session.device.writeFile("Media/New.txt", "n");

    // The children stay shown until the new listing replaces them.
    model->reloadSubNodesThreaded(QModelIndex());
    // The dispatcher has not run since the reload, so the six old names must still be there.
    EXPECT_EQ(names(QModelIndex()), before);
    waitForListings();
    EXPECT_TRUE(names(QModelIndex()).contains("New.txt"));
    EXPECT_EQ(lister->count("/"), 2);

    // Forgotten children are listed again only when asked for.
    std::filesystem::remove(session.media("New.txt"));
    // The rows go at once but the device is not asked: the count stays at 2 until `fetchMore`
    // makes it 3.
    model->invalidateChildren(QModelIndex());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(lister->count("/"), 2);
    ASSERT_TRUE(model->canFetchMore(QModelIndex()));
    model->fetchMore(QModelIndex());
    waitForListings();
    EXPECT_EQ(names(QModelIndex()), before);
    EXPECT_EQ(lister->count("/"), 3);

    session.device.writeFile("Media/Newer.txt", "n");
    const auto root = model->reloadRoot();
    waitForListings();
    EXPECT_EQ(root, model->rootNodeInfo());
    EXPECT_TRUE(names(QModelIndex()).contains("Newer.txt"));
    EXPECT_EQ(lister->count("/"), 4);
}

TEST_F(DeviceTree, AFolderThatCannotBeListedIsAskedAgainLater)
{
    int failures = 0;
    QObject::connect(model.get(), &DeviceTreeModel::folderListed,
                     [&](const QModelIndex&, bool listed) { failures += listed ? 0 : 1; });
    // Lets a listing of the old root finish before the path changes, so that it cannot mix with
    // the next one.
    waitForListings();
    // The path is set before the root is dropped, so that the next root starts from it.
    device.path = "/Missing";
    model->dropRootNodeInfo();
    model->fetchMore(QModelIndex());
    waitForListings();
    EXPECT_EQ(failures, 1);
    // Unlike an empty folder, a failed one does not count as listed, which is what allows another
    // try.
    EXPECT_FALSE(model->isListed(QModelIndex()));
    EXPECT_TRUE(model->canFetchMore(QModelIndex()));

    // A new place starts a new tree from the device model's root path.
    device.path = "/Books";
    model->dropRootNodeInfo();
    model->fetchMore(QModelIndex());
    waitForListings();
    EXPECT_EQ(names(QModelIndex()), QStringList{"a.txt"});
    EXPECT_EQ(model->nodeInfo(model->index(0, 0))->absolutePath(), "/Books/a.txt");
}

// Listings that finish in the order the test says.
class GatedLister : public DeviceFolderLister {
public:
    // Calls are numbered from 0 as they arrive, and each waits for its own number. Waiting gives
    // up the mutex, so a second listing can start meanwhile. The path and the filter are ignored,
    // and `answers` must be filled beforehand with one entry for each expected call, since `at`
    // throws beyond the end.
    DeviceFolderListing listFolder(const std::string&, const std::function<bool(const std::string&)>&) override
    {
        std::unique_lock lock(m_mutex);
        const int call = m_calls++;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released.count(call) > 0; });
        return answers.at(std::size_t(call));
    }
    void release(int call)
    {
        std::lock_guard lock(m_mutex);
        // The number is remembered, so a release may come before its call or be repeated.
        m_released.insert(call);
        // Listings and `waitForCalls` share one condition, so all are woken and each checks its
        // own.
        m_changed.notify_all();
    }
    // Waits until that many listings have started.
    bool waitForCalls(int calls)
    {
        std::unique_lock lock(m_mutex);
        // The bound turns a listing that never starts into a false result instead of a hang.
        return m_changed.wait_for(lock, testsupport::kHangBound, [&] { return m_calls >= calls; });
    }
    std::vector<DeviceFolderListing> answers;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    std::set<int> m_released;
};

TEST(DeviceTreeListing, AListingOvertakenByAReloadIsDropped)
{
    WindowFixture f;
    FakeDevice device;
    auto lister = std::make_shared<GatedLister>();
    using Outcome = DeviceFolderListing::Outcome;
    // The answers differ in length as well as in names, so the row count alone tells which one
    // won.
    lister->answers = {{Outcome::Listed, {{"old", false, false}}},
                       {Outcome::Listed, {{"new", false, false}, {"newer", false, false}}}};
    DeviceTreeModel model({device, lister, f.defaults, f.dispatcher, f.window});
    const auto tester = testerFor(model);

    // Releases every listing however the test ends, so that no worker waits for ever.
    const std::shared_ptr<void> releaseAll(nullptr, [&](void*) {
        lister->release(0);
        lister->release(1);
    });
    model.fetchMore(QModelIndex());
    // Waiting here makes sure the first request is call 0; without it the reload could take that
    // number and the answers would change places.
    ASSERT_TRUE(lister->waitForCalls(1));
    model.reloadSubNodes(QModelIndex());
    ASSERT_TRUE(lister->waitForCalls(2));
    lister->release(1);
    ASSERT_TRUE(f.dispatcher.runUntil([&] { return model.isListed(QModelIndex()); }));
    // The overtaken listing ends last. The window is waited for again so that "old" has its chance
    // to arrive before the rows are checked.
    lister->release(0);
    ASSERT_TRUE(f.dispatcher.runUntil([&] { return !f.window.isSpinning(); }));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), "new");
    EXPECT_EQ(model.index(1, 0).data().toString(), "newer");
}

} // namespace
