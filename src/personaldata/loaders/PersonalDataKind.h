#pragma once

// What tells the six personal-data loads apart: their texts, their scratch
// folder and the few rules in which they differ.
struct PersonalDataKind {
    const char* loaderName;    // "loadSmsDatabase": the error log's "Error in ..."
    const char* scratchFolder; // in the program's private temporary folder
    const char* emptyTitle;
    const char* emptyMessage;
    const char* failureTitle;
    const char* exceptionTitle;
    // The kind in the backup-age alert; none for data not read from the backup.
    const char* ageKind;
    // Voice memos come straight off the device: no password, no backup.
    bool fromBackup;
    // Contacts and voicemail: an empty result is always alerted and nothing is
    // built; a failure while another modal window is up is tried again.
    bool emptyAlwaysAlerted;
    bool retriesWhileModal;
    // An empty address book is read again the next time it is selected.
    bool loadedWhenEmpty;

    static const PersonalDataKind messages;
    static const PersonalDataKind callHistory;
    static const PersonalDataKind contacts;
    static const PersonalDataKind notes;
    static const PersonalDataKind voiceMail;
    static const PersonalDataKind voiceMemos;
};
