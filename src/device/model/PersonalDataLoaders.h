#pragma once

// The personal-data loaders. Each is the body of a worker of its own, started
// by the place switch with no argument: it fetches its kind's database, fills
// the model's records, sets the kind's loaded flag, shows the viewer and hides
// the loading sheet, and reports its own failures.
class PersonalDataLoaders {
public:
    virtual ~PersonalDataLoaders() = default;

    virtual void loadSmsDatabase() = 0;
    virtual void loadCallHistoryDatabase() = 0;
    virtual void loadVoiceMemoDatabase() = 0;
    virtual void loadVoiceMailDatabase() = 0;
    virtual void loadAddressBookDatabase() = 0;
    virtual void loadNotesDatabase() = 0;
};
