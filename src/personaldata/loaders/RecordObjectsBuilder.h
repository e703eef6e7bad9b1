#pragma once

#include "device/model/PersonalDataCollections.h"
#include "personaldata/iOSDBParser.h"

#include <QString>

// Wraps the records the reader read in the objects the viewers show, groups
// them by correspondent and sorts them: messages oldest first, calls,
// voicemails, voice memos and notes newest first, conversations, groups and
// contacts by name (localised, case-insensitive). Each call replaces the
// kind's lists in `data`. Texts that are not valid UTF-8 are shown with
// replacement characters rather than dropped.
class RecordObjectsBuilder {
public:
    // `workFolder` is the folder the reader wrote the message pictures into.
    static void buildMessages(const iOSDBParser::Records<iOSMessage>& messages, const QString& workFolder,
                              PersonalDataCollections& data);
    static void buildCalls(const iOSDBParser::Records<iOSCall>& calls, PersonalDataCollections& data);
    static void buildContacts(const iOSDBParser::Records<iOSContact>& contacts, PersonalDataCollections& data);
    static void buildNotes(const iOSDBParser::Records<iOSNote>& notes, PersonalDataCollections& data);
    static void buildVoiceMails(const iOSDBParser::Records<iOSVoiceMail>& voiceMails, PersonalDataCollections& data);
    static void buildVoiceMemos(const iOSDBParser::Records<iOSVoiceMemo>& voiceMemos, PersonalDataCollections& data);
};
