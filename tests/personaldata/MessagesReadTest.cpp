#include "ReaderFixture.h"

#include "platform/Plist.h"
#include "support/NulTextPlist.h"

#include <fstream>

using testsupport::FixtureDatabase;
using testsupport::TempDir;
namespace schemas = testsupport::schemas;

namespace {

const char* const kGuidA = "8C1B4E52-0D7A-4F3E-9B61-2A5C7D9E0F11";
const char* const kGuidB = "F3A90C6D-5E21-4B8A-A7D4-61E0B2C93D58";

class MessagesTest : public ReaderTest {
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        auto book = addressBook();
        book->exec("INSERT INTO ABPerson (ROWID, First, Last, Middle) VALUES (1, 'Mara', 'Okafor', 'J.'), "
                   "(2, 'Ivo', 'Brandt', NULL), (3, 'Lena', 'Brandt', NULL), (4, 'Sean', 'O''Neil', NULL);"
                   "INSERT INTO ABMultiValue VALUES (1, 1, 3, 0, NULL, '(415) 555-0142'), "
                   "(2, 2, 3, 0, NULL, '(503) 555-0178'), (3, 3, 4, 0, NULL, 'lena@example.org'), "
                   "(4, 4, 4, 0, NULL, 'o''neil@example.com'), (5, 2, 4, 1, NULL, 'ivo@example.net');");
    }
    std::vector<std::shared_ptr<const iOSMessage>> read()
    {
        EXPECT_TRUE(parser.getMessages(false)) << device.getLatestErrorMessage();
        return parser.messages();
    }
};

} // namespace

TEST_F(MessagesTest, EveryGenerationIsRecognised)
{
    struct Row {
        const std::string* schema;
        const char* insert;
        std::int64_t date;
    };
    const Row rows[] = {
        {&schemas::kSmsGeneration1,
         "INSERT INTO message (address, date, text, flags) VALUES ('555-0101', 1367677800, 'one', 2)", 1367677800},
        {&schemas::kSmsGeneration2,
         "INSERT INTO message (address, date, text, flags, is_madrid) VALUES ('555-0101', 1367677800, 'two', 2, 0)",
         1367677800},
        {&schemas::kSmsGeneration3,
         "INSERT INTO message_legacy (address, date, text, flags, is_madrid) VALUES "
         "('555-0101', 1367677800, 'three', 2, 1)",
         1367677800},
        {&schemas::kSmsGeneration4,
         "INSERT INTO handle VALUES (1, '555-0101', NULL, 'SMS', NULL); INSERT INTO chat_handle_join VALUES (1, 1);"
         "INSERT INTO chat_message_join VALUES (1, 1); INSERT INTO message (ROWID, guid, text, service, date, "
         "is_from_me) VALUES (1, 'g', 'four', 'SMS', 389370600, 0)",
         389370600 + k2001},
    };
    int generation = 1;
    for (const Row& row : rows) {
        backupDatabase(kSmsPath, *row.schema)->exec(row.insert);
        const auto messages = read();
        EXPECT_EQ(parser.messageSchema(), generation);
        ASSERT_EQ(messages.size(), 1u) << generation;
        EXPECT_EQ(messages[0]->address, "555-0101");
        EXPECT_TRUE(messages[0]->isReceived);
        EXPECT_FALSE(messages[0]->isiMessage) << generation; // the third generation never marks iMessages
        EXPECT_FALSE(messages[0]->text.empty());
        EXPECT_EQ(messages[0]->date, row.date);
        ++generation;
    }
}

