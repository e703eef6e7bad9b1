#pragma once

#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"

#include <QString>

struct QMetaObject;

// Asks, item after item, whether an existing item may be replaced, the way a
// move or a copy of several items does: with "Apply to all" when there are
// several, and remembering a "Yes" that applied to all. The alert runs on the
// main thread; a worker waits for the answer.
class ReplaceConfirmation {
public:
    enum class Operation { Move, Copy };
    enum class Answer { Replace, Skip, Stop };

    // Button titles are translated for `translationClass`.
    ReplaceConfirmation(platform::AlertPresenter& alerts, platform::Dispatcher& dispatcher, Operation operation,
                        bool severalItems, const QMetaObject* translationClass);

    // `name` exists at the destination; `isFolder` tells what is there.
    Answer ask(const QString& name, bool isFolder);

private:
    platform::AlertPresenter& m_alerts;
    platform::Dispatcher& m_dispatcher;
    const Operation m_operation;
    const bool m_severalItems;
    const QMetaObject* m_translationClass;
    bool m_replaceAll = false;
};
