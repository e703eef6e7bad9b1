#pragma once

#include "NibRegistry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace SRVD {

// A controller whose widgets come from the nib named after its class (see
// NibRegistry::nibNameForClass), itself as the nib's owner. Subclasses declare
// Q_OBJECT and are made with create<T>(), which gives null for a class whose
// name is too short.
class NibController : public QObject {
    Q_OBJECT
public:
    template <class T, class... Args>
    static std::unique_ptr<T> create(Args&&... args)
    {
        auto controller = std::make_unique<T>(std::forward<Args>(args)...);
        return controller->init() ? std::move(controller) : nullptr;
    }

    const QString& nibName() const { return m_nibName; }

protected:
    NibController() = default;
    // The nib's widgets, built on first use; null when there is no such nib.
    QWidget* loadedNib();

private:
    bool init();

    QString m_nibName;
    QPointer<QWidget> m_loaded;
};

} // namespace SRVD
