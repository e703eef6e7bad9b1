/*
 * Checks what contacts, notes and voice memos turn into when they are collected, searched, sorted,
 * named and written, with no widget involved. Tests build objects with OneListFixture, hand them
 * to a data source or straight to its static functions, and compare names and texts exactly.
 * Searching and sorting act on the source's selection, and later steps in a test build on the
 * state left by earlier ones. Rows are always numbers in the list as displayed at that moment. The
 * last test covers the folders made for exports.
 */
#include "OneListFixture.h"

#include "platform/ExportFileNames.h"
#include "viewers/ContactPanelContent.h"
#include "viewers/HTMLText.h"
#include "viewers/QBAddressBookTableViewDataSource.h"
#include "viewers/QBNotesTableViewDataSource.h"
#include "viewers/QBVoiceMemoTableViewDataSource.h"

#include "support/HangBound.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Collected = QBAddressBookTableViewDataSource::Collected;

// Lists one text per record in the order given. The second parameter is a plain function pointer,
// so callers pass static members; its type follows from the records and is not deduced separately.
template <class Records>
QStringList names(const Records& records, QString (*name)(const typename Records::value_type::element_type&))
{
    QStringList result;
    for (const auto& record : records)
        result << name(*record);
    return result;
}

class ContactsLogic : public ::testing::Test, protected OneListFixture {
protected:
    static QString nameOf(const QBAddressBookContact& contact) { return contact.displayName(); }
    QStringList displayed() const { return names(source.selection().displayed(), &ContactsLogic::nameOf); }

    QBAddressBookTableViewDataSource source;
};

TEST_F(ContactsLogic, FileNameFollowsWhatWasCollected)
{
    std::vector<std::shared_ptr<const QBAddressBookContact>> ten;
    for (const char* name : {"Ann", "Bob", "Cy", "Di", "Ed", "Flo", "Gus", "Hal", "Ivy", "Jo"})
        ten.push_back(contact(name));
    const auto unnamed = contact("");
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<const QBAddressBookContact>> contacts;
        std::size_t allCount;
        // The total decides between the last names: ten of ten are "All Contacts", but one of one
        // keeps the contact's own name. An unnamed first contact is called Unknown Contact,
        // whoever follows.
        QString name;
    } cases[] = {
        {"one", {ten[0]}, 10, "Ann.vcf"},
        {"one unnamed", {unnamed}, 10, "Unknown Contact.vcf"},
        {"three of ten", {ten[0], ten[1], ten[2]}, 10, "Ann and others.vcf"},
        {"three, the first unnamed", {unnamed, ten[1], ten[2]}, 10, "Unknown Contact and others.vcf"},
        {"all", ten, 10, "All Contacts.vcf"},
        {"the only one", {ten[0]}, 1, "Ann.vcf"},
        {"none", {}, 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QBAddressBookTableViewDataSource::getSaveContactName({c.contacts, c.allCount}), c.name) << c.what;
    // An empty collection has an empty name, and no file is planned for it.
    EXPECT_TRUE(QBAddressBookTableViewDataSource::exportFiles({{}, 10}, ExportFile::WhenExisting::Ask).empty());
}

TEST_F(ContactsLogic, CardsFollowOneAnotherAndNoCardIsAnError)
{
    // The number is the size of the whole list, kept beside the collected contacts.
    const Collected both{{contact("Ann"), contact("Bob")}, 2};
    const std::optional<QByteArray> text = QBAddressBookTableViewDataSource::vCardText(both);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->count("BEGIN:VCARD"), 2);
    EXPECT_LT(text->indexOf("Ann"), text->indexOf("Bob"));
    EXPECT_TRUE(text->startsWith("BEGIN:VCARD"));

    // A contact without its record gives no card; with nothing else there is nothing to write.
    auto bare = std::make_shared<QBAddressBookContact>();
    // A display name alone is not enough, since the card is made from the record, which this
    // contact lacks.
    bare->setDisplayName("Nobody");
    EXPECT_FALSE(QBAddressBookTableViewDataSource::vCardText({{bare}, 1}));
    EXPECT_FALSE(QBAddressBookTableViewDataSource::vCardText({}));
}

