/*
 * Filters the library's arranged tracks through a genre, artist and album browser and keeps the
 * visibility of those columns and of the track table's columns. Choices are held in m_selected,
 * where an empty string means All, and rebuild() derives the lists and the track rows from them.
 * Changes to the tracks, a choice or a hidden column all lead back to rebuild(), which announces
 * the result by signals. Column visibility is read from the user defaults by setColumnBrowser()
 * and written back when the split view resizes.
 */
#include "QBiPodInterfaceHandler.h"

#include "MediaLibraryHandler.h"

#include "browser/LeftPaneRows.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <functional>

namespace {

// Both tables are indexed by browser column, in the order genre, artist, album.
const char* const kDefaults[] = {"showGenreBrowserColumn", "showArtistBrowserColumn", "showAlbumBrowserColumn"};
const char* const kAllFormats[] = {"All (%1 genre)", "All (%1 artist)", "All (%1 album)"};

// Returns a reference into the track, so it is valid only as long as the track is.
const QString& valueOf(const iPodTrackObj& track, int column)
{
    return column == QBiPodInterfaceHandler::Genre    ? track.genre
           : column == QBiPodInterfaceHandler::Artist ? track.artist
                                                      : track.album;
}

} // namespace

QBiPodInterfaceHandler::QBiPodInterfaceHandler(MediaLibraryHandler& library, platform::UserDefaults& defaults,
                                               QObject* parent)
    : QObject(parent), m_library(library), m_defaults(defaults)
{
    connect(&m_library, &MediaLibraryHandler::arrangedTracksChanged, this, &QBiPodInterfaceHandler::rebuild);
    // This only clears the choices; the lists follow at the next rebuild().
    connect(&m_library, &MediaLibraryHandler::playlistShown, this, [this](int playListType) {
        // Another playlist starts with every genre, artist and album.
        m_selected = {};
        setFirstColumnBinding(playListType);
    });
    rebuild();
}

// ---- column browser -------------------------------------------------------------

