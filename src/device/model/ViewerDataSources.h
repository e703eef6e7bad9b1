#pragma once

#include "PersonalDataCollections.h"
#include "uibase/QBView.h"

// What the device model and the personal-data loaders ask of the six
// personal-data viewers: their tables are served by the viewers' data sources
// while a device is connected, and by none otherwise or while a load rebuilds
// what they show. Main thread only.
class ViewerDataSources {
public:
    virtual ~ViewerDataSources() = default;

    // Each viewer table gets its viewer's data source.
    virtual void attachDataSources() = 0;
    // Each viewer table loses its data source and is reloaded empty.
    virtual void detachDataSources() = 0;

    // A load of the kind `view` shows begins: the viewer empties its displayed
    // lists, its tables lose their data source and are reloaded (the contacts
    // viewer also empties its contact panel).
    virtual void detachForLoad(QBView view) = 0;
    // That load has ended, whichever way: the viewer's displayed list is
    // refilled from `data` (empty after a failure) and its tables get their
    // data source back; the messages viewer then scrolls to its last message.
    virtual void attachAfterLoad(QBView view, const PersonalDataCollections& data) = 0;
};