TEST_F(MessagesTest, SmsAndGroupMmsOfTheFirstThreeGenerations)
{
    // The three older layouts keep SMS, MMS parts and recipients alike.
    struct Generation {
        const std::string* schema;
        const char* table;
    };
    const Generation generations[] = {{&schemas::kSmsGeneration1, "message"},
                                      {&schemas::kSmsGeneration2, "message"},
                                      {&schemas::kSmsGeneration3, "message_legacy"}};
    const std::string recipients = FixtureDatabase::stringArrayPlist({"+14155550142", "(503) 555-0178", "555-0199"});
    backupFile("MediaDomain/Library/SMS/Parts/7c/03/3-1.jpg", "full picture");
    backupFile("MediaDomain/Library/SMS/Parts/7c/03/3-1-preview", "small picture");
    for (int generation = 1; generation <= 3; ++generation) {
        SCOPED_TRACE(::testing::Message() << "generation " << generation);
        std::filesystem::remove_all(workFile("media"));
        const Generation& layout = generations[generation - 1];
        backupDatabase(kSmsPath, *layout.schema)
            ->exec(std::string("INSERT INTO ") + layout.table +
                   " (ROWID, address, date, text, flags, group_id, recipients) VALUES "
                   "(1, '+14155550142', 1367677800, 'Hi there', 2, 1, NULL), "
                   "(2, '+14155550142', 1367677900, 'Hello back', 3, 1, NULL), "
                   "(3, NULL, 1367678000, NULL, 3, 2, " +
                   FixtureDatabase::blob(recipients) +
                   "), "
                   "(4, '555-0101', 1367678100, X'EFBFBC', 2, 3, NULL);"
                   "INSERT INTO msg_pieces (ROWID, message_id, data, part_id, content_type, content_loc) VALUES "
                   "(20, 3, 'Look at this', 0, 'text/plain', 'text_0000.txt'), "
                   "(21, 3, NULL, 1, 'image/jpeg', 'IMG_0001.jpg'), "
                   "(22, 3, '<smil/>', 2, 'application/smil', 'smil.xml'), "
                   "(23, 3, 'no location', 3, 'text/plain', NULL), "
                   "(24, 3, '', 4, 'text/plain', 'text_0004.txt');");

        const auto messages = read();
        EXPECT_EQ(parser.messageSchema(), generation);
        ASSERT_EQ(messages.size(), 6u);
        for (std::size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(messages[i]->index, std::int64_t(i + 1));

        // Matched on the last seven digits; a looked-up name puts the middle name last.
        EXPECT_EQ(messages[0]->contactName, "Mara Okafor J.");
        EXPECT_EQ(messages[0]->text, "Hi there");
        EXPECT_EQ(messages[0]->date, 1367677800);
        EXPECT_TRUE(messages[0]->isReceived);
        EXPECT_FALSE(messages[1]->isReceived);
        EXPECT_FALSE(messages[0]->isMMS);

        // One MMS to three recipients: three records, all with the parts.
        const std::string names[] = {"Mara Okafor J.", "Ivo Brandt", "555-0199"};
        for (int i = 0; i < 3; ++i) {
            const iOSMessage& mms = *messages[2 + i];
            EXPECT_EQ(mms.contactName, names[i]);
            EXPECT_EQ(mms.rowId, i == 0 ? 3 : 0);
            EXPECT_EQ(mms.groupId, 2);
            EXPECT_TRUE(mms.isMMS);
            ASSERT_EQ(mms.pieceCount(), 3) << i;
            EXPECT_EQ(mms.pieces[0].text, "Look at this");
            EXPECT_EQ(mms.pieces[1].contentType, "image/jpeg");
            EXPECT_EQ(mms.pieces[1].previewFile, "media/message-piece_21_small.png");
            EXPECT_EQ(mms.pieces[1].imageFile, "media/message-piece_21.jpg");
            EXPECT_TRUE(mms.pieces[2].text.empty());
            EXPECT_EQ(mms.getText(false), "Look at this\n\n");
        }
        EXPECT_EQ(TempDir::read(workFile("media/message-piece_21.jpg")), "full picture");
        EXPECT_EQ(TempDir::read(workFile("media/message-piece_21_small.png")), "small picture");

        // A body of object-replacement characters only is no text.
        EXPECT_TRUE(messages[5]->text.empty());
        EXPECT_FALSE(messages[5]->isMMS);
    }
}

TEST_F(MessagesTest, IMessagesOfTheSecondGeneration)
{
    auto sms = backupDatabase(kSmsPath, schemas::kSmsGeneration2);
    const std::string infoA = FixtureDatabase::blob(FixtureDatabase::attributedBody({kGuidA}));
    const std::string infoB = FixtureDatabase::blob(FixtureDatabase::attributedBody({kGuidB}));
    const std::string participants = FixtureDatabase::blob(
        FixtureDatabase::stringArrayPlist({"ivo@example.net", "lena@example.org"}));
    sms->exec("INSERT INTO madrid_chat (room_name, participants) VALUES ('chat555', " + participants +
              ");"
              "INSERT INTO message (ROWID, address, date, text, flags, is_madrid, madrid_handle, madrid_flags, "
              "madrid_date_delivered, madrid_date_read, madrid_attachmentInfo, madrid_roomname) VALUES "
              "(1, '', 389000000, X'EFBFBC', 0, 1, 'lena@example.org', 12289, 389000010, 389000100, " +
              infoA +
              ", NULL), "
              "(2, NULL, 389001000, 'Dinner at 8?', 0, 1, NULL, 36869, 389001005, 0, " +
              infoB +
              ", 'chat555'), "
              "(3, '555-0101', 1367677800, 'plain', 2, 0, NULL, NULL, NULL, NULL, NULL, NULL);"
              "INSERT INTO madrid_attachment (attachment_guid, filename, mime_type) VALUES "
              "('" +
              kGuidA + "', '/var/mobile/Library/SMS/Attachments/ab/11/" + kGuidA +
              "/IMG_0001.JPG', "
              "'image/jpeg'), ('" +
              kGuidB + "', '/var/mobile/Library/SMS/Attachments/3c/07/" + kGuidB +
              "/IMG_0002.JPG', 'image/jpeg'), ('unrelated', 'clip.mov', 'video/quicktime');");
    backupFile(std::string("MediaDomain/Library/SMS/Attachments/ab/11/") + kGuidA + "/IMG_0001.JPG", "A");
    backupFile(std::string("MediaDomain/Library/SMS/Attachments/ab/11/") + kGuidA + "/IMG_0001-preview-left.jpg", "a");
    backupFile(std::string("MediaDomain/Library/SMS/Attachments/3c/07/") + kGuidB + "/IMG_0002-preview-right.jpg", "b");

    const auto messages = read();
    EXPECT_EQ(parser.messageSchema(), 2);
    ASSERT_EQ(messages.size(), 4u);

    const iOSMessage& received = *messages[0];
    EXPECT_TRUE(received.isiMessage);
    EXPECT_TRUE(received.isReceived);
    EXPECT_EQ(received.address, "lena@example.org");
    EXPECT_EQ(received.contactName, "Lena Brandt");
    EXPECT_EQ(received.date, 389000000 + k2001); // when it arrived, not when it was delivered or read
    EXPECT_TRUE(received.text.empty());
    ASSERT_EQ(received.pieceCount(), 1);
    EXPECT_EQ(received.pieces[0].id, 1);
    EXPECT_EQ(received.pieces[0].imageFile, "media/IMG_0001.JPG");
    EXPECT_EQ(received.pieces[0].previewFile, "media/IMG_0001-preview-left.png");
    EXPECT_EQ(TempDir::read(workFile("media/IMG_0001-preview-left.png")), "a");
    EXPECT_EQ(TempDir::read(workFile("media/IMG_0001.JPG")), "A");

    // A group chat: one record per participant, each with the picture.
    for (int i = 1; i <= 2; ++i) {
        const iOSMessage& group = *messages[i];
        EXPECT_FALSE(group.isReceived);
        EXPECT_EQ(group.text, "Dinner at 8?");
        EXPECT_EQ(group.date, 389001000 + k2001); // a sent one keeps its date without a read date
        ASSERT_EQ(group.pieceCount(), 1) << i;
        EXPECT_EQ(group.pieces[0].previewFile, "media/IMG_0002-preview-right.png");
    }
    EXPECT_EQ(messages[1]->contactName, "Ivo Brandt");
    EXPECT_EQ(messages[2]->contactName, "Lena Brandt");
    EXPECT_EQ(TempDir::read(workFile("media/IMG_0002-preview-right.png")), "b");

    EXPECT_FALSE(messages[3]->isiMessage);
    EXPECT_EQ(messages[3]->date, 1367677800);
}

TEST_F(MessagesTest, NewestGeneration)
{
    const std::string guidC = "0D5E7F29-AB34-4C11-8E6A-93B2C4D5E6F7";
    backupDatabase(kSmsPath, schemas::kSmsGeneration4)
        ->exec("INSERT INTO handle VALUES (1, '+14155550142', 'us', 'SMS', NULL), "
               "(2, 'ivo@example.net', 'us', 'iMessage', NULL), (3, 'o''neil@example.com', 'us', 'iMessage', NULL);"
               "INSERT INTO chat (ROWID, guid) VALUES (1, 'SMS;-;+14155550142'), (2, 'iMessage;+;chat555');"
               "INSERT INTO chat_handle_join VALUES (1, 1), (2, 2), (2, 3);"
               "INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (2, 3), (2, 4), (2, 5);"
               "INSERT INTO message (ROWID, guid, text, service, date, date_read, date_delivered, is_from_me, "
               "attributedBody) VALUES "
               "(1, 'm1', 'Running late', 'SMS', 389000000, 389000060, 0, 0, NULL), "
               "(2, 'm2', 'Picture below', 'MMS', 389000100, 0, 0, 1, NULL), "
               "(3, 'm3', X'EFBFBC', 'iMessage', 389000200, 0, 389000205, 1, " +
               FixtureDatabase::blob(FixtureDatabase::attributedBody({kGuidA, kGuidB})) +
               "), "
               "(4, 'm4', 'no pictures', 'iMessage', 389000300, 0, 0, 0, X'0B73747265616D7479706564'), "
               "(5, 'm5', 'odd name', 'iMessage', 389000400, 0, 0, 0, " +
               FixtureDatabase::blob(FixtureDatabase::attributedBody({guidC})) +
               ");"
               "INSERT INTO attachment (guid, filename, mime_type) VALUES "
               "('" +
               kGuidB + "', '~/Library/SMS/Attachments/5a/02/" + kGuidB +
               "/IMG_0043.JPG', 'image/jpeg'), "
               "('" +
               kGuidA + "', '~/Library/SMS/Attachments/4f/15/" + kGuidA +
               "/IMG_0042.JPG', 'image/jpeg'), "
               "('" +
               guidC + "', '~/Library/SMS/Attachments/4f/15/..', 'image/jpeg');");
    const auto messages = read();
    EXPECT_EQ(parser.messageSchema(), 4);
    // Messages of a group chat come once per member.
    ASSERT_EQ(messages.size(), 8u);

    EXPECT_EQ(messages[0]->contactName, "Mara Okafor J.");
    EXPECT_TRUE(messages[0]->isReceived);
    EXPECT_FALSE(messages[0]->isMMS);
    EXPECT_EQ(messages[0]->date, 389000000 + k2001); // when it arrived, not when it was read
    EXPECT_EQ(messages[0]->groupId, 1);

    EXPECT_TRUE(messages[1]->isMMS); // the service decides, text or not
    EXPECT_FALSE(messages[1]->isReceived);
    EXPECT_EQ(messages[1]->getText(false), "Picture below");

    for (int i = 2; i <= 3; ++i) {
        const iOSMessage& pictures = *messages[i];
        EXPECT_TRUE(pictures.isiMessage);
        EXPECT_FALSE(pictures.isReceived);
        EXPECT_EQ(pictures.date, 389000200 + k2001); // when it was sent, not when it was delivered
        EXPECT_EQ(pictures.groupId, 2);
        ASSERT_EQ(pictures.pieceCount(), 2);
        EXPECT_EQ(pictures.pieces[0].imageFile, "media/IMG_0043.JPG");
        EXPECT_EQ(pictures.pieces[1].imageFile, "media/IMG_0042.JPG");
        EXPECT_EQ(pictures.pieces[1].previewFile, "media/IMG_0042-preview-right.png");
        EXPECT_EQ(pictures.pieces[1].partNumber, 2);
    }
    EXPECT_EQ(messages[2]->contactName, "Ivo Brandt");
    EXPECT_EQ(messages[3]->contactName, "Sean O'Neil"); // a quote in the address is only data

    EXPECT_EQ(messages[4]->pieceCount(), 0); // no attachment marker in the body
    // A stored name that is no file name gives no picture.
    EXPECT_EQ(messages[6]->pieceCount(), 0);
    EXPECT_EQ(messages[7]->pieceCount(), 0);
}

TEST_F(MessagesTest, MediaFilesNeverReplaceTheDatabasesBeingRead)
{
    backupDatabase(kSmsPath, schemas::kSmsGeneration1)
        ->exec("INSERT INTO message (address, date, text, flags) VALUES ('555-0101', 1367677800, 'kept', 2)");
    backupFile("MediaDomain/Library/SMS/sms.db", "a file of the media domain");
    backupFile("MediaDomain/Library/Stray/AddressBook.sqlitedb", "another one");
    const auto messages = read();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->text, "kept");
    EXPECT_EQ(TempDir::read(workFile("media/sms.db")), "a file of the media domain");
}

