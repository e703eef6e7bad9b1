#pragma once

#include "uibase/MainWindowServices.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace testsupport {

// The main window as the code below the shell sees it, for tests of that code:
// it keeps what it was last told, for the test to read back. What the real
// window makes of it (menus per view, the toolbar's items, the first-launch
// help page) is the shell's and tested there.
class RecordingMainWindow : public MainWindowServices {
public:
    // The loading sheet's text and bar: a fraction of 1 for a percent, else a count up to maximum.
    struct LoadingSheet {
        bool shown = false;
        QString text;
        double value = 0;
        double maximum = 1;
    };
    struct InputSheet {
        bool open = false;
        QString title;
        QString prompt;
        QString text;
    };

    void showLoading(bool, const std::optional<QString>& text, bool) override
    {
        m_sheet = {true, text.value_or(m_sheet.text), 0, 1};
        loadingSheetChanged();
    }
    void showLoadingOnMainThreadWithText(const std::optional<QString>& text) override
    {
        showLoading(false, text.value_or(QString()), true);
    }
    void hideLoading() override
    {
        m_sheet = LoadingSheet();
        loadingSheetChanged();
    }
    void hideLoadingOnMainThread() override { hideLoading(); }
    bool isLoadingShown() const override { return m_sheet.shown; }
    void updateCopyIndicator(double percent, const std::optional<QString>& text) override
    {
        if (text && !text->isEmpty())
            m_sheet.text = *text;
        m_sheet.value = percent / 100.0;
        loadingSheetChanged();
    }
    void updateCopyIndicatorNonPercent(double value) override
    {
        m_sheet.value = value;
        loadingSheetChanged();
    }
    void setLoadingIndicatorTotaltems(long long count) override
    {
        m_sheet.value = 0;
        m_sheet.maximum = double(count);
        loadingSheetChanged();
    }
    void startSpinning() override { m_spinning = true; }
    void stopSpinning() override { m_spinning = false; }

    bool stopCopying() const override { return m_stopCopying; }
    void setStopCopying(bool stop) override { m_stopCopying = stop; }
    bool forRefresh() const override { return m_forRefresh; }
    void setForRefresh(bool refresh) override { m_forRefresh = refresh; }

    void setConnectStatusBox() override { ++statusLineUpdates; }
    void refreshFreeSpace() override { ++freeSpaceRefreshes; }

    void showImageConnectDevice() override { noDeviceViewShown = true; }
    void hideImageConnectDevice() override { noDeviceViewShown = false; }

    void showView(QBView view) override { m_view = view; }
    QBView currentView() const override { return m_view; }
    void setADeviceIsConnected(bool connected) override { m_aDeviceIsConnected = connected; }
    bool aDeviceIsConnected() const override { return m_aDeviceIsConnected; }
    void setMenuStatesForDeviceConnected() override { menusForADevice = m_aDeviceIsConnected.load(); }
    void setUndoMoveEnabled(bool enabled) override { undoMoveEnabled = enabled; }
    void setSearchText(const QString& text) override { searchText = text; }
    void setPrefsMenuEnabled(bool enabled) override { prefsMenuEnabled = enabled; }
    void disableToolBar() override { toolBarEnabled = false; }
    void enableToolBar() override { toolBarEnabled = true; }

    void openInputSheet(const QString& title, const QString& prompt, const QString& text) override
    {
        inputSheet = {true, title, prompt, text};
    }
    void closeInputSheet() override { inputSheet.open = false; }

    void playSound() override { ++copyEndedSounds; }
    void playTrash() override { ++trashSounds; }

    const LoadingSheet& loadingSheet() const { return m_sheet; }
    bool isSpinning() const { return m_spinning; }

    // Runs after every change of the loading sheet; the test that sets it clears it.
    std::function<void()> onLoadingSheetChanged;

    int statusLineUpdates = 0;
    int freeSpaceRefreshes = 0;
    bool noDeviceViewShown = false;
    // What the menus were last set for: a device or none.
    std::optional<bool> menusForADevice;
    bool undoMoveEnabled = false;
    QString searchText;
    bool prefsMenuEnabled = true;
    bool toolBarEnabled = true;
    InputSheet inputSheet;
    int copyEndedSounds = 0;
    int trashSounds = 0;

private:
    void loadingSheetChanged()
    {
        if (onLoadingSheetChanged)
            onLoadingSheetChanged();
    }

    LoadingSheet m_sheet;
    bool m_spinning = false;
    QBView m_view = QBView::Browser;
    std::atomic<bool> m_stopCopying{false};
    std::atomic<bool> m_forRefresh{false};
    std::atomic<bool> m_aDeviceIsConnected{false};
};

} // namespace testsupport
