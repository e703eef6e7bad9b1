#include "SRVDWindowController.h"

#include <QScreen>

namespace SRVD {

void SRVDWindowController::showWindow(QObject*)
{
    if (QWidget* shown = window()) {
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
}

void SRVDWindowController::showWindowCentered(QObject* sender)
{
    if (QWidget* shown = window()) {
        // A window whose size nobody set takes it from its contents when shown.
        if (!shown->testAttribute(Qt::WA_Resized))
            shown->adjustSize();
        if (const QScreen* screen = shown->screen())
            shown->move(screen->availableGeometry().center() - shown->frameGeometry().center() + shown->pos());
    }
    showWindow(sender);
}

} // namespace SRVD
