/*
 * Checks how the reader turns calls, notes, voicemails and voice memos into records, and what
 * error it leaves when a source cannot be read. Each fixture test writes small SQLite databases or
 * plain files into the fake device's backup or media folder, calls a get method of the parser,
 * then compares the list it filled and the device's latest error. Call and voicemail reads also go
 * through the address book to put a name to a number, so its state decides their outcome too.
 * Voice memos come from the media folder instead of the backup and therefore fail with other codes
 * and texts. The last test leaves the fixture out and covers the process-wide instance.
 */
#include "ReaderFixture.h"

#include <fstream>
#include <functional>

using testsupport::FixtureDatabase;
using testsupport::TempDir;
namespace schemas = testsupport::schemas;

namespace {

// Gives its tests one contact, whose number is stored as "(415) 555-0142". The tests use it as
// "415-555-0142" and "4155550142", so a name is found only if the punctuation does not count in
// the comparison.
class PersonalDataTest : public ReaderTest {
protected:
    void SetUp() override
    {
        // The base sets the time zone and has to be called by name, since this override replaces
        // it.
        ReaderTest::SetUp();
        addressBook()->exec("INSERT INTO ABPerson (ROWID, First, Last) VALUES (1, 'Mara', 'Okafor');"
                            "INSERT INTO ABMultiValue VALUES (1, 1, 3, 0, NULL, '(415) 555-0142');");
    }
    // Creates the voice memo database in the media folder. Unlike backupDatabase it does not
    // remove a file already standing there, so a test that needs a fresh one deletes the old one
    // first.
    std::unique_ptr<FixtureDatabase> recordings()
    {
        auto db = std::make_unique<FixtureDatabase>(root.file("media/Recordings/Recordings.db"));
        db->exec(schemas::kRecordings);
        return db;
    }
};

} // namespace

TEST_F(PersonalDataTest, Calls)
{
    // The flags pick the direction: 4 reads as incoming here and 5 as outgoing. Rows 5 and 6 each
    // lack one value and must drop out, while row 3 lacks only its address and stays.
    backupDatabase(kCallsPath, schemas::kCallHistory)
        ->exec("INSERT INTO call (ROWID, address, date, duration, flags) VALUES "
               "(1, '415-555-0142', 1367677800, 75, 4), (2, '555-0199', 1367677900, 0, 5), "
               "(3, NULL, 1367678000, 0, 4), (4, '555-0101', 1367678100, 3725, 5), "
               "(5, '555-0101', 1367678200, 12, NULL), (6, '555-0101', 1367678300, NULL, 4), "
               "(7, '555-0101', 1367678400, -5, 4), (8, '555-0101', 1367678500, -5, 5)");
    ASSERT_TRUE(parser.getCalls(false));
    const auto calls = parser.calls();
    ASSERT_EQ(calls.size(), 6u); // rows without duration or flags are not calls
    struct Expected {
        std::int64_t id;
        std::int32_t status;
        bool incoming;
        const char* name;
        const char* text;
        const char* clock;
    };
    // Status joins direction and duration: 1 is incoming and 3 outgoing with a conversation, 2 is
    // incoming and 4 outgoing without one. The text counts whole minutes and the clock keeps the
    // rest: 3725 seconds is 62 minutes and 5 seconds, shown as "62 Minutes" and "01:02:05". A
    // number without a contact serves as its own name, and a missing one gives "Blocked".
    const Expected expected[] = {
        {1, 1, true, "Mara Okafor", "1 Minute", "00:01:15"},
        {2, 4, false, "555-0199", "Cancelled", "00:00:00"},
        {3, 2, true, "Blocked", "Missed Call", "00:00:00"},
        {4, 3, false, "555-0101", "62 Minutes", "01:02:05"},
        // A negative duration is no conversation, in the status as in the texts.
        {7, 2, true, "555-0101", "Missed Call", "00:00:00"},
        {8, 4, false, "555-0101", "Cancelled", "00:00:00"},
    };
    // The index also runs through expected, so the asserted size of six is what keeps it in
    // bounds.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i]->id, expected[i].id);
        EXPECT_EQ(calls[i]->status, expected[i].status);
        EXPECT_EQ(calls[i]->isIncoming, expected[i].incoming);
        EXPECT_EQ(calls[i]->contactName, expected[i].name);
        EXPECT_EQ(calls[i]->durationText, expected[i].text);
        EXPECT_EQ(calls[i]->durationClock, expected[i].clock);
    }
    // Call dates are kept as stored, without the 2001 offset that notes and voice memos get. The
    // address likewise keeps its punctuation.
    EXPECT_EQ(calls[0]->date, 1367677800);
    EXPECT_EQ(calls[0]->address, "415-555-0142");
}

