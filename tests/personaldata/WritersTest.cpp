/*
 * Checks the text that personal data becomes when it is written out: dates, call lines, vCards,
 * message headers and bodies, note pages and call durations. Records are filled by hand, and a
 * writer's result is mostly compared whole, with a literal or with an expected file, so a moved
 * separator or newline fails as well. The Writers fixture sets the UTC zone and gives a test its
 * own temporary directory. The duration table at the end needs neither.
 */
#include "DateSetup.h"

#include "personaldata/iOSCall.h"
#include "personaldata/iOSContact.h"
#include "personaldata/iOSDBParser.h"
#include "personaldata/iOSMessage.h"
#include "personaldata/iOSNote.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// This is 52200 seconds after midnight UTC, hence 14:30. In a zone with another offset the
// expected texts below would show another hour.
constexpr std::int64_t kMay4th2013At1430 = 1367677800;

class Writers : public ::testing::Test {
protected:
    // Dates depend on the zone in force, and FullVCard leaves Los Angeles set, so UTC has to be
    // put back before a test formats anything.
    void SetUp() override { useTimeZone("UTC"); }
    TempDir dir;
};

// Covers the fields of a property with a single value. Addresses and chat accounts pass an empty
// value, and the caller then fills in their own fields, such as street or service.
iOSContactProperty line(iOSContactProperty::Kind kind, const std::string& label, const std::string& value)
{
    iOSContactProperty property;
    property.kind = kind;
    property.label = label;
    property.value = value;
    return property;
}

} // namespace

TEST_F(Writers, FormattedDate)
{
    EXPECT_EQ(getFormattedDate(kMay4th2013At1430, true), "05/04/13 14:30:00");
    EXPECT_EQ(getFormattedDate(kMay4th2013At1430, false), "05/04/13");
    // An explicit format wins over the flag: false is passed here, yet the hour and minute are
    // printed.
    EXPECT_EQ(getFormattedDate(kMay4th2013At1430, false, "%Y-%m-%d %H:%M"), "2013-05-04 14:30");
    // Zero and negative times count as no date and give no string at all, which a caller can tell
    // from an empty text.
    EXPECT_EQ(getFormattedDate(0, true), std::nullopt);
    EXPECT_EQ(getFormattedDate(-1, true), std::nullopt);
    // Long results are not cut.
    const std::string longFormat(3000, 'x');
    // A format without conversions comes back as itself, so 3000 characters in must give 3000 out.
    EXPECT_EQ(getFormattedDate(kMay4th2013At1430, true, longFormat.c_str()), longFormat);
    // A locale that is not installed is refused and the one in use kept.
    EXPECT_FALSE(setFormattedDateLocale("xx_NOWHERE.UTF-8"));
    EXPECT_EQ(getFormattedDate(kMay4th2013At1430, false), "05/04/13");
}

TEST_F(Writers, ReadFileContents)
{
    // The length 3 keeps what follows the NUL. Built from the bare literal, both strings would end
    // after "a" and say nothing about binary files.
    EXPECT_EQ(readFileContents(dir.write("data.bin", std::string("a\0b", 3))), std::string("a\0b", 3));
    // An empty file gives the same result as a missing one, so the result alone does not tell them
    // apart.
    EXPECT_EQ(readFileContents(dir.write("empty", "")), std::nullopt);
    EXPECT_EQ(readFileContents(dir.file("missing")), std::nullopt);
}

TEST_F(Writers, CallLines)
{
    iOSCall incoming;
    incoming.isIncoming = true;
    incoming.date = kMay4th2013At1430;
    incoming.durationClock = "00:01:15";
    incoming.address = "+1 (415) 555-0142";
    incoming.contactName = "Mara Okafor";
    iOSCall cancelled;
    cancelled.durationClock = "00:00:00";
    cancelled.address = "5550199";
    cancelled.contactName = "5550199";
    // A call without date still gets its whole line.
    EXPECT_EQ(incoming.getTextLine("\t") + cancelled.getTextLine("\t"), TempDir::read(expectedFile("calls.txt")));
    // The missing date still takes its place between two separators, so the later columns do not
    // shift. The line brings its own newline, which is why two calls can simply be joined above.
    EXPECT_EQ(cancelled.getTextLine(", "), "Outgoing, , 00:00:00, 5550199, 5550199\n");
}

