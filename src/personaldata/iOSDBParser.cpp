#include "iOSDBParser.h"

#include "RecordFunctions.h"

#include "SRVDToolKit/CStringFunctions.h"
#include "SRVDToolKit/PropertyListFile.h"
#include "SRVDToolKit/SRVDTimeFormatter.h"
#include "device/iOSDeviceDataAccess.h"
#include "device/iOSDeviceTypes.h"
#include "platform/AtomicFile.h"
#include "platform/Plist.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

// A database in the device's backup, the name of its local copy and what it
// holds, in the user's words.
struct iOSBackupItem {
    const char* domain;
    std::string path;
    std::string fileName;
    const char* contents = nullptr;
};

namespace {

// The device counts some dates from 2001-01-01, newer systems in nanoseconds.
constexpr std::int64_t kSecondsFrom1970To2001 = 978307200;
// Some 3,000 years in seconds: a count beyond it can only be nanoseconds.
constexpr std::int64_t kLargestSecondCount = 100'000'000'000;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::size_t kAttachmentIdentifierLength = 36;
// An empty backup folder: the user's backups.
const std::string kDefaultBackupFolder;

const iOSBackupItem kAddressBook{"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", "AddressBook.sqlitedb",
                                 "contacts"};
const iOSBackupItem kAddressBookImages{"HomeDomain", "Library/AddressBook/AddressBookImages.sqlitedb",
                                       "AddressBookImages.sqlitedb", "contact pictures"};
const iOSBackupItem kMessages{"HomeDomain", "Library/SMS/sms.db", "sms.db", "messages"};
const iOSBackupItem kMessageMedia{"MediaDomain", "Library", ""};
const iOSBackupItem kCallHistory{"WirelessDomain", "Library/CallHistory/call_history.db", "call_history.db",
                                 "call history"};
const iOSBackupItem kNotes{"HomeDomain", "Library/Notes/notes.sqlite", "notes.sqlite", "notes"};
const iOSBackupItem kVoiceMail{"HomeDomain", "Library/Voicemail/voicemail.db", "voicemail.db", "voicemails"};
const char* const kVoiceMemoDatabase = "/Recordings/Recordings.db";

// Main statements of the sms.db generations, newest first.
const char* const kMessageStatements[] = {
    "SELECT message.ROWID, handle.id, date, text, message.service, chat_handle_join.chat_id, NULL, NULL, 0, 0, "
    "date_read, LENGTH(attributedBody), attributedBody, NULL, NULL, date_delivered, is_from_me FROM message "
    "LEFT JOIN chat_message_join ON chat_message_join.message_id = message.ROWID "
    "INNER JOIN chat_handle_join ON chat_handle_join.chat_id = chat_message_join.chat_id "
    "LEFT JOIN handle ON handle.ROWID = chat_handle_join.handle_id",
    "SELECT message_legacy.ROWID, address, date, text, flags, group_id, LENGTH(recipients), recipients, is_madrid, "
    "madrid_handle, madrid_date_read, LENGTH(madrid_attachmentInfo), madrid_attachmentInfo, "
    "LENGTH(madrid_chat.participants), madrid_chat.participants, madrid_date_delivered, madrid_flags "
    "FROM message_legacy LEFT JOIN madrid_chat ON madrid_chat.room_name = message_legacy.madrid_roomname",
    "SELECT message.ROWID, address, date, text, flags, group_id, LENGTH(recipients), recipients, is_madrid, "
    "madrid_handle, madrid_date_read, LENGTH(madrid_attachmentInfo), madrid_attachmentInfo, "
    "LENGTH(madrid_chat.participants), madrid_chat.participants, madrid_date_delivered, madrid_flags "
    "FROM message LEFT JOIN madrid_chat ON madrid_chat.room_name = message.madrid_roomname",
    "SELECT ROWID, address, date, text, flags, group_id, LENGTH(recipients), recipients FROM message",
};
constexpr int kNewestMessageGeneration = 4;

const char* const kObjectReplacementCharacter = "\xEF\xBF\xBC";

std::string notSupported(const char* method, const char* kind, const char* version = "4")
{
    return std::string("iOSDBParser::") + method + " : The " + kind +
           " database is not supported ! Make sure at least iOS " + version + " is installed on the device. Details : ";
}

std::int64_t secondsSince1970(std::int64_t since2001)
{
    if (since2001 > kLargestSecondCount || since2001 < -kLargestSecondCount)
        since2001 /= kNanosecondsPerSecond;
    return since2001 + kSecondsFrom1970To2001;
}

std::int64_t dateSince2001(const std::optional<std::int64_t>& value)
{
    return value ? secondsSince1970(*value) : 0;
}

// A local copy of `contents` that does not read as a database, wherever
// that shows (opening, attaching, a statement). Shown to the user as it is:
// what is wrong and what to do about it.
std::string damagedCopy(const char* contents, bool fromBackup)
{
    return std::string("Quenbar cannot read the ") + contents +
           (fromBackup ? " taken from the device's backup: the copy is damaged or incomplete. Click Refresh to make a "
                         "new backup and try again. Details : "
                       : " copied from the device: the copy is damaged or incomplete. Click Refresh to copy them "
                         "again. Details : ");
}

// The extension a picture part's file has, by its type: "image/png" gives "png".
std::string pictureExtension(const std::string& contentType)
{
    if (contentType == "image/jpeg" || contentType == "image/jpg")
        return "jpg";
    std::string extension;
    for (const char c : contentType.substr(contentType.find('/') + 1))
        if (std::isalnum(static_cast<unsigned char>(c)))
            extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension.empty() ? "img" : extension;
}

bool isPicture(const std::string& contentType)
{
    return contentType.size() > 6 && contentType.compare(0, 6, "image/") == 0;
}

std::string joinPresent(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    for (const std::string_view part : parts) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += part;
    }
    return joined;
}

