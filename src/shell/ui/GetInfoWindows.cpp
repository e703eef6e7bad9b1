#include "GetInfoWindows.h"

#include <memory>

GetInfoWindows::GetInfoWindows(QWidget& parent, QBNSWindowController::SizeOfPath sizeOfPath, platform::Workers& workers,
                               platform::Dispatcher& dispatcher)
    : m_parent(&parent), m_sizeOfPath(std::move(sizeOfPath)), m_workers(workers), m_dispatcher(dispatcher)
{
}

void GetInfoWindows::showInfoWindow(const Info& info)
{
    auto window = std::make_unique<QBNSWindowController>(info, m_sizeOfPath, m_workers, m_dispatcher, m_parent.data());
    window->windowDidLoad();
    // From here the window owns itself, until it is closed.
    window.release()->show();
}