TEST_F(PersonalDataTest, Notes)
{
    // Only note 1 passes: note 2 is flagged deleted, note 3 has no title, and note 4 points to
    // body 99, which does not exist.
    backupDatabase(kNotesPath, schemas::kNotes)
        ->exec("INSERT INTO ZNOTEBODY (Z_PK, ZCONTENT) VALUES (1, '<div>Flour</div>'), (2, 'gone'), (3, 'untitled');"
               "INSERT INTO ZNOTE (Z_PK, ZDELETEDFLAG, ZBODY, ZCREATIONDATE, ZMODIFICATIONDATE, ZTITLE) VALUES "
               "(1, 0, 1, 389000000.5, 389100000, 'Groceries'), (2, 1, 2, 0, 0, 'Deleted'), "
               "(3, 0, 3, 0, 0, NULL), (4, 0, 99, 0, 0, 'No body');");
    ASSERT_TRUE(parser.getNotes(false));
    const auto notes = parser.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->title, "Groceries");
    EXPECT_EQ(notes[0]->content, "<div>Flour</div>");
    // The half second is dropped and the offset added: 389000000.5 becomes 389000000 + 978307200 =
    // 1367307200.
    EXPECT_EQ(notes[0]->creationDate, 389000000 + k2001);
    EXPECT_EQ(notes[0]->modificationDate, 389100000 + k2001);
}

TEST_F(PersonalDataTest, VoicemailWithItsAudio)
{
    // Row id and remote_uid differ on purpose, so that a mix-up of the two shows.
    backupDatabase(kVoicemailPath, schemas::kVoicemail)
        ->exec("INSERT INTO voicemail (ROWID, remote_uid, date, sender, duration) VALUES "
               "(1, 101, 1367677800, '4155550142', 34), (2, 102, 1367677900, NULL, 0)");
    // The audio is named after the row id, 1, and not after remote_uid, 101. Voicemail 2 gets no
    // file, which makes its extraction fail below.
    backupFile("HomeDomain/Library/Voicemail/1.amr", "#!AMR\n audio");
    ASSERT_TRUE(parser.getVoiceMails(false));
    const auto voiceMails = parser.voiceMails();
    ASSERT_EQ(voiceMails.size(), 2u);
    EXPECT_EQ(voiceMails[0]->remoteUid, 101);
    EXPECT_EQ(voiceMails[0]->contactName, "Mara Okafor");
    EXPECT_EQ(voiceMails[0]->durationText, "34 Seconds");
    EXPECT_EQ(voiceMails[0]->durationClock, "00:00:34");
    EXPECT_EQ(voiceMails[1]->contactName, "Blocked");
    EXPECT_EQ(voiceMails[1]->durationText, "Missed Call");

    // Asking for the audio extracts it into the media folder under the work folder and returns
    // that path.
    const auto audio = parser.getVoiceMailFile(*voiceMails[0]);
    ASSERT_TRUE(audio);
    EXPECT_EQ(*audio, workFile("media/1.amr"));
    EXPECT_EQ(TempDir::read(*audio), "#!AMR\n audio");

    // The missing audio yields no path and an extraction error, although the voicemail itself was
    // listed.
    EXPECT_EQ(parser.getVoiceMailFile(*voiceMails[1]), std::nullopt);
    EXPECT_EQ(device.getLatestErrorCode(), iOSDeviceErrorExtraction);
}