std::string stemOf(const std::string& fileName)
{
    const std::size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

void moveFile(const std::string& from, const std::string& to)
{
    std::error_code ignored; // a picture missing from the backup only costs that picture
    fs::rename(from, to, ignored);
}

iOSContactProperty::Kind propertyKind(std::int64_t property)
{
    switch (property) {
    case 3: return iOSContactProperty::Phone;
    case 4: return iOSContactProperty::Email;
    case 5: return iOSContactProperty::Address;
    case 12: return iOSContactProperty::Date;
    case 13: return iOSContactProperty::InstantMessaging;
    case 22: return iOSContactProperty::URL;
    default: return iOSContactProperty::Other;
    }
}

using EntryField = std::string iOSContactProperty::*;

// The field of a line that an entry of this key fills; none for other keys.
EntryField entryField(std::string_view key)
{
    static const std::pair<const char*, EntryField> fields[] = {
        {"Street", &iOSContactProperty::street},   {"City", &iOSContactProperty::city},
        {"State", &iOSContactProperty::state},     {"ZIP", &iOSContactProperty::zip},
        {"Country", &iOSContactProperty::country}, {"CountryCode", &iOSContactProperty::countryCode},
        {"service", &iOSContactProperty::service}, {"username", &iOSContactProperty::username},
    };
    for (const auto& [name, field] : fields)
        if (key == name)
            return field;
    return nullptr;
}

std::optional<iOSCall> parseCallRow(const SqliteRow& row)
{
    const auto duration = row.int32(3);
    const auto flags = row.int32(4);
    if (!duration || !flags)
        return std::nullopt;
    iOSCall call;
    call.id = row.int64(0).value_or(0);
    call.address = row.string(1);
    call.contactName = call.address;
    call.date = row.int64(2).value_or(0);
    call.duration = *duration;
    call.isIncoming = *flags != 5;
    // A negative duration is damage; it counts as none, as in the texts.
    if (call.duration <= 0)
        call.status = call.isIncoming ? 2 : 4;
    else
        call.status = call.isIncoming ? 1 : 3;
    call.durationText = iOSDBParser::getDurationText(call.duration, call.isIncoming);
    call.durationClock = iOSDBParser::getDurationClock(call.duration);
    return call;
}

std::optional<iOSNote> parseNoteRow(const SqliteRow& row)
{
    if (row.isNull(1) || row.isNull(4))
        return std::nullopt;
    iOSNote note;
    note.id = row.int64(0).value_or(0);
    note.title = row.string(1);
    note.creationDate = dateSince2001(row.int64(2));
    note.modificationDate = dateSince2001(row.int64(3));
    note.content = row.string(4);
    return note;
}

std::optional<iOSVoiceMail> parseVoiceMailRow(const SqliteRow& row)
{
    iOSVoiceMail voiceMail;
    voiceMail.id = row.int64(0).value_or(0);
    voiceMail.remoteUid = row.int64(1).value_or(0);
    voiceMail.date = row.int64(2).value_or(0);
    voiceMail.sender = row.string(3);
    voiceMail.contactName = voiceMail.sender;
    voiceMail.duration = row.int32(4).value_or(0);
    voiceMail.durationText = iOSDBParser::getDurationText(voiceMail.duration, true);
    voiceMail.durationClock = iOSDBParser::getDurationClock(voiceMail.duration);
    return voiceMail;
}

std::string voiceMemoLabel(std::int32_t preset, const SqliteRow& row)
{
    switch (preset) {
    case 1: return "Podcast";
    case 2: return "Interview";
    case 3: return "Lecture";
    case 4: return "Idea";
    case 5: return "Meeting";
    case 6: return "Memo";
    case 7: return row.string(5);
    default: return std::string();
    }
}

std::optional<iOSVoiceMemo> parseVoiceMemoRow(const SqliteRow& row)
{
    if (row.isNull(3))
        return std::nullopt;
    // The recordings lie in one folder, whatever prefix the stored path has
    // ("/var/mobile/Media/Recordings/", "/private/var/...", none). The name
    // becomes a device path and a local one: nothing but a plain name.
    const auto fileName = checkedBaseName(row.string(3));
    if (!fileName)
        return std::nullopt;
    iOSVoiceMemo memo;
    memo.id = row.int64(0).value_or(0);
    memo.date = dateSince2001(row.int64(1));
    memo.duration = row.int32(2).value_or(0);
    memo.fileName = *fileName;
    memo.label = voiceMemoLabel(row.int32(4).value_or(0), row);
    if (memo.duration >= 0) {
        memo.durationText = iOSDBParser::getDurationText(memo.duration, true);
        memo.durationClock = iOSDBParser::getDurationClock(memo.duration);
    }
    return memo;
}

// A row function that keeps the records `parse` makes of the rows.
template <class Record>
SqliteDatabase::RowFunction collect(std::vector<Record>& records, std::optional<Record> (*parse)(const SqliteRow&))
{
    return [&records, parse](const SqliteRow& row) {
        if (auto record = parse(row))
            records.push_back(std::move(*record));
    };
}

// The identifiers of iMessage attachments: each "$" after the marker
// "AttributeName" is followed by a 36-byte identifier.
std::vector<std::string> attachmentIdentifiers(const std::string& info)
{
    std::vector<std::string> identifiers;
    const char* marker = SRVD::findStringInBuffer(info.data(), info.size(), "AttributeName");
    if (!marker)
        return identifiers;
    for (std::size_t p = info.find('$', static_cast<std::size_t>(marker - info.data()));
         p != std::string::npos && p + 1 + kAttachmentIdentifierLength <= info.size();
         p = info.find('$', p + 1 + kAttachmentIdentifierLength))
        identifiers.push_back(info.substr(p + 1, kAttachmentIdentifierLength));
    return identifiers;
}

} // namespace

