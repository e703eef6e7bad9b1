/*
 * Gives the preferences code what it needs from four places: the device model for most questions,
 * the outline and its pane for redrawing, the browser for its first column, and the media library
 * for the iPod state. The model comes later than the constructor, through setModel(), and the
 * calls that need it go through model().
 */
#include "DeviceModelForPreferences.h"

#include "browser/QBOutlineViewDataSourceForiOS.h"
#include "browser/ui/QBNSOutlineView.h"
#include "device/model/DeviceBrowser.h"
#include "device/model/iPhoneOsHandler.h"
#include "uibase/iPodHandler.h"

#include <stdexcept>

DeviceModelForPreferences::DeviceModelForPreferences(QBNSOutlineView& outline, QBOutlineViewDataSourceForiOS& pane,
                                                     DeviceBrowser& browser, iPodHandler& media)
    : m_outline(outline), m_pane(pane), m_browser(browser), m_media(media)
{
}

// A call made before setModel() ends in a logic_error here and not in the use of a null pointer.
iPhoneOsHandler& DeviceModelForPreferences::model() const
{
    if (!m_model)
        throw std::logic_error("the device model is not made yet");
    return *m_model;
}

void DeviceModelForPreferences::setShowSync()
{
    model().setShowSync();
}

bool DeviceModelForPreferences::showAllApps() const
{
    return model().showAllApps();
}

void DeviceModelForPreferences::getAppListingDic()
{
    model().getAppListingDic();
}

bool DeviceModelForPreferences::showRootForApp() const
{
    return model().showRootForApp();
}

int DeviceModelForPreferences::rootPartition() const
{
    return model().rootPartition();
}

void DeviceModelForPreferences::connectToProperPartition()
{
    model().connectToProperPartition();
}

// The callback holds this object, so it must live until the pending switches have ended.
void DeviceModelForPreferences::loadColumnZero()
{
    // The place switched just before is opened on a worker.
    model().afterPlaceSwitches([this] { m_browser.loadColumnZero(); });
}

bool DeviceModelForPreferences::showFileSystemOnLeftPane() const
{
    return model().showFileSystemOnLeftPane();
}

// The model's rows are made first, since the reload shows what is there by then; the group is
// expanded last, once its row is in the view.
void DeviceModelForPreferences::rebuildLeftPane()
{
    model().createContentsArray();
    m_outline.reloadData();
    m_pane.expandItem(QStringLiteral("File System"));
}

bool DeviceModelForPreferences::isDeviceConnected() const
{
    return model().isDeviceConnected();
}

bool DeviceModelForPreferences::isAniPodLoaded() const
{
    return m_media.isAniPodLoaded();
}