TEST_F(ContactsLogic, SearchKeepsTheSortAndCollectsTheRowsShown)
{
    source.setRecords({contact("Ann"), contact("Bob"), contact("Chloé"), contact("Anouk")});
    source.sortByName(Qt::DescendingOrder);
    EXPECT_EQ(displayed(), QStringList({"Chloé", "Bob", "Anouk", "Ann"}));
    // One letter does not filter: Ann has no o and is still displayed.
    source.selection().search("O");
    EXPECT_EQ(displayed().size(), 4);
    source.selection().search("oe");
    // The search ignores accents, so "oe" finds the end of Chloé.
    EXPECT_EQ(displayed(), QStringList({"Chloé"}));
    source.selection().search("an");
    EXPECT_EQ(displayed(), QStringList({"Anouk", "Ann"}));

    // Row 7 does not exist and is dropped. The others are taken in displayed order, which puts
    // Anouk first even though her row was given last.
    const Collected collected = source.addToDraggedObjectsFromTableView({1, 7, 0});
    EXPECT_EQ(collected.contacts.size(), 2u);
    // Still four: the search narrows the rows, not the total.
    EXPECT_EQ(collected.allCount, 4u);
    EXPECT_EQ(QBAddressBookTableViewDataSource::getSaveContactName(collected), "Anouk and others.vcf");
    EXPECT_EQ(source.selection().displayedRows({collected.contacts[1]}), QList<int>({1}));
}

TEST_F(ContactsLogic, PanelShowsTheContactsLinesWithoutNullTexts)
{
    auto acme = std::make_shared<iOSContact>();
    acme->kind = iOSContact::kOrganizationKind;
    acme->firstName = "Ann";
    acme->composedName = "Acme";
    // The address has an empty value, so its text has to be put together from the parts that are
    // filled in.
    iOSContactProperty cityOnly = line(iOSContactProperty::Address, "work", "");
    cityOnly.city = "Lyon";
    iOSContactProperty streetAndCountry = line(iOSContactProperty::Address, "home", "");
    streetAndCountry.street = "1 Main St";
    streetAndCountry.country = "France";
    iOSContactProperty chat = line(iOSContactProperty::InstantMessaging, "", "");
    chat.username = "ann42";
    chat.service = "Jabber";
    iOSContactProperty birthday = line(iOSContactProperty::Date, "birthday", "");
    birthday.dateValue = 1368000000;
    // Has no dateValue and must read "No Date", next to the birthday, which has one.
    iOSContactProperty undated = line(iOSContactProperty::Date, "anniversary", "");
    acme->properties = {
        line(iOSContactProperty::Phone, "mobile", "555-1234"),  cityOnly, streetAndCountry, chat, birthday, undated,
        line(iOSContactProperty::Email, "", "ann@acme.example")};
    acme->note = "Met at the fair";

    const ContactPanelContent panel = ContactPanelContent::forContact(*object(acme));
    EXPECT_EQ(panel.name, "Acme");
    EXPECT_EQ(panel.personName, "Ann");
    EXPECT_TRUE(panel.photo.isNull());
    QStringList lines;
    for (const auto& shown : panel.lines)
        lines << shown.label + "=" + shown.value;
    // Lines keep the order of the properties. Empty labels, stored as "(null)" by the fixture,
    // come out empty, and the chat shows its service in brackets.
    EXPECT_EQ(lines, QStringList({"mobile=555-1234", "work= Lyon", "home=1 Main St\nFrance", "=ann42 (Jabber)",
                                  "birthday=05/08/13", "anniversary=No Date", "=ann@acme.example"}));
    EXPECT_EQ(panel.noteLabel, "Note :");
    EXPECT_EQ(panel.note, "Met at the fair");

    struct Case {
        std::int32_t kind;
        std::string first, last, display;
        // A person's name is expected only for an organization, and only when it differs from the
        // name displayed: Ann Lee at Acme gets one, an organization displayed as Ann Lee does not.
        QString personName;
    } cases[] = {
        {iOSContact::kOrganizationKind, "", "Lee", "Acme", "Lee"},
        {iOSContact::kOrganizationKind, "Ann", "Lee", "Acme", "Ann Lee"},
        {iOSContact::kOrganizationKind, "Ann", "Lee", "Ann Lee", ""},
        {0, "Ann", "Lee", "Acme", ""},
    };
    for (const Case& c : cases) {
        auto record = std::make_shared<iOSContact>();
        record->kind = c.kind;
        record->firstName = c.first;
        record->lastName = c.last;
        record->composedName = c.display;
        const ContactPanelContent content = ContactPanelContent::forContact(*object(record));
        EXPECT_EQ(content.personName, c.personName) << c.first << "/" << c.last << "/" << c.display;
        EXPECT_TRUE(content.note.isEmpty());
    }
}