// Brackets a read: the session's operation calls, and the database closed at the end.
class iOSDBParser::Operation {
public:
    explicit Operation(iOSDBParser& parser) : m_parser(parser) { m_parser.m_device->beginOperation(false); }
    ~Operation()
    {
        m_parser.m_db.close();
        m_parser.m_contactNamesChecked = false;
        m_parser.m_device->endOperation(false);
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    iOSDBParser& m_parser;
};

// The messages of one read, and for each the position of the message it was
// copied from (its own for an original), so that copies get the original's parts.
struct iOSDBParser::MessageRead {
    std::vector<iOSMessage> messages;
    std::vector<std::size_t> origins;

    // A message of its own row, made in place.
    iOSMessage& addOriginal()
    {
        iOSMessage& message = messages.emplace_back();
        origins.push_back(messages.size() - 1);
        return message;
    }
    void addCopy(iOSMessage message, std::size_t origin)
    {
        messages.push_back(std::move(message));
        origins.push_back(origin);
    }
};

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<iOSDBParser> g_instance;
} // namespace

iOSDBParser::iOSDBParser(iOSDeviceDataAccess* device, const std::string& workFolder,
                         const std::optional<std::string>& backupPassword)
    : m_device(device), m_workFolder(workFolder), m_backupPassword(backupPassword)
{
}

iOSDBParser::~iOSDBParser() = default;

iOSDBParser* iOSDBParser::getInstance(iOSDeviceDataAccess* device, const std::string& workFolder,
                                      const std::optional<std::string>& backupPassword)
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_unique<iOSDBParser>(device, workFolder, backupPassword);
    return g_instance.get();
}

void iOSDBParser::destroyInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    g_instance.reset();
}

void iOSDBParser::setBackupPassword(const std::string& password)
{
    m_backupPassword = password;
}

void iOSDBParser::setWorkFolder(const std::string& folder)
{
    m_workFolder = folder;
}

void iOSDBParser::setDeviceIdentifier(const std::string& identifier)
{
    m_deviceIdentifier = identifier;
}

std::string iOSDBParser::mediaFolder() const
{
    return m_workFolder + "/" + kMediaFolderName;
}

std::string iOSDBParser::localPath(const std::string& fileName) const
{
    return m_workFolder + "/" + fileName;
}

template <class Record>
void iOSDBParser::publish(Records<Record>& target, std::vector<Record> records)
{
    // One block for the whole read: each record shares its ownership.
    const auto block = std::make_shared<const std::vector<Record>>(std::move(records));
    Records<Record> published;
    published.reserve(block->size());
    for (const Record& record : *block)
        published.emplace_back(block, &record);
    std::lock_guard<std::mutex> lock(m_recordsMutex);
    target.swap(published);
}

template <class Record>
iOSDBParser::Records<Record> iOSDBParser::snapshot(const Records<Record>& records) const
{
    std::lock_guard<std::mutex> lock(m_recordsMutex);
    return records;
}

iOSDBParser::Records<iOSContact> iOSDBParser::contacts() const
{
    return snapshot(m_contacts);
}
iOSDBParser::Records<iOSMessage> iOSDBParser::messages() const
{
    return snapshot(m_messages);
}
iOSDBParser::Records<iOSCall> iOSDBParser::calls() const
{
    return snapshot(m_calls);
}
iOSDBParser::Records<iOSNote> iOSDBParser::notes() const
{
    return snapshot(m_notes);
}
iOSDBParser::Records<iOSVoiceMail> iOSDBParser::voiceMails() const
{
    return snapshot(m_voiceMails);
}
iOSDBParser::Records<iOSVoiceMemo> iOSDBParser::voiceMemos() const
{
    return snapshot(m_voiceMemos);
}

bool iOSDBParser::fail(int code, const std::string& text)
{
    m_device->setLatestErrorCode(code);
    m_device->setLatestErrorMessage(text);
    return false;
}

bool iOSDBParser::succeed()
{
    // Steps that may fail on their own (pictures, parts, names) leave nothing behind a read that worked.
    m_device->setLatestErrorCode(iOSDeviceErrorNone);
    m_device->setLatestErrorMessage(std::string());
    return true;
}

bool iOSDBParser::backUpWhenNeeded(bool refreshBackup)
{
    if (refreshBackup || !m_device->backupExists(kDefaultBackupFolder, m_deviceIdentifier))
        return m_device->backupDevice(kDefaultBackupFolder);
    return true;
}

bool iOSDBParser::extract(const iOSBackupItem& item, const std::string& destinationFolder)
{
    return m_device->extractFromBackup(item.domain, item.path, destinationFolder, m_backupPassword,
                                       kDefaultBackupFolder, m_deviceIdentifier);
}

// A database in WAL mode keeps its latest changes beside it, in its "-wal"
// file (and "-shm"): without them the copy reads old or not at all.
bool iOSDBParser::extractDatabase(const iOSBackupItem& item)
{
    for (const char* companion : {"-wal", "-shm"}) {
        // One left by an earlier read must not be taken for this copy's.
        std::error_code ignored;
        fs::remove(localPath(item.fileName + companion), ignored);
    }
    if (!extract(item, m_workFolder))
        return false;
    for (const char* companion : {"-wal", "-shm"}) // most databases have none
        extract(iOSBackupItem{item.domain, item.path + companion, item.fileName + companion}, m_workFolder);
    return true;
}