void QBiPodInterfaceHandler::rebuild()
{
    // Matching ignores case and diacritics and takes every character as it is.
    std::array<QString, 3> wanted;
    for (int column = 0; column < 3; ++column)
        wanted[column] = MediaLibraryHandler::folded(m_selected[column]);
    // Tests only the columns before upTo. With Rock and an artist chosen, the genre list uses 0
    // and shows every genre, the artist list uses 1 and shows Rock artists, and the track rows use
    // 3.
    const auto passes = [&wanted](const iPodTrackObj& track, int upTo) {
        for (int column = 0; column < upTo; ++column)
            if (!wanted[column].isEmpty() && MediaLibraryHandler::folded(valueOf(track, column)) != wanted[column])
                return false;
        return true;
    };
    const std::vector<iPodTrackPtr>& tracks = m_library.arrangedTracks();
    // Each column lists the values of the tracks that pass the columns before it.
    for (int column = 0; column < 3; ++column) {
        QStringList values;
        QSet<QString> seen;
        for (const iPodTrackPtr& track : tracks) {
            const QString& value = valueOf(*track, column);
            // Duplicates are found by exact text, so Rock and rock are two rows, yet choosing
            // either matches the tracks of both. Tracks with an empty value get no row and are
            // reached through All.
            if (!value.isEmpty() && passes(*track, column) && !seen.contains(value)) {
                seen.insert(value);
                values.append(value);
            }
        }
        const QCollator collator = LeftPaneRows::caseInsensitiveCollator();
        std::stable_sort(values.begin(), values.end(),
                         [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        m_values[column] = values;
        // A choice that is no longer listed goes back to "All".
        if (!m_selected[column].isEmpty() && !values.contains(m_selected[column])) {
            m_selected[column].clear();
            // The lambda refers to wanted, so clearing it here lets the later columns and the
            // track rows already count this column as All.
            wanted[column].clear();
        }
    }
    m_trackRows.clear();
    for (const iPodTrackPtr& track : tracks)
        if (passes(*track, 3))
            m_trackRows.push_back(track);
    // Newest first; tracks added at the same time keep the library's order.
    std::stable_sort(m_trackRows.begin(), m_trackRows.end(),
                     [](const iPodTrackPtr& a, const iPodTrackPtr& b) { return a->dateAdded > b->dateAdded; });
    Q_EMIT browserChanged();
    Q_EMIT tracksChanged();
}

QStringList QBiPodInterfaceHandler::rows(BrowserColumn column) const
{
    const QStringList& values = m_values.at(column);
    // Row 0 is the All row with the number of values, so value i is shown in row i + 1.
    return QStringList{QString::fromLatin1(kAllFormats[column]).arg(values.size())} + values;
}

int QBiPodInterfaceHandler::selectedRow(BrowserColumn column) const
{
    const QString& selected = m_selected.at(column);
    // With Jazz and Rock listed, Rock has index 1 and gives row 2. A value not found has index -1
    // and falls back to row 0.
    return selected.isEmpty() ? 0 : static_cast<int>(m_values.at(column).indexOf(selected)) + 1;
}

void QBiPodInterfaceHandler::selectRow(BrowserColumn column, int row)
{
    const QStringList& values = m_values.at(column);
    // A row equal to the number of values is valid, because the All row shifts them by one.
    if (row < 0 || row > values.size())
        return;
    const QString value = row == 0 ? QString() : values.at(row - 1);
    // Choosing the same row again keeps the choices in later columns.
    if (value == m_selected[column])
        return;
    m_selected[column] = value;
    // A choice resets the columns after it to "All".
    for (int later = column + 1; later < 3; ++later)
        m_selected[later].clear();
    rebuild();
}

// ---- browser visibility ------------------------------------------------------------

void QBiPodInterfaceHandler::setColumnBrowser()
{
    // The defaults say shown and the flags say collapsed, hence the negation.
    for (int column = 0; column < 3; ++column)
        m_collapsed[column] = !m_defaults.boolForKey(QString::fromLatin1(kDefaults[column]));
    m_browserCollapsed = std::all_of(m_collapsed.begin(), m_collapsed.end(), std::identity());
    Q_EMIT browserVisibilityChanged();
}

void QBiPodInterfaceHandler::collapseSplitView(int column)
{
    if (column < 0 || column > 2)
        return;
    // Counted before this column is marked: with genre and artist already collapsed the count is
    // 2, and collapsing album closes the whole browser.
    const auto collapsed = std::count(m_collapsed.begin(), m_collapsed.end(), true);
    m_collapsed[column] = true;
    if (collapsed >= 2)
        m_browserCollapsed = true;
    setFilterForHiddenColumn();
    Q_EMIT browserVisibilityChanged();
}

void QBiPodInterfaceHandler::expandSplitView(int column)
{
    if (column < 0 || column > 2)
        return;
    m_collapsed[column] = false;
    if (m_browserCollapsed) {
        // Coming back is no choice of the user's to remember.
        m_setBrowserUserDefaults = false;
        m_browserCollapsed = false;
    }
    setFilterForHiddenColumn();
    Q_EMIT browserVisibilityChanged();
}

// stateOn is the state before the click: a column that is on gets collapsed.
void QBiPodInterfaceHandler::toggleBrowserColumns(int column, bool stateOn)
{
    if (stateOn)
        collapseSplitView(column);
    else
        expandSplitView(column);
}

// A choice in a hidden column would go on filtering the tracks with nothing on screen to show why,
// so it returns to All. The lists are rebuilt once, and only if a choice was really cleared.
void QBiPodInterfaceHandler::setFilterForHiddenColumn()
{
    bool changed = false;
    for (int column = 0; column < 3; ++column) {
        if ((m_browserCollapsed || m_collapsed[column]) && !m_selected[column].isEmpty()) {
            m_selected[column].clear();
            changed = true;
        }
    }
    if (changed)
        rebuild();
}

void QBiPodInterfaceHandler::splitViewDidResizeSubviews()
{
    // Runs before the defaults are written, so three collapsed columns are turned back to shown
    // instead of being stored as hidden. m_browserCollapsed is left as it is, so a closed browser
    // still has its choices cleared below.
    if (std::all_of(m_collapsed.begin(), m_collapsed.end(), std::identity())) {
        m_collapsed = {false, false, false};
        Q_EMIT browserVisibilityChanged();
    }
    if (!m_setBrowserUserDefaults) {
        m_setBrowserUserDefaults = true;
        setFilterForHiddenColumn();
        return;
    }
    for (int column = 0; column < 3; ++column)
        m_defaults.setBool(QString::fromLatin1(kDefaults[column]), !m_collapsed[column]);
    setFilterForHiddenColumn();
}

// ---- track table columns -----------------------------------------------------------

void QBiPodInterfaceHandler::setTableColumnMenu()
{
    for (int tag = 0; tag < kTrackColumns; ++tag)
        m_trackColumnShown[tag] = tag <= 5 || tag == 7;
    Q_EMIT trackColumnsChanged();
}

void QBiPodInterfaceHandler::toggleColumn(int tag)
{
    // Tags from kToggleableColumns up are ignored, even where the table has such a column.
    if (tag < 0 || tag >= kToggleableColumns)
        return;
    m_trackColumnShown[tag] = !m_trackColumnShown[tag];
    Q_EMIT trackColumnsChanged();
}

void QBiPodInterfaceHandler::setFirstColumnBinding(int playListType)
{
    // Only playlists of type 0 or 1 show the order column. Going from one to the other changes
    // nothing and sends no signal.
    const bool shows = playListType == 0 || playListType == 1;
    if (shows == m_showsOrderColumn)
        return;
    m_showsOrderColumn = shows;
    Q_EMIT trackColumnsChanged();
}
