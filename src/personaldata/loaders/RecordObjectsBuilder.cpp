/*
 * Turns the records read from the device's databases into the objects the viewers show. Each build
 * method handles one kind: it makes an object per record, keeps the record inside it, sorts the
 * results and moves them into the collections as its last step, so what was there before stays
 * until the new lists are ready. Messages, calls and voicemails are also grouped by contact name,
 * with the same objects shared between the full list and the groups. Sorting by date reads the
 * seconds from the kept record, so the record must be set on an object before its list is sorted.
 */
#include "RecordObjectsBuilder.h"

#include "PictureFile.h"

#include <QCollator>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace {

// Takes the bytes as UTF-8; sequences that are not valid become replacement characters, so two
// different byte strings can give the same text.
QString text(const std::string& bytes)
{
    return QString::fromStdString(bytes);
}

// The record's text, or none when the record has none.
QString present(const std::string& bytes)
{
    // A null QString stands for a missing value, which lets a viewer tell it from an empty one
    // through isNull().
    return bytes.empty() ? QString() : text(bytes);
}

// An instant: a local date costs a time-zone lookup to make and to compare,
// and every date shown is formatted from its seconds anyway.
QDateTime dateOf(std::int64_t seconds)
{
    // 0 is the mark for no date and gives an invalid QDateTime, not 1 January 1970.
    return seconds == 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

std::optional<std::int64_t> idOf(std::int64_t id)
{
    // 0 is the mark for no id here too.
    return id == 0 ? std::nullopt : std::optional<std::int64_t>(id);
}

// `key` is a pointer to the member function that returns the name. The sort is stable, so objects
// whose names the collator finds equal keep the order in which they were read.
template <class Object, class Key>
void sortByName(std::vector<std::shared_ptr<const Object>>& list, Key key)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& a, const auto& b) { return collator.compare((*a.*key)(), (*b.*key)()) < 0; });
}

// The sort key of a record's date: none (0, an invalid date) sorts as the oldest.
std::int64_t undatedFirst(std::int64_t seconds)
{
    // Real dates before 1970 are negative and still come after this value. In a list with the
    // newest first, the undated objects therefore stand at the end.
    return seconds == 0 ? std::numeric_limits<std::int64_t>::min() : seconds;
}

