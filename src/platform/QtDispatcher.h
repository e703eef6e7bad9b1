#pragma once

#include "Dispatcher.h"

#include <QObject>
#include <QThread>

namespace platform {

// The dispatcher of the running program: the Qt event loop of the thread that
// creates it (the main thread).
class QtDispatcher : public Dispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;

    void post(Task task) override;
    void postAndWait(Task task) override;
    void after(int ms, Task task) override;
    bool isMainThread() const override;

private:
    QObject* m_context;
};

} // namespace platform
