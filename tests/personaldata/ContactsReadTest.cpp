#include "ReaderFixture.h"

#include <algorithm>

using testsupport::FixtureDatabase;
using testsupport::TempDir;

namespace {

// Labels and entry keys as the device stores them.
const char* const kLabels = "INSERT INTO ABMultiValueLabel (ROWID, value) VALUES (1, '_$!<Mobile>!$_'), "
                            "(2, '_$!<Home>!$_'), (3, 'iPhone'), (4, '_$!<Anniversary>!$_');"
                            "INSERT INTO ABMultiValueEntryKey (ROWID, value) VALUES (1, 'Street'), (2, 'City'), "
                            "(3, 'ZIP'), (4, 'Country'), (5, 'CountryCode'), (6, 'State'), (7, 'service'), "
                            "(8, 'username'), (9, 'SubLocality');";

} // namespace

TEST_F(ReaderTest, ContactsWithLinesLabelsAndAddresses)
{
    auto book = addressBook();
    book->exec(kLabels);
    book->exec("INSERT INTO ABPerson (ROWID, First, Last, Middle, Kind, Birthday, CreationDate, ModificationDate, "
               "Note, JobTitle) VALUES (1, 'Mara', 'Okafor', 'J.', 0, '-650073600', 380000000, 380500000, "
               "'Loves tea', 'Geologist');"
               "INSERT INTO ABMultiValue VALUES (10, 1, 3, 1, 3, '(415) 555-0142');"
               "INSERT INTO ABMultiValue VALUES (11, 1, 3, 0, 1, '+1 503 555 0178');"
               "INSERT INTO ABMultiValue VALUES (12, 1, 4, 0, 2, 'mara@example.com');"
               "INSERT INTO ABMultiValue VALUES (13, 1, 5, 0, 2, NULL);"
               "INSERT INTO ABMultiValueEntry VALUES (13, 1, '12 Alder Lane'), (13, 2, 'Portland'), (13, 3, '97201'), "
               "(13, 4, 'United States'), (13, 5, 'us'), (13, 6, 'OR'), (13, 9, 'Pearl District'), (13, 8, NULL);"
               "INSERT INTO ABMultiValue VALUES (14, 1, 13, 0, 2, NULL);"
               "INSERT INTO ABMultiValueEntry VALUES (14, 7, 'Jabber'), (14, 8, 'mara.okafor');"
               "INSERT INTO ABMultiValue VALUES (15, 1, 12, 0, 4, '200000000');"
               "INSERT INTO ABMultiValue VALUES (16, 1, 22, 0, NULL, 'http://example.com');"
               "INSERT INTO ABMultiValue VALUES (17, 1, 46, 0, NULL, 'unknown kind');");
    ASSERT_TRUE(parser.getContacts(false));
    EXPECT_EQ(parser.contactSchema(), 2);

    const auto contacts = parser.contacts();
    ASSERT_EQ(contacts.size(), 1u);
    const iOSContact& mara = *contacts[0];
    EXPECT_EQ(mara.composedName, "Mara J. Okafor");
    EXPECT_EQ(mara.note, "Loves tea");
    EXPECT_EQ(mara.jobTitle, "Geologist");
    EXPECT_EQ(mara.birthday, -650073600 + 978307200);
    EXPECT_EQ(mara.creationDate, 380000000 + 978307200);
    EXPECT_EQ(mara.modificationDate, 380500000 + 978307200);
    EXPECT_TRUE(mara.photoFile.empty());

    // Ordered by kind of line, then by position within the kind.
    ASSERT_EQ(mara.propertyCount(), 8);
    const auto& p = mara.properties;
    EXPECT_EQ(p[0].kind, iOSContactProperty::Phone);
    EXPECT_EQ(p[0].label, "Mobile");
    EXPECT_EQ(p[0].value, "+1 503 555 0178");
    EXPECT_EQ(p[1].label, "iPhone");
    EXPECT_EQ(p[2].kind, iOSContactProperty::Email);
    EXPECT_EQ(p[2].label, "Home");
    EXPECT_EQ(p[3].kind, iOSContactProperty::Address);
    EXPECT_EQ(p[3].street, "12 Alder Lane");
    EXPECT_EQ(p[3].city, "Portland");
    EXPECT_EQ(p[3].zip, "97201");
    EXPECT_EQ(p[3].state, "OR");
    EXPECT_EQ(p[3].country, "United States");
    EXPECT_EQ(p[3].countryCode, "us");
    EXPECT_EQ(p[4].kind, iOSContactProperty::Date);
    EXPECT_EQ(p[4].label, "Anniversary");
    EXPECT_EQ(p[4].dateValue, 200000000 + 978307200);
    EXPECT_TRUE(p[4].value.empty());
    EXPECT_EQ(p[5].kind, iOSContactProperty::InstantMessaging);
    EXPECT_EQ(p[5].service, "Jabber");
    EXPECT_EQ(p[5].username, "mara.okafor");
    EXPECT_EQ(p[6].kind, iOSContactProperty::URL);
    EXPECT_TRUE(p[6].label.empty());
    EXPECT_EQ(p[7].kind, iOSContactProperty::Other);
}

