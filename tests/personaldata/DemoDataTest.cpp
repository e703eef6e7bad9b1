#include "ReaderFixture.h"

#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The demo device's sources, with every "<name>.sql" turned into the database
// <name>, as the demo device is built.
class DemoDataTest : public ReaderTest {
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        const fs::path demo = QUENBAR_DEMO_DIR;
        const std::pair<const char*, std::string> parts[] = {{"BackupSource", root.file("backup")},
                                                             {"Media", root.file("media")}};
        for (const auto& [source, destination] : parts)
            for (const auto& entry : fs::recursive_directory_iterator(demo / source)) {
                if (!entry.is_regular_file())
                    continue;
                fs::path target = destination / fs::relative(entry.path(), demo / source);
                fs::create_directories(target.parent_path());
                if (target.extension() == ".sql") {
                    std::ifstream in(entry.path());
                    std::stringstream sql;
                    sql << in.rdbuf();
                    testsupport::FixtureDatabase(target.replace_extension().string()).exec(sql.str());
                } else {
                    fs::copy_file(entry.path(), target);
                }
            }
    }
};

} // namespace

TEST_F(DemoDataTest, EveryKindReads)
{
    ASSERT_TRUE(parser.getContacts(false)) << device.getLatestErrorMessage();
    EXPECT_EQ(parser.contactSchema(), 2);
    const auto contacts = parser.contacts();
    EXPECT_EQ(contacts.size(), 12u);
    int withPhoto = 0;
    for (const auto& contact : contacts) {
        withPhoto += !contact->photoFile.empty();
        EXPECT_NE(contact->writeVCard().find("\nEND:VCARD\n"), std::string::npos);
    }
    EXPECT_EQ(withPhoto, 3);

    ASSERT_TRUE(parser.getMessages(false)) << device.getLatestErrorMessage();
    EXPECT_EQ(parser.messageSchema(), 4);
    const auto messages = parser.messages();
    std::set<std::string> correspondents;
    int pictures = 0;
    for (const auto& message : messages) {
        correspondents.insert(message->contactName);
        for (const auto& piece : message->pieces) {
            ++pictures;
            EXPECT_TRUE(fs::is_regular_file(workFile(piece.previewFile))) << piece.previewFile;
            EXPECT_TRUE(fs::is_regular_file(workFile(piece.imageFile))) << piece.imageFile;
        }
    }
    EXPECT_TRUE(correspondents.count("Mara Okafor"));
    EXPECT_TRUE(correspondents.count("Northgate Dental Care"));
    EXPECT_TRUE(correspondents.count("+14155550199"));
    EXPECT_EQ(pictures, 2 + 3); // two pictures, and one sent to a group of three

    ASSERT_TRUE(parser.getCalls(false)) << device.getLatestErrorMessage();
    EXPECT_EQ(parser.calls().size(), 20u);
    ASSERT_TRUE(parser.getNotes(false)) << device.getLatestErrorMessage();
    EXPECT_EQ(parser.notes().size(), 5u);
    ASSERT_TRUE(parser.getVoiceMails(false)) << device.getLatestErrorMessage();
    const auto voiceMails = parser.voiceMails();
    ASSERT_EQ(voiceMails.size(), 4u);
    const auto audio = parser.getVoiceMailFile(*voiceMails[0]);
    ASSERT_TRUE(audio);
    EXPECT_EQ(testsupport::TempDir::read(*audio).substr(0, 6), "#!AMR\n");
    ASSERT_TRUE(parser.getVoiceMemos()) << device.getLatestErrorMessage();
    EXPECT_EQ(parser.voiceMemos().size(), 4u);
}
