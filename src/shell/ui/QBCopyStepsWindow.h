#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The loading sheet: a text, a bar and the Stop button, shown window-modal
// over the main window.
class QBCopyStepsWindow : public QDialog {
    Q_OBJECT
public:
    explicit QBCopyStepsWindow(QWidget* parent);

    void setText(const QString& text);
    // `maximum` of 1 or less is a fraction; more is a count of items.
    void setProgress(double value, double maximum, bool indeterminate);
    void setStopButtonVisible(bool visible);
    // Hides the sheet and lets its window go. An X window manager may map a
    // sheet up for a few milliseconds only once it is hidden, and the
    // toolkit then activates the hidden sheet and keeps giving it the keys.
    // With no window left, nothing is activated late.
    void dismiss();

Q_SIGNALS:
    void stopRequested();

protected:
    void reject() override {} // the sheet closes when the work ends, never by Escape

private:
    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_stop;
};
