/*
 * Switches the one outline view between the iOS pane and the classic iPod pane as a library comes
 * and goes. The view's current data source tells which pane is showing, and the methods for iOS
 * rows leave the view alone when another pane has it.
 */
#include "LeftPanesForMedia.h"

#include "browser/QBOutlineViewDataSourceForiOS.h"
#include "browser/ui/QBNSOutlineView.h"
#include "media/QBOutlineViewDataSourceForNoniOS.h"
#include "platform/Dispatcher.h"

LeftPanesForMedia::LeftPanesForMedia(QBNSOutlineView& outline, QBOutlineViewDataSourceForiOS& iosPane,
                                     QBOutlineViewDataSourceForNoniOS& classicPane, platform::Dispatcher& dispatcher)
    : m_outline(outline), m_iosPane(iosPane), m_classicPane(classicPane), m_dispatcher(dispatcher)
{
}

void LeftPanesForMedia::showiOSLibrary()
{
    if (m_outline.dataSource() != &m_iosPane)
        return;
    m_iosPane.reloadSection(LeftPaneSection::MusicAndVideo);
    // Once the view has the new rows: the section's first playlist.
    m_dispatcher.after(1, [this] {
        // Asked a second time, as the pane may have been replaced while this step was waiting.
        if (m_outline.dataSource() != &m_iosPane)
            return;
        // The index is fetched after the reload, because one taken before it could be out of date.
        // An empty section leaves the selection as it was.
        const QModelIndex section = m_iosPane.sectionItem(LeftPaneSection::MusicAndVideo);
        if (section.isValid() && m_iosPane.rowCount(section) > 0) {
            m_outline.expandItem(section);
            m_outline.selectItem(m_iosPane.index(0, 0, section));
        }
    });
}

void LeftPanesForMedia::showClassicLibrary()
{
    m_outline.setDataSource(&m_classicPane);
    m_outline.reloadData();
    // Row 0 is expanded first, so that its first child becomes row 1, which is then selected.
    m_outline.expandItem(m_outline.itemAtRow(0));
    m_outline.selectItem(m_outline.itemAtRow(1));
}

void LeftPanesForMedia::removeLibrary()
{
    if (m_outline.dataSource() == &m_classicPane) {
        m_outline.setDataSource(nullptr);
        m_outline.reloadData();
    } else if (m_outline.dataSource() == &m_iosPane) {
        m_iosPane.reloadSection(LeftPaneSection::MusicAndVideo);
    }
}
