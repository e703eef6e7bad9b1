#pragma once

#include "personaldata/objects/QBAddressBookContact.h"
#include "personaldata/objects/QBCallHistoryContact.h"
#include "personaldata/objects/QBNotes.h"
#include "personaldata/objects/QBSmsContact.h"
#include "personaldata/objects/QBVoiceMailContact.h"
#include "personaldata/objects/QBVoiceMemo.h"

#include <QMap>
#include <QString>

#include <memory>
#include <vector>

// What the personal-data loaders read from the connected device, as the device
// model keeps it until the device leaves: the record objects the viewers show,
// the per-correspondent groups and the correspondent maps (correspondent text
// -> group). The objects are not changed once a load has handed them over.
struct PersonalDataCollections {
    template <class Object>
    using List = std::vector<std::shared_ptr<const Object>>;
    template <class Group>
    using Groups = QMap<QString, std::shared_ptr<const Group>>;

    bool smsDbLoaded = false;
    bool callHistoryLoaded = false;
    bool addressBookLoaded = false;
    bool voiceMailLoaded = false;
    bool voiceMemoLoaded = false;
    bool notesLoaded = false;
    // Set at every disconnection: the next load fetches its data anew.
    bool refreshForSecondDevice = false;

    List<QBSms> allSmsMessages;
    List<QBSmsContact> smsContactsArray;
    Groups<QBSmsContact> contactsDictionary;
    List<QBCallHistory> allCallHistory;
    List<QBCallHistoryContact> allCallHistoryContacts;
    Groups<QBCallHistoryContact> contactsDictionaryForCallHistory;
    List<QBAddressBookContact> addressBookContactsArray;
    List<QBNotes> notesArray;
    List<QBVoiceMail> allVoiceMails;
    List<QBVoiceMailContact> allVoiceMailContacts;
    Groups<QBVoiceMailContact> contactsDictionaryForVoiceMail;
    List<QBVoiceMemo> allVoiceMemos;
};
