#pragma once

#include "platform/Dispatcher.h"

// The main window's Refresh action (for the view shown), which the left pane
// and the browser's restore run a moment after they change the place.
class MainWindowRefresh {
public:
    virtual ~MainWindowRefresh() = default;

    virtual void refresh() = 0;

    // Has the Refresh run on the main thread after `ms`; nothing while the program has none.
    static void refreshAfter(MainWindowRefresh* refresh, platform::Dispatcher& dispatcher, int ms)
    {
        if (refresh)
            dispatcher.after(ms, [refresh] { refresh->refresh(); });
    }
};
