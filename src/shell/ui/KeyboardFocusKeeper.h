#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Keeps the keyboard on a window the user sees. A dialog or sheet that opens
// asks the window system for it: the toolkit asks for modal windows only, and
// a plain X window manager gives a new window the keyboard only when asked (a
// Get Info window stayed inactive, its Escape going to the main window). One
// that closes while the program has the keyboard leaves it neither with a
// hidden window nor with no window: if the window system gives it to either
// before the program next waits for input (a window shown and hidden within
// moments may be activated once it is gone), it goes back to the window under
// the closed one. So does the keyboard of a window activated once hidden.
class KeyboardFocusKeeper : public QObject {
    Q_OBJECT
public:
    // `mainWindow` takes the keyboard back when no other window should.
    explicit KeyboardFocusKeeper(QWidget& mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeKeyboard(const QPointer<QWidget>& dialog);
    void watchFor(const QPointer<QWidget>& closed);
    void keyboardMoved(QWindow* window);
    void giveKeyboardBack();

    QWidget& m_mainWindow;
    // Set while the keyboard may still follow a window that closed, until
    // the program next waits for input.
    bool m_watching = false;
    // The window that closed last, whose parent takes the keyboard back.
    QPointer<QWidget> m_closed;
};