TEST_F(MessagesTest, UnreadableDatabases)
{
    backupFile(kSmsPath, "garbage");
    EXPECT_FALSE(parser.getMessages(false));
    expectError(iOSDeviceErrorDatabase, damagedCopy("messages") + "file is not a database");

    backupDatabase(kSmsPath, "CREATE TABLE unrelated (x);");
    EXPECT_FALSE(parser.getMessages(false));
    expectError(iOSDeviceErrorDatabase, "iOSDBParser::getMessages : The messages database is not supported ! Make "
                                        "sure at least iOS 4 is installed on the device. Details : no such table: "
                                        "message");

    backupFile(kAddressBookPath, "garbage");
    EXPECT_FALSE(parser.getMessages(false));
    expectError(iOSDeviceErrorDatabase, damagedCopy("contacts") + "file is not a database");
    EXPECT_TRUE(parser.messages().empty());
}

TEST_F(MessagesTest, FailedPartStatementsKeepTheMessages)
{
    // An MMS whose parts table is missing is still listed, without parts.
    backupDatabase(kSmsPath, "CREATE TABLE message (" + schemas::kLegacyMessageColumns + ");")
        ->exec("INSERT INTO message (address, date, text, flags) VALUES ('555-0101', 1367677800, NULL, 2)");
    const auto messages = read();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->pieceCount(), 0);
    expectError(iOSDeviceErrorNone, ""); // a read that succeeds leaves no error behind
}