TEST_F(PersonalDataTest, VoiceMemos)
{
    // Rows 1, 2, 3 and 7 become memos 0 to 3. Row 3 has a bare file name, which is accepted; row 4
    // has no path, and rows 5 and 6 climb out of the recordings folder with "..". A custom label
    // wins over the preset, as in row 2, and preset 7 without one leaves the label empty, as in
    // row 3.
    recordings()->exec("INSERT INTO ZRECORDING (Z_PK, ZLABELPRESET, ZDATE, ZDURATION, ZCUSTOMLABEL, ZPATH) VALUES "
                       "(1, 4, 389000000.25, 75.8, NULL, '/var/mobile/Media/Recordings/20130504 143000.m4a'), "
                       "(2, 7, 389100000, 0, 'Band practice', '/var/mobile/Media/Recordings/20130505 090000.m4a'), "
                       "(3, 7, 389200000, -3, NULL, '20130506 101010.m4a'), "
                       "(4, 0, 389300000, 5, NULL, NULL), "
                       "(5, 0, 389300000, 5, NULL, '/var/mobile/Media/Recordings/../../Library/SMS/sms.db'), "
                       "(6, 0, 389300000, 5, NULL, '/var/mobile/Media/Recordings/..'), "
                       "(7, 0, 389400000, 5, NULL, '/private/var/mobile/Media/Recordings/20130507 080000.m4a')");
    // Only the first and last memo have audio on the device, so the copy for memos[1] has to fail.
    root.write("media/Recordings/20130504 143000.m4a", "m4a audio");
    root.write("media/Recordings/20130507 080000.m4a", "other prefix");
    ASSERT_TRUE(parser.getVoiceMemos());
    const auto memos = parser.voiceMemos();
    ASSERT_EQ(memos.size(), 4u); // no path, or one leading out of the recordings: no memo
    EXPECT_EQ(memos[0]->fileName, "20130504 143000.m4a");
    EXPECT_EQ(memos[0]->label, "Idea");
    // The fraction is cut and not rounded: 75.8 seconds gives 75, shown as "00:01:15".
    EXPECT_EQ(memos[0]->duration, 75);
    EXPECT_EQ(memos[0]->date, 389000000 + k2001);
    EXPECT_EQ(memos[0]->durationClock, "00:01:15");
    EXPECT_EQ(memos[1]->label, "Band practice");
    // Memos share the duration wording of calls, so zero seconds reads "Missed Call".
    EXPECT_EQ(memos[1]->durationText, "Missed Call");
    EXPECT_TRUE(memos[2]->label.empty());
    // A negative duration leaves both texts of a memo empty, whereas a call with one is shown as
    // having lasted zero seconds.
    EXPECT_TRUE(memos[2]->durationText.empty());
    EXPECT_TRUE(memos[2]->durationClock.empty());

    const auto audio = parser.getVoiceMemoFile(*memos[0]);
    ASSERT_TRUE(audio);
    EXPECT_EQ(*audio, workFile("media/20130504 143000.m4a"));
    EXPECT_EQ(TempDir::read(*audio), "m4a audio");
    // The memo is listed from its database row alone; whether its audio exists shows only here.
    // The code is that of a failed file copy, not of an extraction, because the audio comes from
    // the media partition.
    EXPECT_EQ(parser.getVoiceMemoFile(*memos[1]), std::nullopt);
    EXPECT_EQ(device.getLatestErrorCode(), iOSDeviceErrorFileCopy);

    // Stored under another prefix: the same folder on the device.
    EXPECT_EQ(memos[3]->fileName, "20130507 080000.m4a");
    const auto other = parser.getVoiceMemoFile(*memos[3]);
    ASSERT_TRUE(other);
    EXPECT_EQ(TempDir::read(*other), "other prefix");
}