TEST_F(ReaderTest, ContactNamesAndLinkedCards)
{
    auto book = addressBook(true);
    book->exec("INSERT INTO ABPerson (ROWID, First, Last, Organization, Kind) VALUES "
               "(1, NULL, NULL, 'Northgate Dental', 1), (2, 'Ivo', NULL, 'Northgate Dental', 1), "
               "(3, NULL, NULL, NULL, 0), (4, NULL, NULL, 'Bayview Books', 0);"
               "INSERT INTO ABPerson (ROWID, First, IsPreferredName) VALUES (5, 'Linked copy', 0);");
    ASSERT_TRUE(parser.getContacts(false));
    std::vector<std::string> names;
    for (const auto& contact : parser.contacts())
        names.push_back(contact->composedName);
    EXPECT_EQ(names, (std::vector<std::string>{"Northgate Dental", "Ivo", "No Name", "No Name"}));
}

TEST_F(ReaderTest, AddressBookWithoutLinkedCardsReadsEveryPerson)
{
    // Found by looking at the table, not at the text of a failed statement.
    auto book = addressBook(false);
    book->exec("INSERT INTO ABPerson (ROWID, First) VALUES (1, 'Ana'), (2, 'Ben');");
    ASSERT_TRUE(parser.getContacts(false));
    EXPECT_EQ(parser.contactSchema(), 1);
    EXPECT_EQ(parser.contacts().size(), 2u);
}

TEST_F(ReaderTest, PhotosAreWrittenWholeAndOncePerPerson)
{
    auto book = addressBook();
    book->exec("INSERT INTO ABPerson (ROWID, First) VALUES (7, 'Ana'), (8, 'Ben'), (9, 'Cy');");
    const std::string photo = "\xFF\xD8\xFF\xE0" + std::string(3 * 1024 * 1024, '\0') + "end";
    FixtureDatabase images(root.file(std::string("backup/") + kAddressBookImagesPath));
    // Two picture rows for Ben: he is still one contact.
    images.exec("INSERT INTO ABFullSizeImage (record_id, data) VALUES (7, " + FixtureDatabase::blob(photo) +
                "), (8, X'FFD801'), (8, X'FFD802');");
    ASSERT_TRUE(parser.getContacts(false));
    const auto contacts = parser.contacts();
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[0]->photoFile, workFile("contact_7.jpg"));
    EXPECT_TRUE(TempDir::read(contacts[0]->photoFile) == photo) << "the photo is written whole";
    EXPECT_EQ(contacts[1]->composedName, "Ben");
    EXPECT_EQ(TempDir::read(contacts[1]->photoFile).size(), 3u);
    EXPECT_EQ(contacts[2]->composedName, "Cy");
    EXPECT_TRUE(contacts[2]->photoFile.empty());
}

TEST_F(ReaderTest, EmptyAddressBook)
{
    addressBook();
    EXPECT_TRUE(parser.getContacts(false));
    EXPECT_TRUE(parser.contacts().empty());
}

TEST_F(ReaderTest, ContactsWithoutThePicturesDatabase)
{
    backupDatabase(kAddressBookPath, testsupport::schemas::addressBook(true))
        ->exec("INSERT INTO ABPerson (ROWID, First) VALUES (7, 'Ana');");
    EXPECT_TRUE(parser.getContacts(false)) << device.getLatestErrorMessage();
    ASSERT_EQ(parser.contacts().size(), 1u);
    EXPECT_EQ(parser.contacts()[0]->composedName, "Ana");
    EXPECT_TRUE(parser.contacts()[0]->photoFile.empty());
    expectError(iOSDeviceErrorNone, ""); // the missing file is no error of the read
}

