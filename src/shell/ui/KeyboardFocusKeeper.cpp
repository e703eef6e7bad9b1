#include "KeyboardFocusKeeper.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {
// The windows that take the keyboard when they open: dialogs and sheets, not
// menus, tool tips or the main window.
bool isDialog(const QWidget& widget)
{
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && (type == Qt::Dialog || type == Qt::Sheet);
}

bool isShown(const QWindow* window)
{
    return window && window->isVisible();
}
} // namespace

KeyboardFocusKeeper::KeyboardFocusKeeper(QWidget& mainWindow) : QObject(&mainWindow), m_mainWindow(mainWindow)
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &KeyboardFocusKeeper::keyboardMoved);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_watching = false; });
}

bool KeyboardFocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate) || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    const QPointer<QWidget> window(widget);
    const bool closedWithKeyboard = type == QEvent::Hide && !event->spontaneous() && isDialog(*widget) &&
                                    QGuiApplication::focusWindow();
    const bool activatedHidden = type == QEvent::WindowActivate && !widget->isVisible();
    if (type == QEvent::Show && isDialog(*widget) && !event->spontaneous())
        // Once the window system has the window.
        QMetaObject::invokeMethod(
            this, [this, window] { takeKeyboard(window); }, Qt::QueuedConnection);
    else if (closedWithKeyboard || activatedHidden)
        watchFor(window);
    return false;
}

void KeyboardFocusKeeper::takeKeyboard(const QPointer<QWidget>& dialog)
{
    // Only from the program's own windows: a dialog never takes the keyboard
    // from another program.
    if (dialog && dialog->isVisible() && !dialog->isActiveWindow() && QGuiApplication::focusWindow())
        dialog->activateWindow();
}

void KeyboardFocusKeeper::watchFor(const QPointer<QWidget>& closed)
{
    m_watching = true;
    m_closed = closed;
    QMetaObject::invokeMethod(this, &KeyboardFocusKeeper::giveKeyboardBack, Qt::QueuedConnection);
}

void KeyboardFocusKeeper::keyboardMoved(QWindow* window)
{
    if (m_watching && !isShown(window))
        QMetaObject::invokeMethod(this, &KeyboardFocusKeeper::giveKeyboardBack, Qt::QueuedConnection);
}

void KeyboardFocusKeeper::giveKeyboardBack()
{
    if (isShown(QGuiApplication::focusWindow()))
        return;
    // A modal window still up keeps the keyboard; else the window under the
    // closed one, else the main window.
    QWidget* next = QApplication::activeModalWidget();
    for (QWidget* under = m_closed ? m_closed->parentWidget() : nullptr; !(next && next->isVisible()) && under;
         under = under->window()->parentWidget())
        next = under->window();
    if (!(next && next->isVisible()))
        next = &m_mainWindow;
    if (next->isVisible())
        next->activateWindow();
}
