/*
 * Declares the bridge between saving the preferences and the parts a saved change touches. It
 * borrows all of them and owns none, and setModel() has to be called before any method but
 * isAniPodLoaded().
 */
#pragma once

#include "shell/PreferencesDevice.h"

class DeviceBrowser;
class QBNSOutlineView;
class QBOutlineViewDataSourceForiOS;
class iPhoneOsHandler;
class iPodHandler;

// The device model, its left pane and browser, and the media library as
// saving the preferences reaches them.
class DeviceModelForPreferences : public PreferencesDevice {
public:
    DeviceModelForPreferences(QBNSOutlineView& outline, QBOutlineViewDataSourceForiOS& pane, DeviceBrowser& browser,
                              iPodHandler& media);

    // Not owned: the caller keeps the model alive while this object is in use. Passing null puts
    // it back to the state in which model() throws.
    void setModel(iPhoneOsHandler* model) { m_model = model; }

    void setShowSync() override;
    bool showAllApps() const override;
    void getAppListingDic() override;
    bool showRootForApp() const override;
    int rootPartition() const override;
    void connectToProperPartition() override;
    void loadColumnZero() override;
    bool showFileSystemOnLeftPane() const override;
    void rebuildLeftPane() override;
    bool isDeviceConnected() const override;
    bool isAniPodLoaded() const override;

private:
    iPhoneOsHandler& model() const;

    QBNSOutlineView& m_outline;
    QBOutlineViewDataSourceForiOS& m_pane;
    DeviceBrowser& m_browser;
    iPodHandler& m_media;
    // Null until setModel(), because the model is made after this adapter.
    iPhoneOsHandler* m_model = nullptr;
};
