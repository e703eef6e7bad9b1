#pragma once

#include <QString>
#include <QUrl>

// What the device model asks of the main window beside MainWindowServices:
// the information pages of the companion apps and whether a modal window is
// up (warnings and pages are not stacked over one). Main thread only.
class InformationPages {
public:
    virtual ~InformationPages() = default;

    // Whether the information window offers the "do not show again" choice.
    virtual void setShowOptOut(bool show) = 0;
    // Opens the information window on the page with this title ("About Nodalix").
    virtual void showInfoWindow(const QString& title) = 0;
    // Shows or closes the companion-app page inside the main window.
    virtual void showPromoWebView(bool show, const QUrl& url) = 0;
    virtual bool isModalWindowUp() const = 0;
};