// An empty list is a success only when the device has no recordings database. Each later step
// breaks a different stage: copying the database, reaching the media partition, and reading the
// copy.
TEST_F(PersonalDataTest, VoiceMemoFailuresAreNotAnEmptyList)
{
    // No database on the device: simply no memos.
    EXPECT_TRUE(parser.getVoiceMemos());
    EXPECT_TRUE(parser.voiceMemos().empty());

    // The database must exist from here on, or the read would succeed with no memos and the
    // failures below would not be reached.
    recordings()->exec("INSERT INTO ZRECORDING (Z_PK, ZPATH) VALUES (1, 'a.m4a')");
    device.failingCopies.insert("/Recordings/Recordings.db");
    EXPECT_FALSE(parser.getVoiceMemos());
    EXPECT_EQ(device.getLatestErrorCode(), iOSDeviceErrorFileCopy);

    // Each fault is lifted before the next is set, so that a failing read has one cause.
    device.failingCopies.clear();
    device.failMediaPartition = true;
    EXPECT_FALSE(parser.getVoiceMemos());

    device.failMediaPartition = false;
    // The file copies without trouble this time, and the failure comes from opening it as a
    // database.
    root.write("media/Recordings/Recordings.db", "not a database");
    EXPECT_FALSE(parser.getVoiceMemos());
    // A copy off the device, not out of the backup: copied again by Refresh.
    expectError(iOSDeviceErrorDatabase, "Quenbar cannot read the voice memos copied from the device: the copy is "
                                        "damaged or incomplete. Click Refresh to copy them again. Details : file is "
                                        "not a database");
}

// The steps build on each other: the backup made in the first one is reused by later reads. The
// argument of getCalls asks for a new backup when true; with false one is made only if there is
// none.
TEST_F(PersonalDataTest, BackupAndExtractionFailures)
{
    backupDatabase(kCallsPath, schemas::kCallHistory)
        ->exec("INSERT INTO call (address, date, duration, flags) VALUES ('555-0101', 1367677800, 5, 4)");

    // No backup yet: one is made first.
    device.hasBackup = false;
    EXPECT_TRUE(parser.getCalls(false));
    EXPECT_EQ(device.backups, 1);
    // The count stays at 1 because the second read finds the backup made by the first.
    EXPECT_TRUE(parser.getCalls(false));
    EXPECT_EQ(device.backups, 1);

    device.failBackup = true;
    // A refresh that fails also empties the list, so calls from the earlier read are not shown as
    // current.
    EXPECT_FALSE(parser.getCalls(true));
    EXPECT_EQ(device.getLatestErrorCode(), iOSDeviceErrorBackup);
    EXPECT_TRUE(parser.calls().empty());
    device.failBackup = false;

    // The fixture builds the parser without a password, so the read must report the encryption
    // until one is set.
    device.encryptionPassword = "s3cret";
    EXPECT_FALSE(parser.getCalls(false));
    EXPECT_EQ(device.getLatestErrorCode(), iOSDeviceErrorEncryptedBackup);
    parser.setBackupPassword("s3cret");
    EXPECT_TRUE(parser.getCalls(false));
    EXPECT_EQ(parser.calls().size(), 1u);

    // The call history itself is intact here. Failing to extract the address book still fails the
    // whole read, unlike an address book that extracts and opens but lacks its tables.
    device.failingExtractions.insert("Library/AddressBook/AddressBook.sqlitedb");
    EXPECT_FALSE(parser.getCalls(false));
    EXPECT_EQ(device.getLatestErrorCode(), iOSDeviceErrorExtraction);
}