TEST_F(MessagesTest, QuotesInPathsAndIdentifiersAreOnlyData)
{
    // A work folder with a quote in its name, and an attachment whose identifier has one.
    const std::string folder = root.file("Sean's work");
    std::filesystem::create_directories(folder);
    parser.setWorkFolder(folder);
    const std::string quoted = "8C1B4E52-0D7A-4F3E-9B61-2A5C7D9E0F1'";
    backupDatabase(kSmsPath, schemas::kSmsGeneration4)
        ->exec("INSERT INTO handle VALUES (1, 'ivo@example.net', 'us', 'iMessage', NULL);"
               "INSERT INTO chat_handle_join VALUES (1, 1); INSERT INTO chat_message_join VALUES (1, 1);"
               "INSERT INTO message (ROWID, guid, text, service, date, is_from_me, attributedBody) VALUES "
               "(1, 'm1', 'two pictures', 'iMessage', 389000000, 0, " +
               FixtureDatabase::blob(FixtureDatabase::attributedBody({quoted, kGuidB})) +
               ");"
               "INSERT INTO attachment (guid, filename, mime_type) VALUES "
               "(" +
               SqliteDatabase::format("%Q", quoted.c_str()) +
               ", '~/Library/SMS/Attachments/IMG_0001.JPG', "
               "'image/jpeg'), ('" +
               kGuidB + "', '~/Library/SMS/Attachments/IMG_0002.JPG', 'image/jpeg');");
    const auto messages = read();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->contactName, "Ivo Brandt"); // the address book was attached
    ASSERT_EQ(messages[0]->pieceCount(), 2);
    EXPECT_EQ(messages[0]->pieces[0].imageFile, "media/IMG_0001.JPG");
    EXPECT_EQ(messages[0]->pieces[1].imageFile, "media/IMG_0002.JPG");
    EXPECT_TRUE(std::filesystem::exists(folder + "/sms.db"));
}

