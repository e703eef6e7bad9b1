#pragma once

#include "QBNSWindowController.h"

#include "shell/InfoWindowPresenter.h"

#include <QPointer>

// Opens each Get Info request in a window of its own over the main window.
class GetInfoWindows : public InfoWindowPresenter {
public:
    GetInfoWindows(QWidget& parent, QBNSWindowController::SizeOfPath sizeOfPath, platform::Workers& workers,
                   platform::Dispatcher& dispatcher);

    void showInfoWindow(const Info& info) override;

private:
    QPointer<QWidget> m_parent;
    QBNSWindowController::SizeOfPath m_sizeOfPath;
    platform::Workers& m_workers;
    platform::Dispatcher& m_dispatcher;
};
