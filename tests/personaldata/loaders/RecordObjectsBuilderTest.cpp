#include "personaldata/loaders/RecordObjectsBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::shared_ptr<const iOSMessage> message(std::int64_t index, std::string contact, std::int64_t date, std::string text,
                                          std::vector<iOSMessagePiece> pieces = {})
{
    auto m = std::make_shared<iOSMessage>();
    m->index = index;
    m->contactName = contact;
    m->address = "+1 555 0" + std::to_string(index);
    m->date = date;
    m->text = std::move(text);
    m->pieces = std::move(pieces);
    return m;
}

iOSMessagePiece textPiece(std::string text)
{
    iOSMessagePiece piece;
    piece.text = std::move(text);
    return piece;
}

iOSMessagePiece imagePiece(std::string name)
{
    iOSMessagePiece piece;
    piece.previewFile = "media/" + name + "_small.png";
    piece.imageFile = "media/" + name + ".jpg";
    return piece;
}

} // namespace

TEST(RecordObjectsBuilder, MessageTextJoinsPartsByPositionAndAppendsOwnText)
{
    struct Case {
        const char* name;
        std::vector<iOSMessagePiece> pieces;
        std::string ownText;
        QString expected;
        bool hasImage;
    };
    const std::vector<Case> cases = {
        {"text only", {}, "hello", "hello", false},
        {"image then text", {imagePiece("a"), textPiece("caption")}, "", "\ncaption", true},
        {"texts then own text", {textPiece("one"), textPiece("two")}, "tail", "one\ntwotail", false},
        {"image alone", {imagePiece("a")}, "", QString(), true},
    };
    for (const Case& c : cases) {
        PersonalDataCollections data;
        RecordObjectsBuilder::buildMessages({message(1, "Ann", 100, c.ownText, c.pieces)}, "/scratch/smsDb", data);
        ASSERT_EQ(data.allSmsMessages.size(), 1u) << c.name;
        const QBSms& sms = *data.allSmsMessages.front();
        EXPECT_EQ(sms.messageText(), c.expected) << c.name;
        EXPECT_EQ(sms.hasText(), !c.expected.isNull()) << c.name;
        EXPECT_EQ(sms.hasImage(), c.hasImage) << c.name;
        if (c.hasImage) {
            EXPECT_EQ(sms.imageBubblePath(), "/scratch/smsDb/media/a_small.png") << c.name;
            EXPECT_EQ(sms.fullImagePath(), "/scratch/smsDb/media/a.jpg") << c.name;
        }
    }
}

TEST(RecordObjectsBuilder, MessagesGroupIntoConversationsSortedByNameAndDate)
{
    PersonalDataCollections data;
    RecordObjectsBuilder::buildMessages(
        {
            message(1, "bob", 300, "late"), message(2, "Ann", 200, "second"),
            message(3, "Ann", 100, "first"), // another address of the same contact
            message(4, "Cy", 50, ""),        // nothing to show
        },
        "/w", data);

    ASSERT_EQ(data.smsContactsArray.size(), 3u);
    EXPECT_EQ(data.smsContactsArray[0]->fromContact(), "Ann");
    EXPECT_EQ(data.smsContactsArray[1]->fromContact(), "bob");
    // The empty message's conversation stays listed without messages.
    EXPECT_EQ(data.smsContactsArray[2]->fromContact(), "Cy");
    EXPECT_TRUE(data.smsContactsArray[2]->theMessagesArray().empty());
    EXPECT_EQ(data.contactsDictionary.size(), 3);

    ASSERT_EQ(data.allSmsMessages.size(), 3u);
    EXPECT_EQ(data.allSmsMessages[0]->messageText(), "first");
    EXPECT_EQ(data.allSmsMessages[2]->messageText(), "late");
    const auto ann = data.contactsDictionary.value("Ann");
    ASSERT_EQ(ann->theMessagesArray().size(), 2u);
    EXPECT_EQ(ann->theMessagesArray()[0]->messageText(), "first");
    // The conversation keeps the address of the message that made it.
    EXPECT_EQ(ann->toContact(), "+1 555 02");
    const QBSms& first = *ann->theMessagesArray()[0];
    EXPECT_EQ(first.theContactObject(), ann);
    EXPECT_EQ(first.fromContact(), "Ann");
    EXPECT_EQ(first.toContact(), "+1 555 02");
    EXPECT_EQ(first.theId(), 3);
    EXPECT_EQ(first.theSmsObject()->index, 3);
    EXPECT_EQ(first.theDate(), QDateTime::fromSecsSinceEpoch(100));
    EXPECT_TRUE(first.theDateTextWithContact().startsWith("Sent on ")) << first.theDateTextWithContact().toStdString();
    EXPECT_EQ(first.theDateTextWithContact(), first.theDateText() + " to Ann");
}