TEST_F(MessagesTest, DatesInSecondsOrNanoseconds)
{
    // Newer devices count in nanoseconds; the same database may hold both.
    backupDatabase(kSmsPath, schemas::kSmsGeneration4)
        ->exec(
            "INSERT INTO handle VALUES (1, '555-0101', 'us', 'SMS', NULL); INSERT INTO chat_handle_join VALUES (1, 1);"
            "INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (1, 3);"
            "INSERT INTO message (ROWID, guid, text, service, date, date_read, is_from_me) VALUES "
            "(1, 'm1', 'seconds', 'SMS', 389000000, 389000060, 0), "
            "(2, 'm2', 'nanoseconds', 'SMS', 599000000123456789, 599000060000000000, 0), "
            "(3, 'm3', 'sent', 'SMS', 599000100000000000, 0, 1)");
    const auto messages = read();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0]->date, 389000000 + k2001);
    EXPECT_EQ(messages[1]->date, 599000000 + k2001);
    EXPECT_EQ(messages[2]->date, 599000100 + k2001);
}

TEST_F(MessagesTest, PicturesOfEveryTypeAreKept)
{
    backupDatabase(kSmsPath, schemas::kSmsGeneration2)
        ->exec("INSERT INTO message (ROWID, address, date, text, flags, is_madrid, madrid_handle, madrid_flags, "
               "madrid_attachmentInfo) VALUES "
               "(1, '555-0101', 1367677800, NULL, 2, 0, NULL, NULL, NULL), "
               "(2, '', 389000000, X'EFBFBC', 0, 1, 'ivo@example.net', 12289, " +
               FixtureDatabase::blob(FixtureDatabase::attributedBody({kGuidA, kGuidB})) +
               ");"
               "INSERT INTO msg_pieces (ROWID, message_id, data, part_id, content_type, content_loc) VALUES "
               "(30, 1, NULL, 0, 'image/png', 'a.png'), (31, 1, NULL, 1, 'image/gif', 'b.gif'), "
               "(32, 1, NULL, 2, 'video/3gpp', 'c.3gp');"
               "INSERT INTO madrid_attachment (attachment_guid, filename, mime_type) VALUES "
               "('" +
               kGuidA +
               "', '/var/mobile/Library/SMS/Attachments/IMG_0003.HEIC', 'image/heic'), "
               "('" +
               kGuidB + "', '/var/mobile/Library/SMS/Attachments/IMG_0004.PNG', 'image/png');");
    backupFile("MediaDomain/Library/SMS/Parts/01/00/1-0.png", "png part");
    backupFile("MediaDomain/Library/SMS/Parts/01/00/1-1.gif", "gif part");
    backupFile("MediaDomain/Library/SMS/Attachments/IMG_0003.HEIC", "heic");
    const auto messages = read();
    ASSERT_EQ(messages.size(), 2u);

    const iOSMessage& mms = *messages[0];
    ASSERT_EQ(mms.pieceCount(), 2); // the video is no picture
    EXPECT_EQ(mms.pieces[0].imageFile, "media/message-piece_30.png");
    EXPECT_EQ(mms.pieces[1].imageFile, "media/message-piece_31.gif");
    EXPECT_EQ(TempDir::read(workFile("media/message-piece_30.png")), "png part");
    EXPECT_EQ(TempDir::read(workFile("media/message-piece_31.gif")), "gif part");

    // A picture the viewer cannot draw still reaches the export as a file.
    const iOSMessage& iMessage = *messages[1];
    ASSERT_EQ(iMessage.pieceCount(), 2);
    EXPECT_EQ(iMessage.pieces[0].contentType, "image/heic");
    EXPECT_EQ(iMessage.pieces[0].imageFile, "media/IMG_0003.HEIC");
    EXPECT_EQ(iMessage.pieces[0].previewFile, "media/IMG_0003-preview-left.png");
    EXPECT_EQ(TempDir::read(workFile(iMessage.pieces[0].imageFile)), "heic");
    EXPECT_EQ(iMessage.pieces[1].imageFile, "media/IMG_0004.PNG");
}