bool iOSDBParser::openFromBackup(bool refreshBackup, const iOSBackupItem& item)
{
    return backUpWhenNeeded(refreshBackup) && extractDatabase(item) &&
           openCopy(localPath(item.fileName), damagedCopy(item.contents, true));
}

// The copy is there: one that does not open is damaged.
bool iOSDBParser::openCopy(const std::string& path, const std::string& damaged)
{
    if (!m_db.open(path))
        return fail(iOSDeviceErrorDatabase, damaged + m_db.lastError());
    m_damagedCopy = damaged;
    return true;
}

bool iOSDBParser::attach(const iOSBackupItem& item, const char* alias, const std::string& failure)
{
    if (!m_db.attach(localPath(item.fileName), alias))
        return fail(iOSDeviceErrorDatabase,
                    (m_db.lastFailureIsUnreadableFile() ? damagedCopy(item.contents, true) : failure) +
                        m_db.lastError());
    return true;
}

bool iOSDBParser::attachFromBackup(const iOSBackupItem& item, const char* alias, const std::string& failure)
{
    return extractDatabase(item) && attach(item, alias, failure);
}

bool iOSDBParser::readRows(const std::string& sql, const SqliteDatabase::RowFunction& onRow, const char* method,
                           const char* kind, const char* version)
{
    return m_db.exec(sql, onRow) || failRead(method, kind, version);
}

// Why a statement failed: a database the reader does not know, or a damaged copy.
bool iOSDBParser::failRead(const char* method, const char* kind, const char* version)
{
    return fail(iOSDeviceErrorDatabase,
                (m_db.lastFailureIsUnreadableFile() ? m_damagedCopy : notSupported(method, kind, version)) +
                    m_db.lastError());
}

// The rows of a table, to size a list once (a moved record costs as much as
// a new one); 0 when they cannot be counted.
std::size_t iOSDBParser::countRows(const char* table)
{
    std::size_t count = 0;
    m_db.exec(std::string("SELECT count(*) FROM ") + table, [&count](const SqliteRow& row) {
        count = static_cast<std::size_t>(std::max<std::int64_t>(row.int64(0).value_or(0), 0));
    });
    return count;
}

// ---- Contacts ----

bool iOSDBParser::getContacts(bool refreshBackup)
{
    publish(m_contacts, std::vector<iOSContact>());
    Operation operation(*this);
    if (!openFromBackup(refreshBackup, kAddressBook))
        return false;
    // A backup without the pictures database still has the contacts, without pictures.
    const bool withPictures = extractDatabase(kAddressBookImages);
    if (withPictures &&
        !attach(kAddressBookImages, "AddressBookImagesDB",
                "iOSDBParser::getContacts : Quenbar cannot open AddressBookImages.sqlitedb ! Details : "))
        return false;

    // Linked cards of one person: only the preferred one is listed.
    m_contactSchema = m_db.hasColumn("ABPerson", "IsPreferredName") ? 2 : 1;
    std::string sql =
        "SELECT ABPerson.ROWID, First, Last, Middle, Organization, Department, Note, Kind, Birthday, JobTitle, "
        "Nickname, Prefix, Suffix, CreationDate, ModificationDate, DisplayName, ";
    sql += withPictures ? "data, LENGTH(data) AS photoLength FROM ABPerson "
                          "LEFT JOIN ABFullSizeImage ON ABFullSizeImage.record_id = ABPerson.ROWID"
                        : "NULL, 0 AS photoLength FROM ABPerson";
    if (m_contactSchema == 2)
        sql += " WHERE IsPreferredName = 1";

    std::vector<iOSContact> contacts;
    std::unordered_map<std::int64_t, std::size_t> positions;
    const std::size_t expected = countRows("ABPerson");
    contacts.reserve(expected);
    positions.reserve(expected);
    if (!readRows(
            sql, [&](const SqliteRow& row) { parseContactRow(row, contacts, positions); }, "getContacts", "contacts"))
        return false;
    getContactDetails(contacts, positions);
    publish(m_contacts, std::move(contacts));
    return succeed();
}

void iOSDBParser::parseContactRow(const SqliteRow& row, std::vector<iOSContact>& contacts,
                                  std::unordered_map<std::int64_t, std::size_t>& positions)
{
    const std::int64_t id = row.int64(0).value_or(0);
    const std::string photo = row.blob(16, 17);
    auto writePhoto = [&](iOSContact& contact) {
        if (photo.empty())
            return;
        const std::string path = m_workFolder + "/contact_" + std::to_string(id) + ".jpg";
        if (platform::writeFileAtomically(path, photo.data(), photo.size()))
            contact.photoFile = path;
    };

    // A person with several picture rows is still one contact.
    if (const auto known = positions.find(id); known != positions.end()) {
        if (contacts[known->second].photoFile.empty())
            writePhoto(contacts[known->second]);
        return;
    }

    positions.emplace(id, contacts.size());
    iOSContact& contact = contacts.emplace_back();
    contact.id = id;
    contact.firstName = row.string(1);
    contact.lastName = row.string(2);
    contact.middleName = row.string(3);
    contact.organization = row.string(4);
    contact.department = row.string(5);
    contact.note = row.string(6);
    contact.kind = row.int32(7).value_or(0);
    contact.birthday = dateSince2001(row.int64(8));
    contact.jobTitle = row.string(9);
    contact.nickname = row.string(10);
    contact.prefix = row.string(11);
    contact.suffix = row.string(12);
    contact.creationDate = dateSince2001(row.int64(13));
    contact.modificationDate = dateSince2001(row.int64(14));
    contact.displayName = row.string(15);
    writePhoto(contact);

    if (contact.kind == iOSContact::kOrganizationKind && !contact.organization.empty())
        contact.composedName = contact.organization;
    if (std::string name = joinPresent({contact.firstName, contact.middleName, contact.lastName}); !name.empty())
        contact.composedName = std::move(name);
    if (contact.composedName.empty())
        contact.composedName = "No Name";
}

