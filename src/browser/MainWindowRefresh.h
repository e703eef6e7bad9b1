#pragma once

// The main window's Refresh action (for the view shown), which the left pane
// and the browser's restore run a moment after they change the place.
class MainWindowRefresh {
public:
    virtual ~MainWindowRefresh() = default;

    virtual void refresh() = 0;
};
