#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Asks for folders (or files) of this computer in a panel that is modal for
// the main window; the answer comes back later, on the main thread.
class OpenPanelPresenter {
public:
    struct Request {
        QString title;
        QString message;
        QString prompt; // the confirming button
        bool canChooseFiles = false;
        bool canChooseDirectories = true;
        bool allowsMultipleSelection = false;
        bool canCreateDirectories = true;
        QString startFolder; // "" for the user's home folder
    };
    // `confirmed` is false when the panel was cancelled; the chosen paths in the panel's order.
    using DidEnd = std::function<void(bool confirmed, const QStringList& paths)>;

    virtual ~OpenPanelPresenter() = default;

    virtual void beginSheet(const Request& request, DidEnd didEnd) = 0;
};