TEST_F(ReaderTest, ContactReadFailures)
{
    // An address book that is no database.
    backupFile(kAddressBookPath, "this is not a database");
    EXPECT_FALSE(parser.getContacts(false));
    expectError(iOSDeviceErrorDatabase, damagedCopy("contacts") + "file is not a database");

    // A database of another layout.
    backupDatabase(kAddressBookPath, "CREATE TABLE unrelated (x);");
    backupDatabase(kAddressBookImagesPath, "CREATE TABLE unrelated (x);");
    EXPECT_FALSE(parser.getContacts(false));
    expectError(iOSDeviceErrorDatabase, "iOSDBParser::getContacts : The contacts database is not supported ! Make "
                                        "sure at least iOS 4 is installed on the device. Details : no such table: "
                                        "ABPerson");
    EXPECT_TRUE(parser.contacts().empty());
}

TEST_F(ReaderTest, UnreadableLinesLeaveTheContacts)
{
    auto book = addressBook();
    book->exec("DROP TABLE ABMultiValueLabel; INSERT INTO ABPerson (ROWID, First) VALUES (1, 'Ana');"
               "INSERT INTO ABMultiValue VALUES (10, 1, 3, 0, NULL, '555-0101');");
    EXPECT_TRUE(parser.getContacts(false));
    ASSERT_EQ(parser.contacts().size(), 1u);
    EXPECT_EQ(parser.contacts()[0]->propertyCount(), 0);
    expectError(iOSDeviceErrorNone, ""); // a read that succeeds leaves no error behind
}

TEST_F(ReaderTest, LinesStoredInAnyOrderAreListedByKindThenPosition)
{
    auto book = addressBook();
    book->exec("INSERT INTO ABPerson (ROWID, First) VALUES (1, 'Ana'), (2, 'Ben'), (3, 'Cy');"
               "INSERT INTO ABMultiValue VALUES (10, 2, 4, 0, NULL, 'ben@example.com'), "
               "(11, 1, 4, 0, NULL, 'ana@example.com'), (12, 2, 3, 1, NULL, 'ben phone 1'), "
               "(13, 3, 3, 0, NULL, 'cy phone'), (14, 1, 3, 0, NULL, 'ana phone'), "
               "(15, 2, 3, 0, NULL, 'ben phone 0'), (16, 3, 4, 0, NULL, 'cy@example.com'), "
               "(17, 2, 3, 0, NULL, 'ben phone 0 again'), (18, 2, NULL, 0, NULL, 'ben without kind');");
    ASSERT_TRUE(parser.getContacts(false));
    std::vector<std::vector<std::string>> values;
    for (const auto& contact : parser.contacts()) {
        values.emplace_back();
        for (const iOSContactProperty& property : contact->properties)
            values.back().push_back(property.value);
    }
    EXPECT_EQ(values, (std::vector<std::vector<std::string>>{
                          {"ana phone", "ana@example.com"},
                          {"ben without kind", "ben phone 0", "ben phone 0 again", "ben phone 1", "ben@example.com"},
                          {"cy phone", "cy@example.com"},
                      }));
}

TEST_F(ReaderTest, PartsStoredInAnyOrderReachTheirLines)
{
    auto book = addressBook();
    book->exec(kLabels);
    book->exec("INSERT INTO ABPerson (ROWID, First) VALUES (1, 'Ana'), (2, 'Ben');"
               "INSERT INTO ABMultiValue VALUES (10, 1, 5, 0, NULL, NULL), (11, 2, 13, 0, NULL, NULL), "
               "(12, 2, 5, 0, NULL, NULL), (13, 1, 3, 0, NULL, '555-0101');"
               "INSERT INTO ABMultiValueEntry VALUES (12, 2, 'Ben City'), (11, 8, 'ben.b'), (10, 1, 'Ana Street'), "
               "(12, 1, 'Ben Street'), (13, 1, 'not an address'), (10, 2, 'Ana City'), (11, 7, 'Jabber'), "
               "(99, 1, 'no such line');");
    ASSERT_TRUE(parser.getContacts(false));
    const auto contacts = parser.contacts();
    ASSERT_EQ(contacts.size(), 2u);
    const auto& ana = contacts[0]->properties;
    ASSERT_EQ(ana.size(), 2u);
    EXPECT_EQ(ana[0].street, "");
    EXPECT_EQ(ana[1].street, "Ana Street");
    EXPECT_EQ(ana[1].city, "Ana City");
    const auto& ben = contacts[1]->properties;
    ASSERT_EQ(ben.size(), 2u);
    EXPECT_EQ(ben[0].street, "Ben Street");
    EXPECT_EQ(ben[0].city, "Ben City");
    EXPECT_EQ(ben[1].service, "Jabber");
    EXPECT_EQ(ben[1].username, "ben.b");
}