class NotesLogic : public ::testing::Test, protected OneListFixture {
protected:
    static QString titleOf(const QBNotes& note) { return note.noteName(); }
    QStringList displayed() const { return names(source.selection().displayed(), &NotesLogic::titleOf); }

    QBNotesTableViewDataSource source;
};

TEST_F(NotesLogic, FileNamesComeFromTheTitleCutOnACharacterBoundary)
{
    // A cut between its two units would leave half a character in the file name.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // one character, two UTF-16 units
    struct Case {
        QString title;
        QString name;
    } cases[] = {
        {"Groceries", "Note \"Groceries\".txt"},
        {"12345678901234567890", "Note \"12345678901234567890\".txt"},
        {"123456789012345678901", "Note \"12345678901234567890...\".txt"},
        {"Say \"hi\": 1/2", "Note \"Say  hi   1 2\".txt"},
        {QString(19, 'x') + clef + "yz", "Note \"" + QString(19, 'x') + "...\".txt"},
        {"", "Note \"\".txt"},
    };
    // Up to 20 units are kept, and a longer title ends in three dots. After 19 x's the clef would
    // take units 20 and 21, so it is dropped whole. Quotes, colons and slashes each become a
    // space, which is why three spaces stand between hi and 1.
    for (const Case& c : cases) {
        auto note = std::make_shared<QBNotes>();
        note->setNoteName(c.title);
        EXPECT_EQ(QBNotesTableViewDataSource::getSaveNoteName(*note), c.name) << c.title.toStdString();
    }
}

TEST_F(NotesLogic, TextIsThePlainDatedContentAndAnEmptyNoteHasNone)
{
    const auto shopping = note("Shopping", "<div>Milk &amp; eggs</div><div>Bread<br>Butter</div>", 1368000000);
    const std::optional<QByteArray> text = QBNotesTableViewDataSource::noteText(*shopping);
    ASSERT_TRUE(text);
    // Each block and each line break in the note starts a new line, and the entity is decoded.
    EXPECT_EQ(QString::fromUtf8(*text), "Date: 05/08/13 08:00:00\n\n\nMilk & eggs\nBread\nButter");
    // No value at all, rather than a text holding only the date.
    EXPECT_FALSE(QBNotesTableViewDataSource::noteText(*note("Empty", "")));
    EXPECT_EQ(QBNotesTableViewDataSource::modificationText(*note("Undated", "x", 0)), "No Date");
    // Removes tags without adding line breaks; the last bracket opens no tag and is kept.
    EXPECT_EQ(HTMLText::strippingTags("<p>a <b>b</b></p> c<"), "a b c<");

    testsupport::TempDir pages;
    // The placeholder is an HTML comment in the page, found in the folder passed to notePage().
    pages.write("note-view.html", "<body><!-- replace_note_content --></body>");
    // The note goes in as HTML, so its entity stays encoded here, unlike in the text.
    EXPECT_EQ(QBNotesTableViewDataSource::notePage(*shopping, QString::fromStdString(pages.path())),
              "<body><div>Milk &amp; eggs</div><div>Bread<br>Butter</div></body>");
    EXPECT_FALSE(QBNotesTableViewDataSource::notePage(*note("Empty", ""), QString::fromStdString(pages.path())));
}

