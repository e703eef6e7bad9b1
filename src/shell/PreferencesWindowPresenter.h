#pragma once

// The preferences window, as the main window controller opens and closes it.
class PreferencesWindowPresenter {
public:
    virtual ~PreferencesWindowPresenter() = default;

    // Prepares the window (its toolbar, the first pane) and shows it modal
    // over the application; returns at once.
    virtual void showModal() = 0;
    // Closes the window, which ends its modal run.
    virtual void close() = 0;
};
