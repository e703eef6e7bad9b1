/*
 * Declares the media library's view of the left panes; it borrows the outline, both panes and the
 * dispatcher.
 */
#pragma once

#include "media/MediaLeftPanes.h"

class QBNSOutlineView;
class QBOutlineViewDataSourceForNoniOS;
class QBOutlineViewDataSourceForiOS;

namespace platform {
class Dispatcher;
}

// The left panes as the media library asks for them.
class LeftPanesForMedia : public MediaLeftPanes {
public:
    LeftPanesForMedia(QBNSOutlineView& outline, QBOutlineViewDataSourceForiOS& iosPane,
                      QBOutlineViewDataSourceForNoniOS& classicPane, platform::Dispatcher& dispatcher);

    void showiOSLibrary() override;
    void showClassicLibrary() override;
    void removeLibrary() override;

private:
    QBNSOutlineView& m_outline;
    QBOutlineViewDataSourceForiOS& m_iosPane;
    QBOutlineViewDataSourceForNoniOS& m_classicPane;
    // The step that showiOSLibrary() leaves with the dispatcher uses this object later, so it has
    // to outlive that step, and so do the outline and the iOS pane.
    platform::Dispatcher& m_dispatcher;
};
