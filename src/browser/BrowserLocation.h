#pragma once

#include <QString>

#include <optional>

// Where the user is in the left pane and the column browser.
class BrowserLocation {
public:
    virtual ~BrowserLocation() = default;

    // The browser's path, components joined by "/".
    virtual std::optional<QString> browserPath() const = 0;
    virtual std::optional<QString> selectedLeftPaneTitle() const = 0;
    // The selected left-pane row is a shortcut.
    virtual bool isBookMark() const = 0;
};
