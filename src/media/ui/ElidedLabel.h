#pragma once

#include <QLabel>

// A label for texts made from track data and paths: it never asks for more
// width than a few characters, and shows each line of its text elided to the
// width it gets (the whole text is its tool tip), so that a long title cannot
// widen its window.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_fullText;
};
