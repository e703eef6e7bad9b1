#pragma once

#include "uibase/iPodTrackObj.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <vector>

class MediaLibraryHandler;

namespace platform {
class UserDefaults;
}

// The controller of the media view: the column browser of genres, artists and
// albums over the track table, which columns of each are shown, and the
// playlist-order column. It holds the view's state; the widgets mirror it.
class QBiPodInterfaceHandler : public QObject {
    Q_OBJECT
public:
    enum BrowserColumn { Genre = 0, Artist = 1, Album = 2 };
    static constexpr int kTrackColumns = 17;
    // The tags whose columns the menus toggle; the seventeenth is never shown.
    static constexpr int kToggleableColumns = 16;

    QBiPodInterfaceHandler(MediaLibraryHandler& library, platform::UserDefaults& defaults, QObject* parent = nullptr);

    // ---- column browser ----------------------------------------------------
    // "All (n genre)" first, then the values in case-insensitive order.
    QStringList rows(BrowserColumn column) const;
    int selectedRow(BrowserColumn column) const;
    // The cascade: a genre narrows the artists, a genre and an artist the
    // albums, all three the tracks. Row 0 is "All".
    void selectRow(BrowserColumn column, int row);
    // The tracks of the shown playlist that pass the search and the browser, newest first.
    const std::vector<iPodTrackPtr>& trackRows() const { return m_trackRows; }

    // ---- which browser columns are shown -----------------------------------
    // From the defaults, at start.
    void setColumnBrowser();
    void collapseSplitView(int column);
    void expandSplitView(int column);
    // A menu item or button with a state: on collapses, off expands.
    void toggleBrowserColumns(int column, bool stateOn);
    // After any resize of the browser: stores which columns are shown.
    void splitViewDidResizeSubviews();
    bool isColumnCollapsed(int column) const { return m_collapsed.at(column); }
    bool isBrowserCollapsed() const { return m_browserCollapsed; }

    // ---- the track table's columns ------------------------------------------
    void setTableColumnMenu();
    // Tags 0-15; any other does nothing.
    void toggleColumn(int tag);
    bool isTrackColumnShown(int tag) const { return m_trackColumnShown.at(tag); }
    // The playlist-order column is shown for a user's or smart playlist.
    void setFirstColumnBinding(int playListType);
    bool showsOrderColumn() const { return m_showsOrderColumn; }

Q_SIGNALS:
    void browserChanged();
    void tracksChanged();
    void browserVisibilityChanged();
    void trackColumnsChanged();

private:
    void rebuild();
    void setFilterForHiddenColumn();

    MediaLibraryHandler& m_library;
    platform::UserDefaults& m_defaults;
    // The chosen value of each column; "" is "All".
    std::array<QString, 3> m_selected;
    std::array<QStringList, 3> m_values;
    std::vector<iPodTrackPtr> m_trackRows;

    std::array<bool, 3> m_collapsed{};
    bool m_browserCollapsed = false;
    bool m_setBrowserUserDefaults = true;
    std::array<bool, kTrackColumns> m_trackColumnShown{};
    bool m_showsOrderColumn = false;
};