// The lines of all contacts in one pass: one statement per contact would cost
// more than the rows themselves.
void iOSDBParser::getContactDetails(std::vector<iOSContact>& contacts,
                                    const std::unordered_map<std::int64_t, std::size_t>& positions)
{
    // A handful of labels recurs on every line: each is cleaned once.
    std::map<std::string, std::string, std::less<>> labels;
    // Lines arrive in the table's order (a sort in the database costs nearly
    // as much as reading them): each one is stored where it belongs, and the
    // few contacts whose lines came out of order are put right after.
    struct Line {
        std::size_t contact;
        std::optional<std::int64_t> property;
        std::optional<std::int64_t> identifier;
        std::size_t slot;
        auto key() const { return std::tie(contact, property, identifier, slot); }
    };
    // Each contact's list is sized once: a line is costly to move.
    m_db.exec("SELECT record_id, count(*) FROM ABMultiValue GROUP BY record_id", [&](const SqliteRow& row) {
        if (const auto position = positions.find(row.int64(0).value_or(0)); position != positions.end())
            contacts[position->second].properties.reserve(static_cast<std::size_t>(row.int64(1).value_or(0)));
    });
    std::vector<Line> lines;
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> lastLine(contacts.size(), kNone);
    std::vector<bool> outOfOrder(contacts.size());
    const bool read = readRows(
        "SELECT ABMultiValue.record_id, ABMultiValue.UID, ABMultiValue.property, ABMultiValue.identifier, "
        "ABMultiValueLabel.value AS Label, ABMultiValue.value AS Value FROM ABMultiValue "
        "LEFT JOIN ABMultiValueLabel ON ABMultiValueLabel.ROWID = ABMultiValue.label",
        [&](const SqliteRow& row) {
            const auto position = positions.find(row.int64(0).value_or(0));
            if (position == positions.end())
                return;
            auto& properties = contacts[position->second].properties;
            const Line line{position->second, row.int64(2), row.int64(3), properties.size()};
            if (const std::size_t last = lastLine[line.contact];
                last != kNone &&
                std::tie(lines[last].property, lines[last].identifier) > std::tie(line.property, line.identifier))
                outOfOrder[line.contact] = true;
            lastLine[line.contact] = lines.size();
            lines.push_back(line);
            iOSContactProperty& property = properties.emplace_back();
            property.uid = row.int64(1).value_or(0);
            property.kind = propertyKind(line.property.value_or(0));
            const std::string_view label = row.text(4).value_or(std::string_view());
            auto cleaned = labels.find(label);
            if (cleaned == labels.end()) {
                std::string text(label);
                replaceAllInString(text, "_$!<", "");
                replaceAllInString(text, ">!$_", "");
                cleaned = labels.emplace(label, std::move(text)).first;
            }
            property.label = cleaned->second;
            if (property.kind == iOSContactProperty::Date)
                property.dateValue = dateSince2001(row.int64(5));
            else
                property.value = row.string(5);
        },
        "getContactDetails", "contacts");
    if (!read) {
        for (iOSContact& contact : contacts)
            contact.properties.clear();
        return;
    }
    std::erase_if(lines, [&outOfOrder](const Line& line) { return !outOfOrder[line.contact]; });
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.key() < b.key(); });
    for (auto run = lines.begin(); run != lines.end();) {
        const std::size_t contact = run->contact;
        auto& properties = contacts[contact].properties;
        std::vector<iOSContactProperty> ordered;
        ordered.reserve(properties.size());
        for (; run != lines.end() && run->contact == contact; ++run)
            ordered.push_back(std::move(properties[run->slot]));
        properties.swap(ordered);
    }
    getContactLineParts(contacts);
}

// The parts of the contacts' addresses and messaging accounts, all in one pass.
void iOSDBParser::getContactLineParts(std::vector<iOSContact>& contacts)
{
    using Part = std::pair<std::int64_t, iOSContactProperty*>;
    std::vector<Part> withParts;
    for (iOSContact& contact : contacts)
        for (iOSContactProperty& property : contact.properties)
            if (property.kind == iOSContactProperty::Address || property.kind == iOSContactProperty::InstantMessaging)
                withParts.emplace_back(property.uid, &property);
    if (withParts.empty())
        return;
    const auto byUid = [](const Part& a, const Part& b) { return a.first < b.first; };
    if (!std::is_sorted(withParts.begin(), withParts.end(), byUid))
        std::stable_sort(withParts.begin(), withParts.end(), byUid);
    // The handful of keys is looked up once rather than joined to every part.
    // A line whose parts cannot be read keeps its value.
    std::unordered_map<std::int64_t, EntryField> fields;
    m_db.exec("SELECT ROWID, value FROM ABMultiValueEntryKey", [&fields](const SqliteRow& row) {
        const auto id = row.int64(0);
        const auto key = row.text(1);
        if (id && key)
            if (const EntryField field = entryField(*key))
                fields.emplace(*id, field);
    });
    if (fields.empty())
        return;
    // Parts mostly come in the order of their lines: the line of the previous
    // part, or the one after it, is tried before a search.
    auto line = withParts.begin();
    m_db.exec("SELECT parent_id, key, value FROM ABMultiValueEntry", [&](const SqliteRow& row) {
        const Part parent{row.int64(0).value_or(0), nullptr};
        const auto isParent = [&](auto at) { return at != withParts.end() && at->first == parent.first; };
        if (!isParent(line)) {
            const auto next = line == withParts.end() ? line : line + 1;
            line = isParent(next) ? next : std::lower_bound(withParts.begin(), withParts.end(), parent, byUid);
        }
        if (!isParent(line) || row.isNull(2))
            return;
        if (const auto key = row.int64(1))
            if (const auto field = fields.find(*key); field != fields.end())
                line->second->*(field->second) = row.string(2);
    });
}

