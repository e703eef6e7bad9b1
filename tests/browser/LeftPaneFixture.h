/*
 * Sets up the left pane of an iOS device with fake data and gives tests a user's view of it. The
 * constructor fills the fakes, then a test calls `makePane`, which builds the pane from them and
 * connects it to the outline view. After that, rows are found by their titles and clicked or
 * selected. Fakes and flags that the pane reads while being built have to be changed before
 * `makePane`.
 */
#pragma once

#include "BrowserTestSupport.h"

#include "browser/ICloudFolderOpener.h"
#include "browser/LeftPaneModel.h"
#include "browser/QBOutlineViewDataSourceForiOS.h"
#include "browser/ui/QBNSOutlineView.h"

#include <QTreeView>

namespace browsertest {

// The left pane for an iOS device in the main window's tree view, over a fake
// device with every section filled.
struct LeftPaneFixture : WindowFixture {
    LeftPaneFixture()
    {
        // The names are unsorted and differ in case, and just one app has an icon.
        device.apps = {{"notes", "com.b"}, {"Alpha", "com.a"}, {"Nodalix", "com.Sorvide.Nodalix"}, {"Zed", "com.z"}};
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        device.icons = {{"com.z", icon}};
        device.folderPaths = {"/", "/Documents"};
        media.special = {
            {"Music", 0, nullptr}, {"Movies", 0, nullptr}, {"Playlists", 0, nullptr}, {"Genius", 1, nullptr}};
        media.own = {{"Road", 0, nullptr}, {"Top Rated", 1, nullptr}};
        iCloud.apps = {{"zeta", QString::fromStdString(temp.file("none.png")), "/home/u/iCloud/zeta"},
                       {"Alpha", QString::fromStdString(temp.file("none.png")), "/home/u/iCloud/Alpha"}};
    }
    // The pane is destroyed before the outline, so the outline must let go of it first.
    ~LeftPaneFixture() { outline.setDataSource(nullptr); }

    // Makes the pane (reading the stored shortcuts) and installs it.
    void makePane(ColumnBrowser& columns)
    {
        // When a pane is made again, the view and the tester let go of the old one before it is
        // replaced.
        outline.setDataSource(nullptr);
        tester.reset();
        // The pane gets references and pointers to the fixture's members, so a test can change a
        // fake and the pane will meet the change. `withPhotos` is read here, once.
        pane = std::make_unique<QBOutlineViewDataSourceForiOS>(QBOutlineViewDataSourceForiOS::Services{
            device, outline, columns, window, defaults, dispatcher, alertManager, failures, opener, [this] { ++saves; },
            &media, &iCloud, withPhotos ? &photos : nullptr, &refresh});
        tester = testerFor(*pane);
        outline.setShortcutPane(pane.get());
        outline.setDataSource(pane.get());
        outline.reloadData();
    }
    void makePane() { makePane(columns); }

    // The row at "Section/Child/Grandchild".
    QModelIndex at(const QString& path) const
    {
        // An invalid index stands for the top level, where the search starts. The first row with
        // the title wins, and the result is invalid if the last title is not found.
        QModelIndex item;
        for (const QString& title : path.split('/')) {
            QModelIndex found;
            for (int row = 0; row < pane->rowCount(item) && !found.isValid(); ++row) {
                if (pane->index(row, 0, item).data().toString() == title)
                    found = pane->index(row, 0, item);
            }
            item = found;
        }
        return item;
    }
    QStringList childTitles(const QString& path) const
    {
        // An empty path means the sections themselves; splitting it would give one empty title to
        // look for.
        const QModelIndex parent = path.isEmpty() ? QModelIndex() : at(path);
        QStringList titles;
        for (int row = 0; row < pane->rowCount(parent); ++row)
            titles << pane->index(row, 0, parent).data().toString();
        return titles;
    }
    // A click on the row, as the view lets it through.
    void click(const QModelIndex& item)
    {
        // The pane may refuse the row, and then the selection stays as it was. `select` below does
        // not ask.
        if (pane->shouldSelectItem(item))
            outline.selectItem(item);
    }
    // Selects the row as a user would: its section open, shown.
    void select(const QString& path)
    {
        const QModelIndex item = at(path);
        // Opens each row above the item, up to its section.
        for (QModelIndex above = item.parent(); above.isValid(); above = above.parent())
            outline.expandItem(above);
        outline.selectItem(item);
    }
    QString selectedTitle() const { return outline.selectedItem().data().toString(); }
    QStringList historyTitles() const
    {
        QStringList titles;
        for (const QBOutlineViewDataSourceForiOS::Visit& visit : pane->browseHistory())
            titles << visit.cell.title;
        return titles;
    }

    FakeDevice device;
    FakeMediaPane media;
    FakeICloud iCloud;
    CountingPhotos photos;
    bool withPhotos = true; // false: a program without the photo view
    CountingRefresh refresh;
    RecordingColumnBrowser columns;
    bool modalWindowUp = false;
    // The flag is read at each call, so a test can change it after the opener is made.
    ICloudFolderOpener opener{defaults, presenter, workspace, [this] { return modalWindowUp; }};
    int saves = 0;
    QTreeView tree;
    QBNSOutlineView outline{tree};
    std::unique_ptr<QBOutlineViewDataSourceForiOS> pane;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace browsertest
