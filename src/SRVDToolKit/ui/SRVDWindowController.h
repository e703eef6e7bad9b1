#pragma once

#include "NibRegistry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace SRVD {

// A controller whose window comes from the nib named after its class, itself
// as the nib's owner. Subclasses declare Q_OBJECT and are made with create<T>(),
// which gives null for a class whose name is too short.
class SRVDWindowController : public QObject {
    Q_OBJECT
public:
    template <class T, class... Args>
    static std::unique_ptr<T> create(Args&&... args)
    {
        auto controller = std::make_unique<T>(std::forward<Args>(args)...);
        return controller->init() ? std::move(controller) : nullptr;
    }

    const QString& windowNibName() const { return m_nibName; }
    // The window, built from the nib on first use; null when there is no such nib.
    QWidget* window();
    void showWindow(QObject* sender);
    // Centres the window on its screen, then shows it.
    void showWindowCentered(QObject* sender);

protected:
    SRVDWindowController() = default;

private:
    bool init();

    QString m_nibName;
    QPointer<QWidget> m_window;
};

} // namespace SRVD
