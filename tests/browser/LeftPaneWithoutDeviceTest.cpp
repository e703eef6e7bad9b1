/*
 * Checks the pane that is shown while no device is connected: the usual sections are listed but
 * dimmed, and just the iCloud one works. The outline is given the pane as its no-device source and
 * turns to it on installNoDeviceDataSource(). Selecting an iCloud folder goes from the outline
 * through the pane to the opener, which may show a notice and then has the workspace open the
 * folder.
 */
#include "BrowserTestSupport.h"

#include "browser/ICloudFolderOpener.h"
#include "browser/LeftPaneModel.h"
#include "browser/QBOutlineViewDataSourceForNoDevice.h"
#include "browser/ui/QBNSOutlineView.h"

#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using namespace browsertest;

class LeftPaneWithoutDevice : public ::testing::Test, public WindowFixture {
protected:
    LeftPaneWithoutDevice()
    {
        iCloud.apps = {{"zeta", "", "/home/u/iCloud/zeta"},
                       {"Alpha", "", "/home/u/iCloud/Alpha"},
                       {"beta", "", "/home/u/iCloud/beta"}};
        outline.setNoDeviceDataSource(&pane);
    }
    // The outline is declared before the pane and so outlives it. It has to drop the pane here,
    // while both still exist, or it would be left with a pointer to a destroyed source.
    ~LeftPaneWithoutDevice() override { outline.setDataSource(nullptr); }

    QModelIndex iCloudRow(int row) const { return pane.index(row, 0, pane.topLevelItem("iCloud Apps")); }

    FakeICloud iCloud;
    bool modalWindowUp = false;
    // The opener asks through this function each time, so a test can raise and lower the modal
    // window just by setting the flag.
    ICloudFolderOpener opener{defaults, presenter, workspace, [this] { return modalWindowUp; }};
    QTreeView tree;
    QBNSOutlineView outline{tree};
    QBOutlineViewDataSourceForNoDevice pane{outline, opener, &iCloud};
    std::unique_ptr<QAbstractItemModelTester> tester = testerFor(pane);
};

TEST_F(LeftPaneWithoutDevice, OnlyTheICloudSectionIsLive)
{
    // "File System" is still expected in the list below: this setting does not take the section
    // out of the pane without a device.
    defaults.setBool("showFileSystemOnLeftPane", false);
    outline.installNoDeviceDataSource();
    ASSERT_EQ(outline.dataSource(), &pane);

    QStringList titles;
    for (int row = 0; row < pane.rowCount(); ++row) {
        const QModelIndex item = pane.index(row, 0);
        titles << item.data().toString();
        const bool live = item.data().toString() == "iCloud Apps";
        EXPECT_EQ(bool(pane.flags(item) & Qt::ItemIsEnabled), live) << row;
        EXPECT_EQ(pane.hasChildren(item), live) << row;
        // Also the live header refuses the selection. Its child rows accept it, as checked further
        // down.
        EXPECT_FALSE(pane.shouldSelectItem(item)) << row;
    }
    EXPECT_EQ(titles, (QStringList{"USB Key", "Music & Video", "Photos", "Data", "Apps", "File System", "Shortcuts",
                                   "iCloud Apps"}));
    EXPECT_TRUE(tree.isExpanded(pane.topLevelItem("iCloud Apps")));
    // The iCloud folders come in a stable order by name.
    EXPECT_EQ(iCloudRow(0).data().toString(), "Alpha");
    EXPECT_EQ(iCloudRow(1).data().toString(), "beta");
    EXPECT_EQ(iCloudRow(2).data().toString(), "zeta");
    EXPECT_TRUE(pane.shouldSelectItem(iCloudRow(1)));

    // Expanding a dimmed section by its title is accepted and does nothing, since the row has no
    // children to show.
    pane.expandItem("Apps");
    EXPECT_FALSE(tree.isExpanded(pane.topLevelItem("Apps")));
    // sectionItem() finds nothing in this pane even for a section that is shown. Its rows are
    // reached by title with topLevelItem(), as iCloudRow() does.
    EXPECT_FALSE(pane.sectionItem(LeftPaneSection::ICloudApps).isValid());
}

TEST_F(LeftPaneWithoutDevice, SelectingAnICloudFolderOpensItAfterANoticeUntilSwitchedOff)
{
    outline.installNoDeviceDataSource();
    outline.selectItem(iCloudRow(0));
    EXPECT_EQ(workspace.opened, QStringList{"/home/u/iCloud/Alpha"});
    EXPECT_EQ(outline.selectedItem(), iCloudRow(0));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown.back().messageText, "Open in File Manager");
    EXPECT_EQ(presenter.shown.back().informativeText,
              "Quenbar will now open the selected App's iCloud folder in a new file manager window.\n\n"
              "You may then copy/paste your files into this window.");
    EXPECT_FALSE(presenter.shown.back().checkboxTitle.isEmpty());

    // Never over another modal window; the folder still opens.
    modalWindowUp = true;
    outline.selectItem(iCloudRow(2));
    EXPECT_EQ(presenter.shown.size(), 1u);
    modalWindowUp = false;

    // The next alert is answered with button 0 and its checkbox ticked. That alert is still shown,
    // which makes two, and the tick then sets the default to false, so the selection after it
    // brings none.
    presenter.answers.push_back({0, true});
    outline.selectItem(iCloudRow(1));
    EXPECT_EQ(presenter.shown.size(), 2u);
    EXPECT_FALSE(defaults.boolForKey("showAlertForiCloudInFinder"));

    outline.selectItem(iCloudRow(2));
    EXPECT_EQ(presenter.shown.size(), 2u);
    // Four selections gave four openings but two alerts: whether the notice appears has no say in
    // whether the folder opens.
    EXPECT_EQ(workspace.opened, (QStringList{"/home/u/iCloud/Alpha", "/home/u/iCloud/zeta", "/home/u/iCloud/beta",
                                             "/home/u/iCloud/zeta"}));
}

} // namespace