TEST_F(Writers, FullVCard)
{
    // Several values hold commas, semicolons or a line break. These have a meaning of their own in
    // a vCard and must be escaped to survive as text.
    iOSContact contact;
    contact.prefix = "Dr.";
    contact.firstName = "Mara";
    contact.middleName = "J.";
    contact.lastName = "Okafor";
    contact.suffix = "PhD";
    contact.nickname = "Mo";
    contact.organization = "Hollis, Brandt & Co.";
    contact.department = "Research; Field";
    contact.jobTitle = "Geologist";
    contact.note = "Met at the fair\nLikes tea, not coffee";
    contact.birthday = 327369600; // 1980-05-17 in UTC
    // The labels include an empty one and one with a colon, which in a vCard line would end the
    // parameters and start the value.
    contact.properties = {
        line(iOSContactProperty::Phone, "iPhone", "+1 (415) 555-0142"),
        line(iOSContactProperty::Phone, "Home", "(503) 555-0178"),
        line(iOSContactProperty::Phone, "", "555-0101"),
        line(iOSContactProperty::Phone, "Cabin: north", "555-0123"),
        line(iOSContactProperty::Email, "Work", "mara@example.com"),
        line(iOSContactProperty::URL, "HomePage", "http://example.com/mara"),
        line(iOSContactProperty::Date, "Anniversary", ""),
        line(iOSContactProperty::Other, "Other", "ignored"),
    };
    iOSContactProperty address = line(iOSContactProperty::Address, "Home", "");
    address.street = "12 Alder Lane\nApt 4";
    address.city = "Portland";
    address.state = "OR";
    address.zip = "97201";
    address.country = "United States";
    contact.properties.push_back(address);
    iOSContactProperty chat = line(iOSContactProperty::InstantMessaging, "Work", "");
    chat.service = "Jabber";
    chat.username = "mara.okafor";
    contact.properties.push_back(chat);
    iOSContactProperty serviceOnly = line(iOSContactProperty::InstantMessaging, "Home", "");
    serviceOnly.service = "AIM";
    contact.properties.push_back(serviceOnly);
    // A NUL is the fifth byte here; without the length of 10 the photo would end after four.
    contact.photoFile = dir.write("contact_1.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));

    EXPECT_EQ(contact.writeVCard(), TempDir::read(expectedFile("contact.vcf")));

    // The birthday is the stored calendar day wherever the computer is.
    useTimeZone("America/Los_Angeles");
    // The stored birthday is midnight UTC, still the evening before in Los Angeles. A conversion
    // to local time would print 1980-05-16.
    EXPECT_NE(contact.writeVCard().find("\nBDAY;CHARSET=utf-8:1980-05-17\n"), std::string::npos);
}

TEST_F(Writers, SparseVCards)
{
    iOSContact nameless;
    // A negative birthday counts as unset and yields no BDAY line.
    nameless.birthday = -1;
    nameless.photoFile = dir.file("missing.jpg"); // left out without notice
    // N and FN are required in version 3.0, so they are written even when empty. N keeps the four
    // semicolons that part its five fields.
    EXPECT_EQ(nameless.writeVCard(), "BEGIN:VCARD\nVERSION:3.0\nN;CHARSET=utf-8:;;;;\nFN;CHARSET=utf-8:\nEND:VCARD\n");

    iOSContact department;
    // Without an organisation the department still goes second, as ";Billing"; written first it
    // would read as the organisation's name.
    department.department = "Billing";
    department.lastName = "Reyes";
    EXPECT_EQ(department.writeVCard(), "BEGIN:VCARD\nVERSION:3.0\nN;CHARSET=utf-8:Reyes;;;;\nFN;CHARSET=utf-8:Reyes\n"
                                       "ORG;CHARSET=utf-8:;Billing\nEND:VCARD\n");

    // An organisation's card is known by its name; an address prints only the parts it has.
    iOSContact company;
    company.kind = iOSContact::kOrganizationKind;
    company.organization = "Hollis, Brandt & Co.";
    iOSContactProperty office = line(iOSContactProperty::Address, "Work", "");
    office.city = "Portland";
    office.zip = "97201";
    iOSContactProperty abroad = line(iOSContactProperty::Address, "Home", "");
    abroad.street = "4 Quay Road";
    abroad.country = "Ireland";
    company.properties = {office, abroad};
    // ADR has seven fixed places, with the city fourth and the postcode sixth, so absent parts
    // must leave their semicolons: ";;;Portland;;97201;". LABEL is the readable form and closes
    // the gaps, with the country on a line of its own.
    EXPECT_EQ(company.writeVCard(),
              "BEGIN:VCARD\nVERSION:3.0\nN;CHARSET=utf-8:;;;;\n"
              "FN;CHARSET=utf-8:Hollis\\, Brandt & Co.\nORG;CHARSET=utf-8:Hollis\\, Brandt & Co.;\n"
              "ADR;TYPE=WORK;CHARSET=utf-8:;;;Portland;;97201;\n"
              "LABEL;TYPE=WORK;CHARSET=utf-8:Portland 97201\n"
              "ADR;TYPE=HOME;CHARSET=utf-8:;;4 Quay Road;;;;Ireland\n"
              "LABEL;TYPE=HOME;CHARSET=utf-8:4 Quay Road\\nIreland\nEND:VCARD\n");
}

TEST_F(Writers, LargePhotoIsWrittenWhole)
{
    iOSContact contact;
    contact.firstName = "Ivo";
    contact.photoFile = dir.write("big.jpg", std::string(12 * 1024 * 1024, '\x7F'));
    const std::string card = contact.writeVCard();
    const std::size_t photo = card.find("PHOTO;TYPE=JPEG;BASE64:");
    // The search and the subtraction below would start from npos if there were no photo, so the
    // test stops here.
    ASSERT_NE(photo, std::string::npos);
    const std::size_t end = card.find('\n', photo);
    // 23 is the length of the prefix searched for above. Base64 turns 3 bytes into 4 characters
    // and 12582912 divides by 3, so exactly 16777216 characters follow, without padding. An
    // earlier newline would mean wrapped or cut data.
    EXPECT_EQ(end - photo - 23, std::size_t(12 * 1024 * 1024 / 3 * 4));
    EXPECT_EQ(card.substr(end), "\nEND:VCARD\n");
}

TEST_F(Writers, MessageHeadersAndTexts)
{
    iOSMessage received;
    received.isReceived = true;
    received.date = kMay4th2013At1430;
    received.contactName = "Lena Brandt";
    received.text = "See you at 6";
    EXPECT_EQ(received.getHeader(true), "Received on 05/04/13 14:30:00 from Lena Brandt");
    EXPECT_EQ(received.getHeader(false), "Received on 05/04/13 14:30:00");

    iOSMessage sent = received;
    sent.isReceived = false;
    EXPECT_EQ(sent.getHeader(true), "Sent on 05/04/13 14:30:00 to Lena Brandt");
    // Without a name the word "to" goes too, although the name is asked for.
    sent.contactName.clear();
    EXPECT_EQ(sent.getHeader(true), "Sent on 05/04/13 14:30:00");

    // The body of this MMS comes from the texts of its pieces, and its own text is passed over. In
    // textInMessage below no piece has a text, so there the message's own text is used.
    iOSMessage mms = received;
    mms.isMMS = true;
    mms.text = "not shown for an MMS";
    const std::string longPart(5000, 'z');
    mms.pieces.resize(3);
    mms.pieces[0].text = "First part";
    mms.pieces[1].imageFile = "media/message-piece_2.jpg";
    mms.pieces[2].text = longPart;

    iOSMessage undated;
    undated.text = "No date";
    iOSMessage pictureOnly = received;
    pictureOnly.isMMS = true;
    pictureOnly.text.clear();
    pictureOnly.pieces.resize(1);
    // An MMS by its service (newest sms.db): the body is in its text.
    iOSMessage textInMessage = pictureOnly;
    textInMessage.text = "Picture below";

    // The bars show where one body ends and the next begins. The undated message starts with two
    // newlines although it has no date to head it, and the picture alone gives an empty string,
    // hence the two bars in a row.
    EXPECT_EQ(received.getText(true) + "|" + mms.getText(true) + "|" + undated.getText(true) + "|" +
                  pictureOnly.getText(false) + "|" + textInMessage.getText(false),
              TempDir::read(expectedFile("messages.txt")) + longPart + "\n\n|\n\nNo date||Picture below");
}

TEST_F(Writers, CopyForRecipient)
{
    iOSMessage message;
    message.index = 4;
    message.rowId = 17;
    message.groupId = 3;
    message.isMMS = true;
    message.isReceived = true;
    message.address = "555-0101";
    message.contactName = "Ivo";
    message.recipients = "list";
    message.participants = "list";
    message.attachmentInfo = "info";
    message.pieces.resize(2);
    message.date = kMay4th2013At1430;

    // Sender, group, pieces and date carry over. The index is the one passed in, the row id falls
    // back to 0, and the lists that describe the whole group are emptied.
    const iOSMessage copy = message.copyForRecipient(5);
    EXPECT_EQ(copy.index, 5);
    EXPECT_EQ(copy.rowId, 0);
    EXPECT_EQ(copy.groupId, 3);
    EXPECT_TRUE(copy.isMMS && copy.isReceived && !copy.isiMessage);
    EXPECT_EQ(copy.address, "555-0101");
    EXPECT_EQ(copy.contactName, "Ivo");
    EXPECT_EQ(copy.pieceCount(), 2);
    EXPECT_TRUE(copy.recipients.empty() && copy.participants.empty() && copy.attachmentInfo.empty());
    EXPECT_EQ(copy.date, kMay4th2013At1430);
}

TEST_F(Writers, Notes)
{
    // The content marker stands here twice, and both places must be filled.
    dir.write("note-view.html", "<base href=\"<!-- replace_tmp_path -->\"><body><!-- replace_note_content --></body>"
                                "<!-- replace_note_content -->");
    iOSNote note;
    // The note holds a path marker of its own, which must come out untouched, so the path may not
    // be replaced in text that came from the note.
    note.content = "<div>Buy <b>flour</b> <!-- replace_tmp_path --></div>";
    note.modificationDate = kMay4th2013At1430;
    // The writer adds the slash after the directory. Without it, relative links would resolve
    // against the parent directory.
    EXPECT_EQ(note.getHTMLPage(dir.path()),
              "<base href=\"" + dir.path() + "/\"><body>" + note.content + "</body>" + note.content);
    EXPECT_EQ(note.getText(), "Date: 05/04/13 14:30:00<br/><br/>" + note.content);

    EXPECT_EQ(note.getHTMLPage(dir.file("no-template-here")), std::nullopt);
    EXPECT_EQ(note.getHTMLPage(""), std::nullopt);
    // Without a date the whole heading goes, line breaks included.
    note.modificationDate = 0;
    EXPECT_EQ(note.getText(), note.content);
    note.content.clear();
    EXPECT_EQ(note.getText(), "");
    // An empty note has no page even with the template in place, whereas its text is an empty
    // string.
    EXPECT_EQ(note.getHTMLPage(dir.path()), std::nullopt);
}

// The text counts whole units rounded down and stays with minutes beyond an hour, so 3725 seconds
// reads "62 Minutes", while the clock splits them into 01:02:05. The direction decides the wording
// at zero seconds. The hours of the clock may grow past two digits.
TEST(Durations, TextsAndClocks)
{
    struct Row {
        std::int32_t seconds;
        bool incoming;
        const char* text;
        const char* clock;
    };
    const Row rows[] = {
        {0, true, "Missed Call", "00:00:00"},
        {0, false, "Cancelled", "00:00:00"},
        {1, true, "1 Second", "00:00:01"},
        {59, true, "59 Seconds", "00:00:59"},
        {60, false, "1 Minute", "00:01:00"},
        {61, true, "1 Minute", "00:01:01"},
        {75, true, "1 Minute", "00:01:15"},
        {119, true, "1 Minute", "00:01:59"},
        {3599, true, "59 Minutes", "00:59:59"},
        {3725, true, "62 Minutes", "01:02:05"},
        {360000, true, "6000 Minutes", "100:00:00"},
        {-5, true, "Missed Call", "00:00:00"}, // damaged rows never print "00:00:0-5"
    };
    for (const Row& row : rows) {
        EXPECT_EQ(iOSDBParser::getDurationText(row.seconds, row.incoming), row.text) << row.seconds;
        EXPECT_EQ(iOSDBParser::getDurationClock(row.seconds), row.clock) << row.seconds;
    }
}
