#pragma once

#include "viewers/ContactPanelContent.h"

#include <QScrollArea>

class QFrame;
class QGridLayout;
class QLabel;

// The panel beside the contacts list: the chosen contact's name, photo,
// labelled lines and note, all selectable as text.
class ContactDetailsView : public QScrollArea {
    Q_OBJECT
public:
    explicit ContactDetailsView(QWidget* parent = nullptr);

    void showContent(const ContactPanelContent& content);
    // Shows nothing.
    void clear();

    // What the panel shows, line by line ("label: value"), for tests and accessibility.
    QStringList shownLines() const;
    QString shownName() const;
    QString shownPersonName() const;
    QString shownNote() const;

private:
    QLabel* m_photo;
    QLabel* m_name;
    QLabel* m_personName;
    QGridLayout* m_lines;
    QFrame* m_separator;
    QLabel* m_noteLabel;
    QLabel* m_note;
};