TEST(RecordObjectsBuilder, CallsAndVoiceMailsGroupByNameNewestFirstAndLeaveUnsetFieldsEmpty)
{
    auto call = [](std::int64_t id, std::string name, std::int64_t date) {
        auto c = std::make_shared<iOSCall>();
        c->id = id;
        c->contactName = std::move(name);
        c->address = "555";
        c->date = date;
        c->duration = 65;
        c->durationClock = "00:01:05";
        c->status = 1;
        c->isIncoming = true;
        return std::shared_ptr<const iOSCall>(c);
    };
    PersonalDataCollections data;
    RecordObjectsBuilder::buildCalls({call(1, "zed", 10), call(2, "Amy", 0), call(3, "zed", 30)}, data);
    ASSERT_EQ(data.allCallHistory.size(), 3u);
    EXPECT_EQ(data.allCallHistory[0]->theId(), 3);
    // A call without a date has none and comes last.
    EXPECT_FALSE(data.allCallHistory[2]->theDate().isValid());
    ASSERT_EQ(data.allCallHistoryContacts.size(), 2u);
    EXPECT_EQ(data.allCallHistoryContacts[0]->fromContact(), "Amy");
    const auto zed = data.contactsDictionaryForCallHistory.value("zed");
    ASSERT_EQ(zed->theCallsArray().size(), 2u);
    EXPECT_EQ(zed->theCallsArray()[0]->theId(), 1); // the reader's order within a group
    EXPECT_TRUE(zed->toContact().isNull());
    EXPECT_EQ(zed->theCallsArray()[0]->theDurationText(), "00:01:05");

    auto voiceMail = std::make_shared<iOSVoiceMail>();
    voiceMail->id = 7;
    voiceMail->contactName = "Amy";
    voiceMail->sender = "555";
    voiceMail->date = 100;
    RecordObjectsBuilder::buildVoiceMails({voiceMail}, data);
    ASSERT_EQ(data.allVoiceMails.size(), 1u);
    const QBVoiceMail& vm = *data.allVoiceMails[0];
    EXPECT_EQ(vm.contactName(), "Amy");
    EXPECT_FALSE(vm.isReceived());
    EXPECT_EQ(vm.theStatus(), 0);
    EXPECT_TRUE(data.allVoiceMailContacts[0]->toContact().isNull());
}

TEST(RecordObjectsBuilder, ContactsVoiceMemosAndNotes)
{
    auto ann = std::make_shared<iOSContact>();
    ann->composedName = "ann Lee";
    ann->firstName = "ann";
    iOSContactProperty phone;
    phone.value = "555";
    ann->properties.push_back(phone);
    phone.label = "mobile";
    ann->properties.push_back(phone);
    auto bo = std::make_shared<iOSContact>();
    bo->composedName = "Bo";
    bo->photoFile = "/nonexistent/photo.jpg";
    PersonalDataCollections data;
    RecordObjectsBuilder::buildContacts({bo, ann}, data);
    ASSERT_EQ(data.addressBookContactsArray.size(), 2u);
    const QBAddressBookContact& first = *data.addressBookContactsArray[0];
    EXPECT_EQ(first.displayName(), "ann Lee");
    ASSERT_EQ(first.fieldArray().size(), 2u);
    EXPECT_EQ(first.fieldArray()[0]->label(), "(null)");
    EXPECT_EQ(first.fieldArray()[1]->label(), "mobile");
    EXPECT_EQ(first.fieldArray()[1]->theDetailObject().get(), &ann->properties[1]);
    EXPECT_TRUE(first.lastName().isNull());
    // An unreadable photo gives no image, not no contact.
    EXPECT_TRUE(data.addressBookContactsArray[1]->contactImage().isNull());

    auto memo = [](std::int64_t date, std::string file) {
        auto m = std::make_shared<iOSVoiceMemo>();
        m->date = date;
        m->fileName = std::move(file);
        return std::shared_ptr<const iOSVoiceMemo>(m);
    };
    RecordObjectsBuilder::buildVoiceMemos({memo(0, "a.m4a"), memo(500, "b.m4a")}, data);
    ASSERT_EQ(data.allVoiceMemos.size(), 2u);
    EXPECT_EQ(data.allVoiceMemos[0]->theFileName(), "b.m4a");
    EXPECT_EQ(data.allVoiceMemos[1]->theDate(), QDateTime::fromSecsSinceEpoch(0));
    EXPECT_FALSE(data.allVoiceMemos[1]->theId().has_value());
    EXPECT_TRUE(data.allVoiceMemos[1]->theDurationTextSmall().isNull());

    auto note = [](std::string title, std::int64_t modified) {
        auto n = std::make_shared<iOSNote>();
        n->title = std::move(title);
        n->modificationDate = modified;
        return std::shared_ptr<const iOSNote>(n);
    };
    RecordObjectsBuilder::buildNotes({note("old", 1), note("new", 9)}, data);
    EXPECT_EQ(data.notesArray[0]->noteName(), "new");
}

TEST(RecordObjectsBuilder, TextThatIsNotUtf8KeepsItsRecord)
{
    PersonalDataCollections data;
    // Both names read as "Ann" and a replacement character: one conversation.
    RecordObjectsBuilder::buildMessages({message(1, "Ann\xff", 100, "caf\xe9"), message(2, "Ann\xfe", 200, "two")},
                                        "/w", data);
    ASSERT_EQ(data.allSmsMessages.size(), 2u);
    EXPECT_TRUE(data.allSmsMessages[0]->messageText().startsWith("caf"));
    ASSERT_EQ(data.smsContactsArray.size(), 1u);
    EXPECT_EQ(data.smsContactsArray[0]->theMessagesArray().size(), 2u);
}