TEST_F(MessagesTest, DatabaseInWalModeIsReadWithItsCompanions)
{
    // The rows lie only in the write-ahead log while the device has the database open.
    const std::string live = root.file("live/sms.db");
    std::filesystem::create_directories(root.file("backup/HomeDomain/Library/SMS"));
    {
        FixtureDatabase device(live);
        device.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;").exec(schemas::kSmsGeneration1);
        device.exec(
            "INSERT INTO message (address, date, text, flags) VALUES ('555-0101', 1367677800, 'from the log', 2)");
        for (const char* file : {"", "-wal", "-shm"})
            std::filesystem::copy_file(live + file, root.file(std::string("backup/") + kSmsPath + file),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    const auto messages = read();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->text, "from the log");
    EXPECT_EQ(TempDir::read(workFile("sms.db-wal")),
              TempDir::read(root.file(std::string("backup/") + kSmsPath + "-wal")));

    // A companion of an earlier copy is never applied to a later one.
    std::filesystem::remove(root.file(std::string("backup/") + kSmsPath + "-wal"));
    std::filesystem::remove(root.file(std::string("backup/") + kSmsPath + "-shm"));
    backupDatabase(kSmsPath, schemas::kSmsGeneration1)
        ->exec("INSERT INTO message (address, date, text, flags) VALUES ('555-0101', 1367677800, 'plain', 2)");
    const auto again = read();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->text, "plain");
    EXPECT_FALSE(std::filesystem::exists(workFile("sms.db-wal")));
}

