/*
 * Checks the tree model of the left pane by itself, without an outline or a device. Rows are built
 * as nested LeftPaneRow values, handed over whole by setRows() or for one parent by setChildren(),
 * and read back through indexes. A reload has to keep the identity of rows that stay, so that
 * persistent indexes and selections survive it. The tester from testerFor() stays attached for the
 * whole test and watches that the model's signals agree with its contents.
 */
#include "browser/LeftPaneModel.h"

#include "BrowserTestSupport.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>

namespace {

LeftPaneRow row(LeftPaneSection section, int level, const QString& title, std::vector<LeftPaneRow> children = {})
{
    LeftPaneRow made;
    made.cell = QBOutlineViewCell(section, level, title);
    made.children = std::move(children);
    return made;
}

// Gives the row a bookmark key with the path in it. That key identifies the shortcut across
// reloads, so the title can change without making it another row.
LeftPaneRow shortcut(const QString& title, const QString& path)
{
    LeftPaneRow made;
    made.cell = QBOutlineViewCell(LeftPaneSection::Shortcuts, 1, title, QBBookmark::Key{1, {}, path});
    return made;
}

QStringList titles(const LeftPaneModel& model, const QModelIndex& parent = {})
{
    QStringList found;
    for (int i = 0; i < model.rowCount(parent); ++i)
        found << model.index(i, 0, parent).data().toString();
    return found;
}

TEST(LeftPaneModel, ReloadKeepsRowsThatStayAndTheirSelection)
{
    LeftPaneModel model;
    const auto tester = browsertest::testerFor(model);
    model.setRows({row(LeftPaneSection::Data, 0, "Data",
                       {row(LeftPaneSection::Data, 1, "Contacts"), row(LeftPaneSection::Data, 1, "Notes")}),
                   row(LeftPaneSection::Shortcuts, 0, "Shortcuts",
                       {shortcut("alpha", "/a"), shortcut("beta", "/b"), shortcut("gamma", "/g")})});
    const QModelIndex shortcuts = model.sectionItem(LeftPaneSection::Shortcuts);
    QItemSelectionModel selection(&model);
    // A persistent index follows its row if the model reports moves, inserts and removals one by
    // one. A model reset would make it invalid, and the selection would be lost with it.
    const QPersistentModelIndex beta = model.index(1, 0, shortcuts);
    const QPersistentModelIndex notes = model.index(1, 0, model.sectionItem(LeftPaneSection::Data));
    selection.select(beta, QItemSelectionModel::ClearAndSelect);

    // "beta" renamed to "zulu" moves last; "alpha" goes; "delta" comes.
    model.setChildren(shortcuts, {shortcut("delta", "/d"), shortcut("gamma", "/g"), shortcut("zulu", "/b")});

    EXPECT_EQ(titles(model, shortcuts), (QStringList{"delta", "gamma", "zulu"}));
    ASSERT_TRUE(beta.isValid());
    // By path the children go from /a, /b, /g to /d, /g, /b, so the row with /b moves from 1 to 2
    // and takes its new title along.
    EXPECT_EQ(beta.row(), 2);
    EXPECT_EQ(beta.data().toString(), "zulu");
    EXPECT_TRUE(selection.isSelected(beta));
    // Exactly one row is selected: the moves and the insertion must not stretch the selection over
    // neighbours.
    EXPECT_EQ(selection.selectedIndexes(), QModelIndexList{QModelIndex(beta)});
    EXPECT_TRUE(notes.isValid());

    // A whole reload keeps the sections that stay and drops the others.
    model.setRows({row(LeftPaneSection::Shortcuts, 0, "Shortcuts", {shortcut("zulu", "/b")})});
    EXPECT_EQ(titles(model), (QStringList{"Shortcuts"}));
    EXPECT_TRUE(beta.isValid());
    EXPECT_FALSE(notes.isValid());
    // find() goes by the key and not by the title: "renamed" is no row's title, yet the path "/b"
    // leads to the row shown as "zulu".
    EXPECT_EQ(model.find(QBOutlineViewCell(LeftPaneSection::Shortcuts, 1, "renamed", QBBookmark::Key{1, {}, "/b"})),
              QModelIndex(beta));
}

TEST(LeftPaneModel, ExpandableRowsHaveChildrenToShowEvenWhenEmpty)
{
    LeftPaneModel model;
    const auto tester = browsertest::testerFor(model);
    LeftPaneRow apps = row(LeftPaneSection::Apps, 0, "Apps");
    // The expandable flag makes hasChildren() true while rowCount() is 0, so a view can offer the
    // arrow before there are rows. "USB Key" has neither the flag nor children and answers false.
    apps.expandable = true;
    apps.group = true;
    LeftPaneRow usb = row(LeftPaneSection::USBKey, 0, "USB Key");
    usb.imageName = "usb-key_icon16";
    LeftPaneRow dimmed = row(LeftPaneSection::Data, 0, "Data");
    dimmed.enabled = false;
    model.setRows({usb, apps, dimmed});

    const QModelIndex appsItem = model.sectionItem(LeftPaneSection::Apps);
    EXPECT_TRUE(model.hasChildren(appsItem));
    EXPECT_EQ(model.rowCount(appsItem), 0);
    EXPECT_FALSE(model.hasChildren(model.topLevelItem("USB Key")));
    EXPECT_EQ(model.topLevelItem("USB Key").data(ImageNameRole).toString(), "usb-key_icon16");
    EXPECT_TRUE(appsItem.data(GroupRole).toBool());
    // A disabled row has no flags at all, so it can be neither selected nor used.
    EXPECT_EQ(model.flags(model.topLevelItem("Data")), Qt::NoItemFlags);
    EXPECT_FALSE(model.topLevelItem("Nothing").isValid());
}

} // namespace
