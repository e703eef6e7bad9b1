#pragma once

#include "NibController.h"

namespace SRVD {

// A controller of a window.
class SRVDWindowController : public NibController {
    Q_OBJECT
public:
    const QString& windowNibName() const { return nibName(); }
    QWidget* window() { return loadedNib(); }
    void showWindow(QObject* sender);
    // Centres the window on its screen, then shows it.
    void showWindowCentered(QObject* sender);
};

} // namespace SRVD
