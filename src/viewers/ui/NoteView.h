#pragma once

#include <QTextBrowser>

// Shows a note's page: its own text and the pictures it carries inside it
// (data: addresses), nothing else. No resource of any kind (picture, style
// sheet, page) is ever read from the computer or the network, whatever the
// note's HTML asks for, and links are not followed.
class NoteView : public QTextBrowser {
    Q_OBJECT
public:
    // A carried picture is shown at most this large.
    static constexpr int kMaxPictureSide = 2048;

    explicit NoteView(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;
};
