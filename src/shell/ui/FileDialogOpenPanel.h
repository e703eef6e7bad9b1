#pragma once

#include "uibase/OpenPanelPresenter.h"

#include <QPointer>
#include <QWidget>

// Open panels as window-modal file dialogs over the main window.
class FileDialogOpenPanel : public OpenPanelPresenter {
public:
    explicit FileDialogOpenPanel(QWidget& parent);

    void beginSheet(const Request& request, DidEnd didEnd) override;

private:
    QPointer<QWidget> m_parent;
};