// Runs a table of broken databases and compares the full error text, which must name the affected
// data and keep SQLite's own message at the end.
TEST_F(PersonalDataTest, UnreadableDatabasesNameTheirRead)
{
    const std::string notSupported = " database is not supported ! Make sure at least iOS 4 is installed on the "
                                     "device. Details : ";
    auto calls = [this] { return parser.getCalls(false); };
    auto oneCall = [this] {
        backupDatabase(kCallsPath, schemas::kCallHistory)
            ->exec("INSERT INTO call (address, date, duration, flags) VALUES ('555-0101', 1367677800, 5, 4)");
    };
    // These helpers return the arranging step instead of running it, since the table is built
    // before its first row runs. The inner lambda copies its values because the helper's
    // parameters are gone by then.
    auto unrelated = [this](const char* path) {
        return [this, path] { backupDatabase(path, "CREATE TABLE unrelated (x);"); };
    };
    auto garbage = [this](const char* path) { return [this, path] { backupFile(path, "garbage"); }; };
    // Every page but the first, which lists the tables, overwritten: the copy
    // opens, and its statements meet the damage.
    auto damagePages = [](const std::string& file) {
        // The file must be longer than 4096 bytes: the sizes are unsigned, and the subtraction
        // below would wrap for a shorter one. A file of 12288 bytes keeps its first 4096 and gets
        // 8192 bytes of 0xFF.
        const auto size = std::filesystem::file_size(file);
        // Opening for both reading and writing keeps the contents; for writing alone the file
        // would be truncated and the first page lost.
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(4096);
        bytes << std::string(size - 4096, '\xFF');
    };
    auto damaged = [this, damagePages](const char* path, const std::string& schema) {
        return [this, damagePages, path, schema] {
            backupDatabase(path, schema);
            damagePages(root.file(std::string("backup/") + path));
        };
    };
    const std::string notADatabase = "file is not a database";
    const std::string malformed = "database disk image is malformed";
    // One case: arrange breaks something, read runs the parser, and text is the whole expected
    // message, empty where the read succeeds.
    struct Row {
        std::function<void()> arrange;
        std::function<bool()> read;
        bool readSucceeds;
        std::string text;
    };
    const Row rows[] = {
        // A damaged copy is said to be one, whichever step meets the damage.
        {garbage(kCallsPath), calls, false, damagedCopy("call history") + notADatabase},
        {damaged(kCallsPath, schemas::kCallHistory), calls, false, damagedCopy("call history") + malformed},
        {[&] {
             // The call history has to be sound, so that the address book is the only damaged copy
             // and the message names the contacts.
             oneCall();
             garbage(kAddressBookPath)();
         },
         calls, false, damagedCopy("contacts") + notADatabase},
        {unrelated(kCallsPath), calls, false,
         "iOSDBParser::getCalls : The calls" + notSupported + "no such table: call"},
        // A name lookup that cannot run leaves the number as the name, and the read no error.
        {[&] {
             oneCall();
             unrelated(kAddressBookPath)();
         },
         calls, true, ""},
        {garbage(kNotesPath), [this] { return parser.getNotes(false); }, false, damagedCopy("notes") + notADatabase},
        {damaged(kNotesPath, schemas::kNotes), [this] { return parser.getNotes(false); }, false,
         damagedCopy("notes") + malformed},
        {unrelated(kNotesPath), [this] { return parser.getNotes(false); }, false,
         "iOSDBParser::getNotes : The notes" + notSupported + "no such table: ZNOTE"},
        {garbage(kVoicemailPath), [this] { return parser.getVoiceMails(false); }, false,
         damagedCopy("voicemails") + notADatabase},
        {damaged(kVoicemailPath, schemas::kVoicemail), [this] { return parser.getVoiceMails(false); }, false,
         damagedCopy("voicemails") + malformed},
        {[&] {
             // No voicemail is inserted, yet the damaged address book still fails the read.
             backupDatabase(kVoicemailPath, schemas::kVoicemail);
             garbage(kAddressBookPath)();
         },
         [this] { return parser.getVoiceMails(false); }, false, damagedCopy("contacts") + notADatabase},
        {unrelated(kVoicemailPath), [this] { return parser.getVoiceMails(false); }, false,
         "iOSDBParser::getVoiceMails : The voicemails" + notSupported + "no such table: voicemail"},
        {[this] { recordings()->exec("DROP TABLE ZRECORDING; CREATE TABLE unrelated (x);"); },
         [this] { return parser.getVoiceMemos(); }, false,
         "iOSDBParser::getVoiceMemos : The voice memo" + notSupported + "no such table: ZRECORDING"},
        {[&] {
             // The row before this one left a database at the same path, and recordings() would
             // not replace it.
             std::filesystem::remove(root.file("media/Recordings/Recordings.db"));
             recordings();
             damagePages(root.file("media/Recordings/Recordings.db"));
         },
         [this] { return parser.getVoiceMemos(); }, false,
         "Quenbar cannot read the voice memos copied from the device: the copy is damaged or incomplete. Click "
         "Refresh to copy them again. Details : " +
             malformed},
        {garbage(kAddressBookImagesPath), [this] { return parser.getContacts(false); }, false,
         damagedCopy("contact pictures") + notADatabase},
        {[&] {
             // The pictures database stays intact, so the error has to name the contacts and not
             // the contact pictures.
             addressBook();
             damagePages(root.file(std::string("backup/") + kAddressBookPath));
         },
         [this] { return parser.getContacts(false); }, false, damagedCopy("contacts") + malformed},
        // Messages whose attachments cannot be looked up are still read, without error.
        {[this] {
             // The read of this row also counts the messages, so a reader that returned success
             // but dropped the message would fail it.
             backupDatabase(kSmsPath, schemas::kSmsGeneration4 + "DROP TABLE attachment;")
                 ->exec(
                     "INSERT INTO handle VALUES (1, 'ivo@example.net', 'us', 'iMessage', NULL);"
                     "INSERT INTO chat_handle_join VALUES (1, 1); INSERT INTO chat_message_join VALUES (1, 1);"
                     "INSERT INTO message (ROWID, guid, text, service, date, is_from_me, attributedBody) VALUES "
                     "(1, 'm1', 'look', 'iMessage', 389000000, 0, " +
                     FixtureDatabase::blob(FixtureDatabase::attributedBody({"8C1B4E52-0D7A-4F3E-9B61-2A5C7D9E0F11"})) +
                     ")");
         },
         [this] { return parser.getMessages(false) && parser.messages().size() == 1; }, true, ""},
    };
    // The rows share one set of folders, and files left by one are still there for the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Renews both address book databases before arrange, because earlier rows damage them and
        // arrange may do so again.
        addressBook();
        // Clears the previous row's error; otherwise a read that succeeds would be judged by a
        // failure that is not its own.
        device.setLatestErrorCode(0);
        device.setLatestErrorMessage("");
        row.arrange();
        EXPECT_EQ(row.read(), row.readSucceeds);
        expectError(row.readSucceeds ? iOSDeviceErrorNone : iOSDeviceErrorDatabase, row.text);
    }
}