std::optional<std::string> iOSDBParser::getContactName(const std::string& address)
{
    if (address.empty())
        return std::string("Blocked");
    if (!m_contactNamesChecked) {
        m_contactNamesChecked = true;
        // Each read extracts the address book anew, mostly unchanged: its bytes tell.
        const std::string book = localPath(kAddressBook.fileName);
        std::string digest = fileContentsDigest({book, book + "-wal"});
        if (!m_contactNames || digest != m_contactNamesDigest) {
            m_contactNames.emplace();
            m_contactNamesDigest = loadContactNames() ? std::move(digest) : std::string();
        }
    }
    return m_contactNames->find(address);
}

// Every line with its person's name, in the address book's order: one pass
// instead of a search of all lines per address.
bool iOSDBParser::loadContactNames()
{
    return readRows(
        "SELECT ABPerson.Kind, ABPerson.First, ABPerson.Middle, ABPerson.Last, ABPerson.Organization, "
        "ABMultiValue.value, typeof(ABMultiValue.value) = 'text' FROM ABMultiValue "
        "LEFT JOIN ABPerson ON ABPerson.ROWID = ABMultiValue.record_id "
        "WHERE ABMultiValue.value IS NOT NULL ORDER BY ABMultiValue.ROWID",
        [this](const SqliteRow& row) {
            const auto text = [&row](int column) { return row.text(column).value_or(std::string_view()); };
            const std::string_view organization = text(4);
            // First, last, then middle name: not the order of a contact's own name.
            const std::string name = row.int32(0).value_or(0) == iOSContact::kOrganizationKind && !organization.empty()
                                         ? std::string(organization)
                                         : joinPresent({text(1), text(3), text(2)});
            m_contactNames->add(text(5), row.int32(6) == 1, name);
        },
        "getContactName", "contacts");
}

// ---- Messages ----

bool iOSDBParser::getMessages(bool refreshBackup)
{
    publish(m_messages, std::vector<iOSMessage>());
    Operation operation(*this);
    if (!openFromBackup(refreshBackup, kMessages))
        return false;
    // The pictures of MMS parts and attachments; without them only the pictures are missing.
    std::error_code ignored;
    fs::create_directories(mediaFolder(), ignored);
    extract(kMessageMedia, mediaFolder());
    if (!attachFromBackup(kAddressBook, "AddressBookDB",
                          "iOSDBParser::getMessages - Quenbar cannot open AddressBook.sqlitedb ! Details : "))
        return false;

    // Rows come from one table, a few more or fewer through the joins.
    std::size_t expected = countRows("message");
    if (expected == 0)
        expected = countRows("message_legacy");
    MessageRead read;
    bool succeeded = false;
    // A damaged copy fails every generation's statement alike: no use trying older ones.
    for (int generation = kNewestMessageGeneration;
         generation >= 1 && !succeeded && !m_db.lastFailureIsUnreadableFile(); --generation)
        succeeded = readMessageRows(generation, expected, read);
    if (!succeeded)
        return failRead("getMessages", "messages");

    // Many messages share a correspondent: each address is looked up once.
    std::unordered_map<std::string, std::string> names;
    for (std::size_t i = 0; i < read.messages.size(); ++i) {
        iOSMessage& message = read.messages[i];
        auto name = names.find(message.address);
        if (name == names.end())
            name = names.emplace(message.address, getContactName(message.address).value_or(message.address)).first;
        message.contactName = name->second;
        if (read.origins[i] != i) {
            // A copy for another recipient shows what the original shows.
            const iOSMessage& original = read.messages[read.origins[i]];
            message.pieces = original.pieces;
            message.isMMS = original.isMMS;
        } else if (m_messageSchema == kNewestMessageGeneration) {
            getiMessageAttachments(message, m_messageSchema);
        } else {
            if (message.isMMS)
                getMessagePieces(message);
            if (message.isiMessage)
                getiMessageAttachments(message, m_messageSchema);
        }
    }
    publish(m_messages, std::move(read.messages));
    return succeed();
}

bool iOSDBParser::readMessageRows(int generation, std::size_t expected, MessageRead& read)
{
    // Rows of a generation that failed half-way must not mix with the next one's.
    read = MessageRead();
    read.messages.reserve(expected);
    read.origins.reserve(expected);
    m_messageSchema = generation;
    return m_db.exec(kMessageStatements[kNewestMessageGeneration - generation],
                     [&](const SqliteRow& row) { parseMessageRow(row, generation, read); });
}