TEST_F(MessagesTest, DamagedCopySaysSo)
{
    {
        auto sms = backupDatabase(kSmsPath, schemas::kSmsGeneration1);
        sms->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                  "INSERT INTO message (address, date, text, flags) SELECT '555-0101', 1367677800, "
                  "printf('%.200c', 'x'), 2 FROM n");
    }
    // Its table of contents reads; a page of its rows is overwritten.
    std::fstream file(root.file(std::string("backup/") + kSmsPath), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 * 5);
    file << std::string(4096, '\xFF');
    file.close();
    EXPECT_FALSE(parser.getMessages(false));
    expectError(iOSDeviceErrorDatabase, damagedCopy("messages") + "database disk image is malformed");
}

TEST_F(MessagesTest, RecipientListWithANulByteEndsWhereItCannotBeRead)
{
    platform::PlistPtr list(plist_new_array());
    for (const char* address : {"(503) 555-0178", "555-01\u00e99", "555-0199"})
        plist_array_append_item(list.get(), plist_new_string(address));
    backupDatabase(kSmsPath, schemas::kSmsGeneration1)
        ->exec("INSERT INTO message (address, date, text, flags, recipients) VALUES (NULL, 1367678000, NULL, 3, " +
               FixtureDatabase::blob(testsupport::binaryPlistWithNulText(list.get())) + ")");
    const auto messages = read();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->address, "(503) 555-0178");
    EXPECT_EQ(messages[0]->contactName, "Ivo Brandt");
}

TEST_F(MessagesTest, NamesFollowEveryChangeOfTheAddressBook)
{
    backupDatabase(kSmsPath, schemas::kSmsGeneration1)
        ->exec("INSERT INTO message (address, date, text, flags) VALUES ('415-555-0142', 1367677800, 'hi', 2)");
    EXPECT_EQ(read()[0]->contactName, "Mara Okafor J.");
    const std::string book = root.file("backup/HomeDomain/Library/AddressBook/AddressBook.sqlitedb");
    FixtureDatabase(book).exec("UPDATE ABPerson SET First = 'Marah' WHERE ROWID = 1");
    EXPECT_EQ(read()[0]->contactName, "Marah Okafor J.");

    // The device has the address book open: its latest change lies only in the log beside it.
    const std::string live = root.file("live/AddressBook.sqlitedb");
    std::filesystem::create_directories(root.file("live"));
    std::filesystem::copy_file(book, live);
    FixtureDatabase device(live);
    device.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    const auto backUp = [&] {
        for (const char* file : {"", "-wal", "-shm"})
            std::filesystem::copy_file(live + file, book + file, std::filesystem::copy_options::overwrite_existing);
    };
    device.exec("UPDATE ABPerson SET First = 'Maria' WHERE ROWID = 1");
    backUp();
    EXPECT_EQ(read()[0]->contactName, "Maria Okafor J.");
    const std::string before = TempDir::read(book);
    device.exec("UPDATE ABPerson SET First = 'Mary' WHERE ROWID = 1");
    backUp();
    ASSERT_EQ(TempDir::read(book), before);
    EXPECT_EQ(read()[0]->contactName, "Mary Okafor J.");
}