TEST_F(NotesLogic, ListItemsKeepTheirBulletOrNumberInTheText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<div>Hike</div><div><ul><li>Water</li><li>Jacket</li></ul></div>", "Hike\n• Water\n• Jacket"},
        {"<ol><li>First</li><li>Second</li></ol>", "1. First\n2. Second"},
        {"<ul><li>Fruit<ul><li>Apples</li></ul></li><li>Bread</li></ul>", "• Fruit\n    • Apples\n• Bread"},
        {"<div>No list &bull; here</div>", "No list • here"},
    };
    // Numbers count up within their list, and a nested item is indented by four spaces under its
    // parent.
    for (const auto& [html, text] : cases)
        EXPECT_EQ(HTMLText::toPlainText(QString::fromUtf8(html)), QString::fromUtf8(text)) << html;
}

TEST_F(NotesLogic, TextAfterAnyTagIsKept)
{
    // The text engine reads "<link>" and a "<head>" in the body as elements
    // around all that follows; a tag left out ends where the engine ends it.
    const std::pair<const char*, const char*> cases[] = {
        {"<div>Before <link rel=\"stylesheet\" href=\"x.css\"> after</div><div>Next</div>", "Before after\nNext"},
        {"Before<LINK HREF='a>b'> after", "Before after"},
        {"Before< link\thref=x > after", "Before after"},
        {"Before<li&#110;k href=x> after", "Before after"},
        {"Before<link href=\"x\"/> after</link> end", "Before after end"},
        {"Before<link href='it\\'s>x'> after", "Before after"},
        {"Before<head><title>T</title>kept</head> after", "Beforekept after"},
        {"Before<a title=\"<link>\">after</a><!-- <link> -->end", "Beforeafterend"},
        {"Before<style>p{}<link></style> after", "Before after"},
        {"Before<linked> after</linked>", "Before after"},
    };
    // The cases turn on where the tag ends: a closing bracket inside quotes does not end it, nor
    // does a quote after a backslash close the value. The same tag inside an attribute, a comment
    // or a style is no element and takes no text with it. An unknown tag that merely starts with
    // the same letters keeps its content.
    for (const auto& [html, text] : cases)
        EXPECT_EQ(HTMLText::toPlainText(QString::fromUtf8(html)), QString::fromUtf8(text)) << html;
}

TEST_F(NotesLogic, TextReadsNothingTheNoteNames)
{
    testsupport::TempDir dir;
    const std::string fifo = dir.file("sheet.css");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // If this sheet were applied, the div would vanish from the text, so the div's presence below
    // shows that it was not.
    const std::string sheet = dir.write("real.css", "div { display: none }");
    // The note points at both files, the FIFO by an import and the sheet by a link.
    const auto noted = note("Styled", "<style>@import url(\"" + fifo + "\");</style><link type=\"text/css\" href=\"" +
                                          sheet + "\"><div>Shown whole</div>");
    // A FIFO without a writer would block a reader that opens it; should that
    // come back, the alarm ends the test instead of the whole run.
    ::alarm(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(testsupport::kHangBound).count()));
    const std::optional<QByteArray> text = QBNotesTableViewDataSource::noteText(*noted);
    ::alarm(0);
    // Checked after the alarm is switched off, because a failing ASSERT leaves the test at once
    // and would otherwise leave the alarm running into later tests.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Date: 05/08/13 08:00:00\n\n\nShown whole");
}

