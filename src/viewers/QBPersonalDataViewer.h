#pragma once

#include <QString>

// One of the six personal-data viewers, as the main window sees it.
class QBPersonalDataViewer {
public:
    virtual ~QBPersonalDataViewer() = default;

    // Filters the viewer's records by the search field's whole text; fewer than
    // two characters restore the whole list.
    virtual void searchForString(const QString& text) = 0;
};
