#include "SRVDWindowController.h"

#include <QScreen>

namespace SRVD {

bool SRVDWindowController::init()
{
    const std::optional<QString> name = NibRegistry::nibNameForClass(metaObject()->className());
    if (!name)
        return false;
    m_nibName = *name;
    return true;
}

QWidget* SRVDWindowController::window()
{
    if (!m_window)
        m_window = NibRegistry::sharedInstance().load(m_nibName, this);
    return m_window;
}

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
