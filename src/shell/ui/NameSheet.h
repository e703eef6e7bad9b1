#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The one-line name sheet ("New Folder", "File Renaming", ...): its title, a
// prompt and the name field. OK reports the name and leaves the sheet up until
// whoever acts on the name ends it; Cancel reports and closes it.
class NameSheet : public QDialog {
    Q_OBJECT
public:
    explicit NameSheet(QWidget* parent);

    // Opens the sheet under `title` with `text` in the field, selected.
    void openWithTitle(const QString& title, const QString& prompt, const QString& text);
    // Closes the sheet without an answer.
    void end();
    QString title() const;
    QString prompt() const;
    QString text() const;
    void setText(const QString& text);

    void reject() override;

Q_SIGNALS:
    void answered(const QString& title, const QString& text, bool accepted);

private:
    QLabel* m_title;
    QLabel* m_prompt;
    QLineEdit* m_field;
};
