#pragma once

#include "browser/OutlineView.h"
#include "uibase/LeftPaneControl.h"

#include <QObject>
#include <QPersistentModelIndex>

class QBOutlineViewDataSourceForiOS;
class QTreeView;

// The left-pane view: the main window's tree view driven by whichever data
// source is installed. Clicks ask the data source before a row is selected,
// every selection change runs its dispatcher, expansions are reported to it,
// there is no keyboard navigation, and Delete or the context menu of a
// shortcut row act on that shortcut.
class QBNSOutlineView : public QObject, public OutlineView, public LeftPaneControl {
    Q_OBJECT
public:
    explicit QBNSOutlineView(QTreeView& tree, QObject* parent = nullptr);
    ~QBNSOutlineView() override;

    // The pane shown without a device, and the one whose rows are shortcuts.
    void setNoDeviceDataSource(QBOutlineViewDataSourceProtocol* noDevice) { m_noDevice = noDevice; }
    void setShortcutPane(QBOutlineViewDataSourceForiOS* pane) { m_shortcutPane = pane; }

    // Installs the data source (none empties the pane); reloadData rebuilds its rows.
    void setDataSource(QBOutlineViewDataSourceProtocol* source);
    void reloadData();

    // OutlineView
    QBOutlineViewDataSourceProtocol* dataSource() const override { return m_source; }
    QModelIndex selectedItem() const override;
    void selectItem(const QModelIndex& item) override;
    QModelIndex itemAtRow(int row) const override;
    void expandItem(const QModelIndex& item) override;
    bool isItemExpanded(const QModelIndex& item) const override;

    // LeftPaneControl
    void installNoDeviceDataSource() override;
    void deselectAll() override;
    void setRowsEnabled(bool enabled) override;

Q_SIGNALS:
    // The context menu's "Rename Shortcut" on the selected shortcut row.
    void renameShortcutRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mousePressed(const QPoint& position);
    void showContextMenu(const QPoint& position);
    void deleteShortcut(const QModelIndex& item);
    bool isShortcutRow(const QModelIndex& item) const;
    void selectionChanged();

    QTreeView& m_tree;
    QBOutlineViewDataSourceProtocol* m_source = nullptr;
    QBOutlineViewDataSourceProtocol* m_noDevice = nullptr;
    QBOutlineViewDataSourceForiOS* m_shortcutPane = nullptr;
    QMetaObject::Connection m_selectionConnection;
    // The row the dispatcher last ran for: the view also reports changes that leave it as it was.
    QPersistentModelIndex m_dispatched;
};