void iOSDBParser::parseMessageRow(const SqliteRow& row, int generation, MessageRead& read)
{
    const bool newest = generation == kNewestMessageGeneration;
    iOSMessage& message = read.addOriginal();
    message.index = static_cast<std::int64_t>(read.messages.size());
    message.rowId = row.int64(0).value_or(0);
    message.date = row.int64(2).value_or(0);
    std::string text = row.string(3);
    message.isMMS = text.empty();
    message.groupId = row.int64(5).value_or(0);
    if (text.empty())
        message.recipients = row.blob(7, 6);
    message.isiMessage = generation == 2 && row.int32(8) == 1;
    message.address = message.isiMessage && !row.isNull(9) ? row.string(9) : row.string(1);

    if (!newest) {
        message.isReceived = row.int32(4).value_or(3) < 3;
    } else if (const auto service = row.text(4)) {
        if (*service == "SMS" || *service == "iMessage" || *service == "MMS") {
            message.isMMS = *service == "MMS";
            message.isiMessage = *service == "iMessage";
        }
    }
    if (newest || message.isiMessage)
        message.attachmentInfo = row.blob(12, 11);
    if (message.isiMessage)
        message.participants = row.blob(14, 13);

    if (newest || (message.isiMessage && message.date != 0)) {
        if (const auto flags = row.int64(16))
            message.isReceived = newest ? *flags != 1 : *flags == 12289;
        // The time it was sent or arrived; when it was read or delivered is not that time.
        if (message.date != 0)
            message.date = secondsSince1970(message.date);
    }

    replaceAllInString(text, kObjectReplacementCharacter, "");
    message.text = std::move(text);

    const bool splitByRecipients = !newest && message.isMMS && message.address.empty();
    const bool splitByParticipants = !newest && message.isiMessage;
    const std::string list = splitByRecipients     ? message.recipients
                             : splitByParticipants ? message.participants
                                                   : std::string();
    if (!list.empty())
        splitMessage(list, read);
}

// The message just read gets the first recipient or participant of the list,
// and a copy is added for each further one.
void iOSDBParser::splitMessage(const std::string& propertyList, MessageRead& read)
{
    const platform::PlistPtr list = platform::parsePlist(propertyList);
    if (!list || plist_get_node_type(list.get()) != PLIST_ARRAY)
        return;
    const std::size_t position = read.messages.size() - 1;
    const std::uint32_t count = plist_array_get_size(list.get());
    for (std::uint32_t i = 0; i < count; ++i) {
        char* converted = SRVD::convertCFStringToCString(plist_array_get_item(list.get(), i), nullptr);
        if (!converted)
            break;
        const std::string address(converted);
        std::free(converted);
        if (i == 0) {
            read.messages[position].address = address;
            continue;
        }
        // Made before it is added, which may move the original.
        iOSMessage copy = read.messages[position].copyForRecipient(static_cast<std::int64_t>(read.messages.size()) + 1);
        copy.address = address;
        read.addCopy(std::move(copy), position);
    }
}

bool iOSDBParser::getMessagePieces(iOSMessage& message)
{
    const std::string sql = SqliteDatabase::format(
        "SELECT ROWID, part_id, content_type, data FROM msg_pieces WHERE message_id = %lld AND content_loc IS NOT NULL",
        static_cast<long long>(message.rowId));
    if (!readRows(
            sql, [&](const SqliteRow& row) { parseMessagePieceRow(row, message); }, "getMessagePieces", "messages")) {
        message.pieces.clear();
        return false;
    }
    return !message.pieces.empty();
}

void iOSDBParser::parseMessagePieceRow(const SqliteRow& row, iOSMessage& message)
{
    iOSMessagePiece piece;
    piece.id = row.int64(0).value_or(0);
    piece.partNumber = row.int32(1).value_or(0);
    piece.contentType = row.string(2);
    if (piece.contentType == "text/plain") {
        piece.text = row.string(3);
    } else if (isPicture(piece.contentType)) {
        // Every kind of picture is kept: one the viewer cannot draw is still exported.
        const std::string media = std::string(kMediaFolderName) + "/";
        const std::string part = std::to_string(message.rowId) + "-" + std::to_string(piece.partNumber);
        const std::string id = std::to_string(piece.id);
        const std::string extension = pictureExtension(piece.contentType);
        piece.previewFile = media + "message-piece_" + id + "_small.png";
        piece.imageFile = media + "message-piece_" + id + "." + extension;
        moveFile(localPath(media + part + "-preview"), localPath(piece.previewFile));
        moveFile(localPath(media + part + "." + extension), localPath(piece.imageFile));
    } else {
        return;
    }
    message.isMMS = true;
    message.pieces.push_back(std::move(piece));
}

bool iOSDBParser::getiMessageAttachments(iOSMessage& message, int generation)
{
    const std::vector<std::string> identifiers = attachmentIdentifiers(message.attachmentInfo);
    if (identifiers.empty())
        return false;
    const bool newest = generation == kNewestMessageGeneration;
    std::string sql = newest ? "SELECT mime_type, filename FROM attachment WHERE guid IS NOT NULL AND guid IN ("
                             : "SELECT mime_type, filename FROM madrid_attachment WHERE attachment_guid IS NOT NULL "
                               "AND attachment_guid IN (";
    for (std::size_t i = 0; i < identifiers.size(); ++i)
        sql += (i ? ", " : "") + SqliteDatabase::format("%Q", identifiers[i].c_str());
    sql += ") ORDER BY ROWID";
    if (!readRows(
            sql, [&](const SqliteRow& row) { parseAttachmentRow(row, message); }, "getiMessageAttachments", "messages",
            "5")) {
        message.pieces.clear();
        return false;
    }
    return !message.pieces.empty();
}

void iOSDBParser::parseAttachmentRow(const SqliteRow& row, iOSMessage& message)
{
    iOSMessagePiece piece;
    piece.id = static_cast<std::int64_t>(message.pieces.size()) + 1;
    piece.partNumber = static_cast<std::int32_t>(piece.id);
    piece.contentType = row.string(0);
    piece.fileName = row.string(1);
    if (!isPicture(piece.contentType) || piece.fileName.empty())
        return;
    // The stored path names a file that the extraction put into the media folder.
    const auto baseName = checkedBaseName(piece.fileName);
    if (!baseName)
        return;
    const std::string media = std::string(kMediaFolderName) + "/";
    const std::string preview = media + stemOf(*baseName) + "-preview-" + (message.isReceived ? "left" : "right");
    piece.imageFile = media + *baseName;
    piece.previewFile = preview + ".png";
    moveFile(localPath(preview + ".jpg"), localPath(piece.previewFile));
    message.pieces.push_back(std::move(piece));
}