// A list taken from the parser keeps its records when the parser reads again or fails: a reload
// makes new records and does not write into the old ones.
TEST_F(PersonalDataTest, RecordsOutliveAReload)
{
    // The handle is kept so that the database can be changed between two reads.
    auto db = backupDatabase(kNotesPath, schemas::kNotes);
    db->exec("INSERT INTO ZNOTEBODY (Z_PK, ZCONTENT) VALUES (1, 'first');"
             "INSERT INTO ZNOTE (Z_PK, ZDELETEDFLAG, ZBODY, ZTITLE) VALUES (1, 0, 1, 'One');");
    ASSERT_TRUE(parser.getNotes(false));
    const auto held = parser.notes();
    db->exec("UPDATE ZNOTEBODY SET ZCONTENT = 'second'");
    // Without asking for a new backup, the second read still sees the update, so the contents are
    // taken from the backup again on each of these reads.
    ASSERT_TRUE(parser.getNotes(false));
    EXPECT_EQ(held.at(0)->content, "first");
    EXPECT_EQ(parser.notes().at(0)->content, "second");
    // A failed read leaves the kind empty, and other kinds alone.
    backupFile(kNotesPath, "garbage");
    EXPECT_FALSE(parser.getNotes(false));
    EXPECT_TRUE(parser.notes().empty());
    EXPECT_EQ(held.at(0)->title, "One");
}

// Uses a plain test because the fixture constructs its own parser directly, while this one is
// about getInstance.
TEST(ReaderInstance, OneReaderPerProcess)
{
    testsupport::TempDir dir;
    testsupport::FakeDeviceDataAccess device(dir.path(), dir.path());
    iOSDBParser* reader = iOSDBParser::getInstance(&device, "/first", std::nullopt);
    // A second request returns the existing reader and leaves its work folder at "/first"; only
    // setWorkFolder moves it, and the media folder follows.
    EXPECT_EQ(iOSDBParser::getInstance(&device, "/second", std::string("pw")), reader);
    EXPECT_EQ(reader->workFolder(), "/first");
    reader->setWorkFolder("/second");
    EXPECT_EQ(reader->mediaFolder(), "/second/media");
    // The instance outlives this scope but was given a pointer to the local device, so it has to
    // go before the device does.
    iOSDBParser::destroyInstance();
}