TEST_F(NotesLogic, SearchLooksAtTitleAndContent)
{
    // The dates 3, 2 and 1 give each note its own place when sorted by modification.
    source.setRecords({note("Trip", "<div>Pack the tent</div>", 3), note("Recipes", "<div>Crème brûlée</div>", 2),
                       note("Tent repair", "<div>Patch</div>", 1)});
    // One letter again filters nothing: Recipes has no t in its title or its words.
    source.selection().search("t");
    EXPECT_EQ(displayed().size(), 3);
    source.selection().search("TENT");
    // Trip matches by its content and Tent repair by its title, both regardless of case.
    EXPECT_EQ(displayed(), QStringList({"Trip", "Tent repair"}));
    source.selection().search("brulee");
    EXPECT_EQ(displayed(), QStringList({"Recipes"}));
    // Brings all three notes back, so the sorts below work on the full list.
    source.selection().search("");
    source.sortBy(QBNotesTableViewDataSource::Column::Title, Qt::AscendingOrder);
    EXPECT_EQ(displayed(), QStringList({"Recipes", "Tent repair", "Trip"}));
    source.sortBy(QBNotesTableViewDataSource::Column::Modification, Qt::DescendingOrder);
    EXPECT_EQ(displayed(), QStringList({"Trip", "Recipes", "Tent repair"}));
}

TEST(VoiceMemosLogic, NamesSearchAndSort)
{
    // Used for its constructor as much as its helpers: the names below contain times, which need
    // the UTC zone.
    OneListFixture fixture;
    using Source = QBVoiceMemoTableViewDataSource;
    // The date in the name uses colons and no slashes, as a slash would split the path.
    EXPECT_EQ(Source::getSaveMemoName(*fixture.memo("Lecture", 1367920864)),
              "Voice Memo - Lecture - 05:07:13 10:01:04.m4a");
    // Without a label its separator goes too, so no double dash is left.
    EXPECT_EQ(Source::getSaveMemoName(*fixture.memo("", 1367920864)), "Voice Memo - 05:07:13 10:01:04.m4a");
    // The loader dates an undated memo at the epoch's start.
    EXPECT_EQ(Source::getSaveMemoName(*fixture.memo("Idea", 0)), "Voice Memo - Idea - No Date.m4a");

    Source source;
    const auto lecture = fixture.memo("Lecture", 3, 60);
    const auto unlabelled = fixture.memo("", 2, 5);
    const auto lesson = fixture.memo("Leçon", 1, 30);
    source.setRecords({lecture, unlabelled, lesson});
    source.selection().search("le");
    EXPECT_EQ(source.selection().displayed(), Source::Memos({lecture, lesson}));
    // The search treats ç as c, so "con" finds Leçon.
    source.selection().search("con");
    EXPECT_EQ(source.selection().displayed(), Source::Memos({lesson}));
    // One letter lifts the filter, and the unlabelled memo is back for the sorts.
    source.selection().search("l");
    source.sortBy(Source::Column::Duration, Qt::AscendingOrder);
    // By number of seconds: 5, 30, 60.
    EXPECT_EQ(source.selection().displayed(), Source::Memos({unlabelled, lesson, lecture}));
    source.sortBy(Source::Column::Label, Qt::DescendingOrder);
    // Sorting does tell ç from c and puts it later, so descending order starts with Leçon. The
    // empty label comes last.
    EXPECT_EQ(source.selection().displayed(), Source::Memos({lesson, lecture, unlabelled}));
    // A row given twice is collected once, and row 0 comes first as displayed.
    EXPECT_EQ(source.addToDraggedObjectsFromTableView({2, 0, 2}), Source::Memos({lesson, unlabelled}));
}

TEST(ExportFileNames, EachNewFolderIsOneOfItsOwn)
{
    testsupport::TempDir temp;
    const QString parent = QString::fromStdString(temp.file("private"));
    const QString first = ExportFileNames::newFolder(parent, "Drag");
    // A folder left from an earlier run is never handed out again.
    const QString next = QStringLiteral("%1/Drag-%2").arg(parent).arg(first.section('-', -1).toInt() + 1);
    // Takes the number that follows the first folder's, so if the first is Drag-1, Drag-2 now
    // exists before the second folder is asked for.
    ASSERT_TRUE(QDir().mkpath(next));
    const QString second = ExportFileNames::newFolder(parent, "Drag");
    EXPECT_TRUE(first.startsWith(parent + "/Drag-"));
    EXPECT_NE(second, first);
    // Counting on by one would have returned the folder made above.
    EXPECT_NE(second, next);
    EXPECT_TRUE(QDir(second).isEmpty());
}

} // namespace
