#pragma once

#include "personaldata/iOSCall.h"
#include "personaldata/iOSContact.h"
#include "personaldata/iOSMessage.h"
#include "personaldata/iOSNote.h"
#include "personaldata/iOSVoiceMail.h"
#include "personaldata/iOSVoiceMemo.h"

#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

// What the personal-data loaders read from the connected device, as the device
// model keeps it until the device leaves. Records are shared immutable
// snapshots; the per-correspondent groups and the correspondent maps
// (correspondent text -> group) hold whatever group objects the loaders make.
struct PersonalDataCollections {
    template <class Record>
    using Records = std::vector<std::shared_ptr<const Record>>;

    bool smsDbLoaded = false;
    bool callHistoryLoaded = false;
    bool addressBookLoaded = false;
    bool voiceMailLoaded = false;
    bool voiceMemoLoaded = false;
    bool notesLoaded = false;
    // Set at every disconnection: the next load fetches its data anew.
    bool refreshForSecondDevice = false;

    Records<iOSMessage> allSmsMessages;
    QVariantList smsContactsArray;
    QVariantMap contactsDictionary;
    Records<iOSCall> allCallHistory;
    QVariantList allCallHistoryContacts;
    QVariantMap contactsDictionaryForCallHistory;
    Records<iOSContact> addressBookContactsArray;
    Records<iOSNote> notesArray;
    Records<iOSVoiceMail> allVoiceMails;
    QVariantList allVoiceMailContacts;
    QVariantMap contactsDictionaryForVoiceMail;
    Records<iOSVoiceMemo> allVoiceMemos;
};
