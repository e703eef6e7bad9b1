#pragma once

#include <string>

// The tables of the device's personal-data databases that the reader queries,
// generation by generation, as fixtures build them.
namespace testsupport::schemas {

inline const std::string kMessagePieces =
    "CREATE TABLE msg_pieces (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER, data BLOB, "
    "part_id INTEGER, preview_part INTEGER, content_type TEXT, content_id TEXT, content_loc TEXT, headers BLOB);";

// Columns shared by the first generations' message tables.
inline const std::string kLegacyMessageColumns =
    "ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text TEXT, flags INTEGER, "
    "replace INTEGER, svc_center TEXT, group_id INTEGER, association_id INTEGER, height INTEGER, UIFlags INTEGER, "
    "version INTEGER, subject TEXT, country TEXT, headers BLOB, recipients BLOB, read INTEGER";
inline const std::string kMadridColumns =
    ", madrid_attributedBody BLOB, madrid_handle TEXT, madrid_version INTEGER, madrid_guid TEXT, "
    "madrid_type INTEGER, madrid_roomname TEXT, madrid_service TEXT, madrid_account TEXT, madrid_flags INTEGER, "
    "madrid_attachmentInfo BLOB, madrid_url TEXT, madrid_error INTEGER, is_madrid INTEGER, "
    "madrid_date_read INTEGER, madrid_date_delivered INTEGER, madrid_account_guid TEXT";
inline const std::string kMadridTables =
    "CREATE TABLE madrid_chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, style INTEGER, state INTEGER, "
    "account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, guid TEXT, room_name TEXT, "
    "account_login TEXT, participants BLOB);"
    "CREATE TABLE madrid_attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, attachment_guid TEXT, "
    "created_date INTEGER, start_date INTEGER, filename TEXT, uti_type TEXT, mime_type TEXT, "
    "transfer_state INTEGER, is_incoming INTEGER, message_id INTEGER);";

inline const std::string kSmsGeneration1 = "CREATE TABLE message (" + kLegacyMessageColumns + ");" + kMessagePieces;
inline const std::string kSmsGeneration2 = "CREATE TABLE message (" + kLegacyMessageColumns + kMadridColumns + ");" +
                                           kMadridTables + kMessagePieces;
inline const std::string kSmsGeneration3 = "CREATE TABLE message_legacy (" + kLegacyMessageColumns + kMadridColumns +
                                           ");" + kMadridTables + kMessagePieces;
inline const std::string kSmsGeneration4 =
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT, "
    "handle_id INTEGER DEFAULT 0, attributedBody BLOB, service TEXT, date INTEGER, date_read INTEGER, "
    "date_delivered INTEGER, is_from_me INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0);"
    "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, "
    "service TEXT NOT NULL, uncanonicalized_id TEXT);"
    "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, "
    "chat_identifier TEXT, service_name TEXT, room_name TEXT);"
    "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER, UNIQUE(chat_id, handle_id));"
    "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER, PRIMARY KEY (chat_id, message_id));"
    "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, "
    "created_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, mime_type TEXT, transfer_state INTEGER DEFAULT 0, "
    "is_outgoing INTEGER DEFAULT 0);"
    "CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);";

// The address book; `withPreferredName` adds the column of linked cards.
inline std::string addressBook(bool withPreferredName)
{
    return "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, First TEXT, Last TEXT, Middle TEXT, "
           "Organization TEXT, Department TEXT, Note TEXT, Kind INTEGER, Birthday TEXT, JobTitle TEXT, "
           "Nickname TEXT, Prefix TEXT, Suffix TEXT, CreationDate INTEGER, ModificationDate INTEGER, "
           "DisplayName TEXT" +
           std::string(withPreferredName ? ", IsPreferredName INTEGER DEFAULT 1" : "") +
           ");"
           "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, "
           "identifier INTEGER, label INTEGER, value TEXT);"
           "CREATE INDEX ABMultiValueRecordIDIndex ON ABMultiValue(record_id);"
           "CREATE TABLE ABMultiValueLabel (value TEXT, UNIQUE(value));"
           "CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT, UNIQUE(parent_id, key));"
           "CREATE TABLE ABMultiValueEntryKey (value TEXT, UNIQUE(value));";
}
inline const std::string kAddressBookImages =
    "CREATE TABLE ABThumbnailImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER, format INTEGER, "
    "data BLOB);"
    "CREATE TABLE ABFullSizeImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER, crop_x INTEGER, "
    "crop_y INTEGER, crop_width INTEGER, crop_height INTEGER, data BLOB);";

inline const std::string kCallHistory =
    "CREATE TABLE call (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, duration INTEGER, "
    "flags INTEGER, id INTEGER, name TEXT, country_code TEXT, network_code TEXT, read INTEGER);";
inline const std::string kNotes =
    "CREATE TABLE ZNOTE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZDELETEDFLAG INTEGER, "
    "ZBODY INTEGER, ZCREATIONDATE TIMESTAMP, ZMODIFICATIONDATE TIMESTAMP, ZTITLE VARCHAR, ZSUMMARY VARCHAR);"
    "CREATE TABLE ZNOTEBODY (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZOWNER INTEGER, "
    "ZCONTENT VARCHAR);";
inline const std::string kVoicemail =
    "CREATE TABLE voicemail (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, remote_uid INTEGER, date INTEGER, "
    "token TEXT, sender TEXT, callback_num TEXT, duration INTEGER, expiration INTEGER, trashed_date INTEGER, "
    "flags INTEGER);";
inline const std::string kRecordings =
    "CREATE TABLE ZRECORDING (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZLABELPRESET INTEGER, "
    "ZDATE TIMESTAMP, ZDURATION FLOAT, ZCUSTOMLABEL VARCHAR, ZPATH VARCHAR);";

} // namespace testsupport::schemas