// `seconds` gives the key of an object from its record: the seconds of a
// local date would cost a time-zone lookup each.
template <class Object, class Seconds>
void sortByDate(std::vector<std::shared_ptr<const Object>>& list, Seconds seconds, bool newestFirst)
{
    // Each key is worked out once and sorted beside its pointer. The pointers are moved out of
    // `list` and back, which leaves its entries null in between.
    std::vector<std::pair<std::int64_t, std::shared_ptr<const Object>>> keyed;
    keyed.reserve(list.size());
    for (auto& object : list)
        keyed.emplace_back(seconds(*object), std::move(object));
    // Newest first uses its own comparison instead of reversing the result, so that ties keep
    // their order. For a=5, b=9, c=5 it gives b, a, c; reversing the ascending order a, c, b would
    // give b, c, a.
    std::stable_sort(keyed.begin(), keyed.end(), [newestFirst](const auto& a, const auto& b) {
        return newestFirst ? a.first > b.first : a.first < b.first;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        list[i] = std::move(keyed[i].second);
}

// The group of `key` in `groups`, made and listed in `list` when new.
template <class Group>
std::shared_ptr<Group> groupFor(const QString& key, QMap<QString, std::shared_ptr<Group>>& groups,
                                std::vector<std::shared_ptr<const Group>>& list)
{
    // The map and the list hold the same group, so calls or messages added later through the
    // returned pointer also appear in the list, although the list sees the group as const.
    auto found = groups.find(key);
    if (found != groups.end())
        return *found;
    auto group = std::make_shared<Group>();
    group->setFromContact(key);
    groups.insert(key, group);
    list.push_back(group);
    return group;
}

// Copies the map but not the groups: the result points to the same objects, now as const. It is
// called last, when the groups are complete.
template <class Group>
QMap<QString, std::shared_ptr<const Group>> frozen(const QMap<QString, std::shared_ptr<Group>>& groups)
{
    QMap<QString, std::shared_ptr<const Group>> result;
    for (auto it = groups.begin(); it != groups.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// Text and pictures of a message: part texts joined by line breaks (by the
// part's position), the message's own text appended without a separator; the
// last picture part gives the paths.
void fillMessageBody(QBSms& sms, const iOSMessage& message, const QString& workFolder)
{
    // Without parts the message's own text is the whole body, and no picture is set.
    if (message.pieces.empty()) {
        if (!message.text.empty()) {
            sms.setHasText(true);
            sms.setMessageText(text(message.text));
        }
        return;
    }
    // The parts are gathered as bytes and converted once at the end.
    std::string buffer;
    for (std::size_t i = 0; i < message.pieces.size(); ++i) {
        const iOSMessagePiece& piece = message.pieces[i];
        if (!piece.text.empty()) {
            sms.setHasText(true);
            // The break depends on the position, not on whether earlier parts had text: a picture
            // followed by "Hi" gives a line break and then "Hi".
            if (i > 0)
                buffer += '\n';
            buffer += piece.text;
        }
        // The preview decides whether there is a picture. A part with only an image file sets
        // neither path, and a later part with a preview replaces the paths of an earlier one.
        if (!piece.previewFile.empty()) {
            sms.setHasImage(true);
            sms.setImageBubblePath(workFolder + QLatin1Char('/') + text(piece.previewFile));
            sms.setFullImagePath(workFolder + QLatin1Char('/') + text(piece.imageFile));
        }
    }
    // Parts "a" and "b" with the message text "c" give "a", a line break and "bc".
    if (!message.text.empty()) {
        sms.setHasText(true);
        buffer += message.text;
    }
    if (!buffer.empty())
        sms.setMessageText(text(buffer));
}

} // namespace

// Every message goes through its conversation first, because the names of both sides are taken
// from there. Conversations end up sorted by name, messages with the oldest first.
void RecordObjectsBuilder::buildMessages(const iOSDBParser::Records<iOSMessage>& messages, const QString& workFolder,
                                         PersonalDataCollections& data)
{
    QMap<QString, std::shared_ptr<QBSmsContact>> conversations;
    // The same conversations by the reader's bytes: most messages join one
    // already made, and need no text of their name for it.
    std::unordered_map<std::string_view, std::shared_ptr<QBSmsContact>> byName;
    PersonalDataCollections::List<QBSmsContact> conversationList;
    PersonalDataCollections::List<QBSms> all;
    all.reserve(messages.size());
    for (const auto& message : messages) {
        auto sms = std::make_shared<QBSms>();
        fillMessageBody(*sms, *message, workFolder);
        // A reference to the map's own slot: assigning to it below also enters the conversation
        // for the messages that follow.
        std::shared_ptr<QBSmsContact>& conversation = byName[message->contactName];
        if (!conversation) {
            const QString key = text(message->contactName);
            // Names that differ in bytes can still be equal as text, so the text is looked up
            // before a group is made. Without this test, a later message would overwrite the
            // address set by the first one.
            conversation = conversations.value(key);
            if (!conversation) {
                conversation = groupFor(key, conversations, conversationList);
                // The address of the first message read for this name stands for the whole
                // conversation.
                conversation->setToContact(text(message->address));
            }
        }
        sms->setTheDate(dateOf(message->date));
        sms->setTheContactObject(conversation);
        sms->setTheSmsObject(message);
        sms->setTheId(idOf(message->index));
        sms->setFromContact(conversation->fromContact());
        // The conversation's address, which can differ from the message's own; that one stays in
        // the record.
        sms->setToContact(conversation->toContact());
        sms->setIsReceived(message->isReceived);
        sms->setIsImessage(message->isiMessage);
        // Nothing to show: the message joins no list, its conversation stays.
        if (!sms->hasText() && !sms->hasImage())
            continue;
        // Both lists share one object, so nothing is copied.
        conversation->messages().push_back(sms);
        all.push_back(sms);
    }
    sortByName(conversationList, &QBSmsContact::fromContact);
    // Needs the record set by setTheSmsObject() above, and reads its seconds directly.
    const auto sent = [](const QBSms& sms) { return undatedFirst(sms.theSmsObject()->date); };
    sortByDate(all, sent, false);
    // The map still holds the groups as non-const, so their messages can be sorted in place; the
    // conversation list points to the same groups and shows the result.
    for (auto& conversation : conversations)
        sortByDate(conversation->messages(), sent, false);
    data.allSmsMessages = std::move(all);
    data.smsContactsArray = std::move(conversationList);
    data.contactsDictionary = frozen(conversations);
}

// Only the full list is sorted by date, newest first. The calls inside a group stay in the order
// of `calls`.
void RecordObjectsBuilder::buildCalls(const iOSDBParser::Records<iOSCall>& calls, PersonalDataCollections& data)
{
    QMap<QString, std::shared_ptr<QBCallHistoryContact>> groups;
    PersonalDataCollections::List<QBCallHistoryContact> groupList;
    PersonalDataCollections::List<QBCallHistory> all;
    for (const auto& call : calls) {
        auto group = groupFor(text(call->contactName), groups, groupList);
        auto object = std::make_shared<QBCallHistory>();
        object->setTheDate(dateOf(call->date));
        object->setTheId(idOf(call->id));
        object->setContactName(group->fromContact());
        object->setIsReceived(call->isIncoming);
        object->setTheAddress(present(call->address));
        object->setTheDurationText(present(call->durationClock));
        object->setTheDuration(call->duration);
        object->setTheStatus(call->status);
        object->setTheCallHistoryObject(call);
        group->calls().push_back(object);
        all.push_back(object);
    }
    // Calls without a date come last here, since undatedFirst() makes them the oldest.
    sortByDate(
        all, [](const QBCallHistory& call) { return undatedFirst(call.theCallHistoryObject()->date); }, true);
    sortByName(groupList, &QBCallHistoryContact::fromContact);
    data.allCallHistory = std::move(all);
    data.allCallHistoryContacts = std::move(groupList);
    data.contactsDictionaryForCallHistory = frozen(groups);
}

// Contacts form a single list without groups, sorted by display name. Missing fields become null
// strings, apart from the display name and the labels.
void RecordObjectsBuilder::buildContacts(const iOSDBParser::Records<iOSContact>& contacts,
                                         PersonalDataCollections& data)
{
    PersonalDataCollections::List<QBAddressBookContact> all;
    for (const auto& contact : contacts) {
        auto object = std::make_shared<QBAddressBookContact>();
        object->setTheContactObject(contact);
        object->setFirstName(present(contact->firstName));
        object->setLastName(present(contact->lastName));
        object->setOrganisation(present(contact->organization));
        object->setMiddleName(present(contact->middleName));
        object->setNote(present(contact->note));
        // Never a null string, unlike the other names; this is also the key of the sort below.
        object->setDisplayName(contact->composedName.empty() ? QStringLiteral("") : text(contact->composedName));
        object->setKind(contact->kind);
        // The photo is decoded now, scaled to fit a square of kPhotoSide. A file that cannot be
        // read gives a null image and the contact is kept.
        if (!contact->photoFile.empty())
            object->setContactImage(PictureFile::read(
                text(contact->photoFile), QSize(QBAddressBookContact::kPhotoSide, QBAddressBookContact::kPhotoSide)));
        std::vector<std::shared_ptr<const QBAddressBookDetail>> fields;
        // Must stay a reference: the address of `property` is stored below, and that of a loop
        // copy would not outlast the pass.
        for (const iOSContactProperty& property : contact->properties) {
            auto detail = std::make_shared<QBAddressBookDetail>();
            // A field without a label is labelled with the literal text "(null)".
            detail->setLabel(property.label.empty() ? QStringLiteral("(null)") : text(property.label));
            detail->setValue(present(property.value));
            // Shares the contact's ownership: the line lives as long as its contact record.
            detail->setTheDetailObject(std::shared_ptr<const iOSContactProperty>(contact, &property));
            fields.push_back(detail);
        }
        object->setFieldArray(std::move(fields));
        all.push_back(object);
    }
    sortByName(all, &QBAddressBookContact::displayName);
    data.addressBookContactsArray = std::move(all);
}

// Notes are ordered by their last change, not by their creation, with the newest first. A note
// that has only a creation date therefore goes to the end.
void RecordObjectsBuilder::buildNotes(const iOSDBParser::Records<iOSNote>& notes, PersonalDataCollections& data)
{
    PersonalDataCollections::List<QBNotes> all;
    for (const auto& note : notes) {
        auto object = std::make_shared<QBNotes>();
        object->setTheNoteObject(note);
        object->setNoteName(present(note->title));
        object->setNoteContent(present(note->content));
        object->setCreationDate(dateOf(note->creationDate));
        object->setModificationDate(dateOf(note->modificationDate));
        all.push_back(object);
    }
    sortByDate(
        all, [](const QBNotes& note) { return undatedFirst(note.theNoteObject()->modificationDate); }, true);
    data.notesArray = std::move(all);
}

// Follows the same course as buildCalls(): the full list has the newest first, and each group
// keeps the order in which its voicemails were read.
void RecordObjectsBuilder::buildVoiceMails(const iOSDBParser::Records<iOSVoiceMail>& voiceMails,
                                           PersonalDataCollections& data)
{
    QMap<QString, std::shared_ptr<QBVoiceMailContact>> groups;
    PersonalDataCollections::List<QBVoiceMailContact> groupList;
    PersonalDataCollections::List<QBVoiceMail> all;
    for (const auto& voiceMail : voiceMails) {
        auto group = groupFor(text(voiceMail->contactName), groups, groupList);
        auto object = std::make_shared<QBVoiceMail>();
        object->setTheDate(dateOf(voiceMail->date));
        object->setTheId(idOf(voiceMail->id));
        object->setContactName(group->fromContact());
        object->setTheAddress(present(voiceMail->sender));
        object->setTheDurationText(present(voiceMail->durationClock));
        object->setTheDuration(voiceMail->duration);
        object->setTheVoiceMailObject(voiceMail);
        group->voiceMails().push_back(object);
        all.push_back(object);
    }
    // Sorting the list of groups leaves the groups themselves alone, so the map made from them
    // below is not affected.
    sortByName(groupList, &QBVoiceMailContact::fromContact);
    sortByDate(
        all, [](const QBVoiceMail& voiceMail) { return undatedFirst(voiceMail.theVoiceMailObject()->date); }, true);
    data.allVoiceMails = std::move(all);
    data.allVoiceMailContacts = std::move(groupList);
    data.contactsDictionaryForVoiceMail = frozen(groups);
}

// Voice memos have no groups, and no id is set on them. Their dates are made in local time, where
// dateOf() uses UTC.
void RecordObjectsBuilder::buildVoiceMemos(const iOSDBParser::Records<iOSVoiceMemo>& voiceMemos,
                                           PersonalDataCollections& data)
{
    PersonalDataCollections::List<QBVoiceMemo> all;
    for (const auto& memo : voiceMemos) {
        auto object = std::make_shared<QBVoiceMemo>();
        // A memo without a date is dated 1 January 1970.
        object->setTheDate(QDateTime::fromSecsSinceEpoch(memo->date));
        object->setTheFileName(text(memo->fileName));
        object->setTheLabel(present(memo->label));
        object->setTheDurationText(present(memo->durationClock));
        object->setTheDuration(memo->duration);
        object->setTheVoiceMemoObject(memo);
        all.push_back(object);
    }
    // The plain seconds are the key, without undatedFirst(), to agree with the date set above: a
    // memo with date 0 sorts as 1 January 1970, ahead of one with a negative date.
    sortByDate(
        all, [](const QBVoiceMemo& memo) { return memo.theVoiceMemoObject()->date; }, true);
    data.allVoiceMemos = std::move(all);
}
