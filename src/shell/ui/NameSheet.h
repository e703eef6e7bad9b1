#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The one-line name sheet ("New Folder", "File Renaming", ...).
class NameSheet : public QDialog {
    Q_OBJECT
public:
    explicit NameSheet(QWidget* parent);

    // Opens the sheet under `title` with the field's text selected.
    void openWithTitle(const QString& title);
    QString title() const;
    QString text() const;
    void setText(const QString& text);

Q_SIGNALS:
    void answered(const QString& title, const QString& text, bool accepted);

private:
    QLabel* m_title;
    QLineEdit* m_field;
};
