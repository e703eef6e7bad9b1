#pragma once

#include "ContactNameIndex.h"
#include "SqliteDatabase.h"
#include "iOSCall.h"
#include "iOSContact.h"
#include "iOSMessage.h"
#include "iOSNote.h"
#include "iOSVoiceMail.h"
#include "iOSVoiceMemo.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class iOSDeviceDataAccess;
struct iOSBackupItem;

// Reads the personal-data databases of the device into records. The device
// session extracts each database from the device's backup (voice memos: copies
// it off the media partition) into the work folder; the reader opens the copy
// read-only and turns its rows into records.
//
// Every read returns a success flag; a failure leaves an iOSDeviceError code
// and a text in the session. Reads run one at a time on the calling thread.
// The records of a kind are replaced as a whole by its next read; they are
// handed out as shared immutable snapshots, so a holder keeps its records
// across a reload.
class iOSDBParser {
public:
    template <class Record>
    using Records = std::vector<std::shared_ptr<const Record>>;

    // Files written for the viewers (message pictures, audio) go into this
    // folder of the work folder, never beside the database copies being read.
    static constexpr const char* kMediaFolderName = "media";

    iOSDBParser(iOSDeviceDataAccess* device, const std::string& workFolder,
                const std::optional<std::string>& backupPassword);
    ~iOSDBParser();
    iOSDBParser(const iOSDBParser&) = delete;
    iOSDBParser& operator=(const iOSDBParser&) = delete;

    // The process's reader, created by the first call with these arguments;
    // later calls return it unchanged. Deleted at exit or by destroyInstance.
    static iOSDBParser* getInstance(iOSDeviceDataAccess* device, const std::string& workFolder,
                                    const std::optional<std::string>& backupPassword);
    static void destroyInstance();

    void setBackupPassword(const std::string& password);
    // The scratch folder of the loader whose read comes next.
    void setWorkFolder(const std::string& folder);
    // The device whose backup the reads use, also once it has left; empty
    // (as at first): the connected one. A backup is always of the connected one.
    void setDeviceIdentifier(const std::string& identifier);
    const std::string& workFolder() const { return m_workFolder; }
    std::string mediaFolder() const;

    // Each read backs the device up first when asked to, or when it has no
    // backup yet. True also when there is nothing of the kind; a read that
    // succeeds leaves no error in the session.
    bool getContacts(bool refreshBackup);
    bool getMessages(bool refreshBackup);
    bool getCalls(bool refreshBackup);
    bool getNotes(bool refreshBackup);
    bool getVoiceMails(bool refreshBackup);
    // From the media partition; true with none when the device has no memo database.
    bool getVoiceMemos();

    // Local path of the audio file, fetched into the media folder; nothing on
    // failure (the session holds the error).
    std::optional<std::string> getVoiceMailFile(const iOSVoiceMail& voiceMail);
    std::optional<std::string> getVoiceMemoFile(const iOSVoiceMemo& voiceMemo);

    // "Missed Call"/"Cancelled" for 0, whole minutes from 60 s, else seconds.
    static std::string getDurationText(std::int32_t duration, bool incoming);
    // Hours, minutes and seconds of at least two digits each, "01:02:05".
    static std::string getDurationClock(std::int32_t duration);

    Records<iOSContact> contacts() const;
    Records<iOSMessage> messages() const;
    Records<iOSCall> calls() const;
    Records<iOSNote> notes() const;
    Records<iOSVoiceMail> voiceMails() const;
    Records<iOSVoiceMemo> voiceMemos() const;

    // sms.db generation of the last message read, 1 to 4.
    int messageSchema() const { return m_messageSchema; }
    // 2 when the address book has IsPreferredName, else 1.
    int contactSchema() const { return m_contactSchema; }

private:
    class Operation;
    struct MessageRead;

    bool fail(int code, const std::string& text);
    bool succeed();
    bool backUpWhenNeeded(bool refreshBackup);
    bool extract(const iOSBackupItem& item, const std::string& destinationFolder);
    bool extractDatabase(const iOSBackupItem& item);
    bool openFromBackup(bool refreshBackup, const iOSBackupItem& item);
    // Opens a local copy; `damaged` (the text of a copy that cannot be read)
    // stays the open copy's for its statements.
    bool openCopy(const std::string& path, const std::string& damaged);
    bool attach(const iOSBackupItem& item, const char* alias, const std::string& failure);
    bool attachFromBackup(const iOSBackupItem& item, const char* alias, const std::string& failure);
    bool readRows(const std::string& sql, const SqliteDatabase::RowFunction& onRow, const char* method,
                  const char* kind, const char* version = "4");
    bool failRead(const char* method, const char* kind, const char* version = "4");
    std::string localPath(const std::string& fileName) const;
    std::size_t countRows(const char* table);

    void parseContactRow(const SqliteRow& row, std::vector<iOSContact>& contacts,
                         std::unordered_map<std::int64_t, std::size_t>& positions);
    void getContactDetails(std::vector<iOSContact>& contacts,
                           const std::unordered_map<std::int64_t, std::size_t>& positions);
    void getContactLineParts(std::vector<iOSContact>& contacts);
    std::optional<std::string> getContactName(const std::string& address);
    bool loadContactNames();

    bool readMessageRows(int generation, std::size_t expected, MessageRead& read);
    void parseMessageRow(const SqliteRow& row, int generation, MessageRead& read);
    void splitMessage(const std::string& propertyList, MessageRead& read);
    bool getMessagePieces(iOSMessage& message);
    bool getiMessageAttachments(iOSMessage& message, int generation);
    void parseMessagePieceRow(const SqliteRow& row, iOSMessage& message);
    void parseAttachmentRow(const SqliteRow& row, iOSMessage& message);

    template <class Record>
    void publish(Records<Record>& target, std::vector<Record> records);
    template <class Record>
    Records<Record> snapshot(const Records<Record>& records) const;

    iOSDeviceDataAccess* m_device;
    std::string m_workFolder;
    std::optional<std::string> m_backupPassword;
    std::string m_deviceIdentifier;
    SqliteDatabase m_db;
    std::string m_damagedCopy;
    int m_messageSchema = 0;
    int m_contactSchema = 0;
    // The address book's names, checked by a read at its first lookup and kept
    // across reads while the address book's copy holds the same bytes.
    std::optional<ContactNameIndex> m_contactNames;
    std::string m_contactNamesDigest;
    bool m_contactNamesChecked = false;

    mutable std::mutex m_recordsMutex;
    Records<iOSContact> m_contacts;
    Records<iOSMessage> m_messages;
    Records<iOSCall> m_calls;
    Records<iOSNote> m_notes;
    Records<iOSVoiceMail> m_voiceMails;
    Records<iOSVoiceMemo> m_voiceMemos;
};