// ---- Calls, notes, voicemail, voice memos ----

bool iOSDBParser::getCalls(bool refreshBackup)
{
    publish(m_calls, std::vector<iOSCall>());
    Operation operation(*this);
    if (!openFromBackup(refreshBackup, kCallHistory) ||
        !attachFromBackup(kAddressBook, "AddressBookDB",
                          "iOSDBParser::getCalls : Quenbar cannot open AddressBook.sqlitedb ! Details : "))
        return false;
    std::vector<iOSCall> calls;
    if (!readRows("SELECT ROWID, address, date, duration, flags FROM call", collect(calls, parseCallRow), "getCalls",
                  "calls"))
        return false;
    for (iOSCall& call : calls)
        call.contactName = getContactName(call.address).value_or(call.contactName);
    publish(m_calls, std::move(calls));
    return succeed();
}

bool iOSDBParser::getNotes(bool refreshBackup)
{
    publish(m_notes, std::vector<iOSNote>());
    Operation operation(*this);
    if (!openFromBackup(refreshBackup, kNotes))
        return false;
    std::vector<iOSNote> notes;
    if (!readRows("SELECT ZNOTE.Z_PK, ZTITLE, ZCREATIONDATE, ZMODIFICATIONDATE, ZCONTENT FROM ZNOTE "
                  "LEFT JOIN ZNOTEBODY ON ZNOTEBODY.Z_PK = ZNOTE.ZBODY WHERE ZDELETEDFLAG = 0",
                  collect(notes, parseNoteRow), "getNotes", "notes"))
        return false;
    publish(m_notes, std::move(notes));
    return succeed();
}

bool iOSDBParser::getVoiceMails(bool refreshBackup)
{
    publish(m_voiceMails, std::vector<iOSVoiceMail>());
    Operation operation(*this);
    if (!openFromBackup(refreshBackup, kVoiceMail) ||
        !attachFromBackup(kAddressBook, "AddressBookDB",
                          "iOSDBParser::getVoiceMails :Quenbar cannot open AddressBook.sqlitedb ! Details : "))
        return false;
    std::vector<iOSVoiceMail> voiceMails;
    if (!readRows("SELECT ROWID, remote_uid, date, sender, duration FROM voicemail",
                  collect(voiceMails, parseVoiceMailRow), "getVoiceMails", "voicemails"))
        return false;
    for (iOSVoiceMail& voiceMail : voiceMails)
        voiceMail.contactName = getContactName(voiceMail.sender).value_or(voiceMail.contactName);
    publish(m_voiceMails, std::move(voiceMails));
    return succeed();
}

bool iOSDBParser::getVoiceMemos()
{
    publish(m_voiceMemos, std::vector<iOSVoiceMemo>());
    Operation operation(*this);
    // Only an absent database means "no memos"; a failed copy is an error.
    if (!m_device->connectToMediaPartition())
        return false;
    if (!m_device->fileExists(kVoiceMemoDatabase))
        return succeed();
    const std::string local = localPath("Recordings.db");
    if (!m_device->copyFromDevice(kVoiceMemoDatabase, local, 0))
        return false;
    if (!openCopy(local, damagedCopy("voice memos", false)))
        return false;
    std::vector<iOSVoiceMemo> memos;
    if (!readRows("SELECT Z_PK, ZDATE, ZDURATION, ZPATH, ZLABELPRESET, ZCUSTOMLABEL FROM ZRECORDING",
                  collect(memos, parseVoiceMemoRow), "getVoiceMemos", "voice memo"))
        return false;
    publish(m_voiceMemos, std::move(memos));
    return succeed();
}

std::optional<std::string> iOSDBParser::getVoiceMailFile(const iOSVoiceMail& voiceMail)
{
    Operation operation(*this);
    const std::string name = std::to_string(voiceMail.id) + ".amr";
    std::error_code ignored;
    fs::create_directories(mediaFolder(), ignored);
    if (!extract(iOSBackupItem{"HomeDomain", "Library/Voicemail/" + name, name}, mediaFolder()))
        return std::nullopt;
    return mediaFolder() + "/" + name;
}

std::optional<std::string> iOSDBParser::getVoiceMemoFile(const iOSVoiceMemo& voiceMemo)
{
    Operation operation(*this);
    const auto fileName = checkedBaseName(voiceMemo.fileName);
    if (!fileName || *fileName != voiceMemo.fileName) {
        fail(iOSDeviceErrorFileCopy,
             "iOSDBParser::getVoiceMemoFile : Quenbar cannot copy the memo \"" + voiceMemo.fileName + "\" !");
        return std::nullopt;
    }
    std::error_code ignored;
    fs::create_directories(mediaFolder(), ignored);
    const std::string local = mediaFolder() + "/" + *fileName;
    if (!m_device->connectToMediaPartition() || !m_device->copyFromDevice("/Recordings/" + *fileName, local, 0))
        return std::nullopt;
    return local;
}

std::string iOSDBParser::getDurationText(std::int32_t duration, bool incoming)
{
    // A negative duration is damage in the database; it reads as none.
    const std::int32_t seconds = std::max(duration, 0);
    if (seconds == 0)
        return incoming ? "Missed Call" : "Cancelled";
    if (seconds >= 60) {
        const std::int32_t minutes = seconds / 60;
        return std::to_string(minutes) + (minutes == 1 ? " Minute" : " Minutes");
    }
    return std::to_string(seconds) + (seconds == 1 ? " Second" : " Seconds");
}

std::string iOSDBParser::getDurationClock(std::int32_t duration)
{
    return SRVD::SRVDTimeFormatter().stringFromTimeInterval(duration);
}
