/*
 * Makes contacts, notes and voice memos in memory for tests that need no loader. Each helper fills
 * a raw record, wraps it in the object the viewers use and copies the shown fields across, so that
 * both carry the same values. The helpers are static, but the date texts expected from their
 * objects depend on the zone and locale set by the constructor, so a test must create the fixture
 * even when it only calls them.
 */
#pragma once

#include "personaldata/RecordFunctions.h"
#include "personaldata/objects/QBAddressBookContact.h"
#include "personaldata/objects/QBNotes.h"
#include "personaldata/objects/QBVoiceMemo.h"

#include <QDateTime>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// Contacts, notes and voice memos as their loaders hand them to the viewers,
// with dates in UTC and the C locale's date texts.
struct OneListFixture {
    OneListFixture()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        setFormattedDateLocale("C");
    }

    static QString text(const std::string& value) { return QString::fromStdString(value); }

    // The one name serves as first name and composed name. For different names or another kind,
    // fill an iOSContact and pass it to object().
    static std::shared_ptr<const QBAddressBookContact> contact(const std::string& displayName,
                                                               std::vector<iOSContactProperty> properties = {},
                                                               const std::string& note = {})
    {
        auto record = std::make_shared<iOSContact>();
        record->firstName = displayName;
        record->composedName = displayName;
        record->note = note;
        record->properties = std::move(properties);
        return object(record);
    }
    static std::shared_ptr<const QBAddressBookContact> object(const std::shared_ptr<const iOSContact>& record)
    {
        auto contact = std::make_shared<QBAddressBookContact>();
        contact->setTheContactObject(record);
        contact->setDisplayName(text(record->composedName));
        contact->setFirstName(text(record->firstName));
        contact->setLastName(text(record->lastName));
        contact->setNote(text(record->note));
        contact->setKind(record->kind);
        std::vector<std::shared_ptr<const QBAddressBookDetail>> fields;
        for (const iOSContactProperty& property : record->properties) {
            auto detail = std::make_shared<QBAddressBookDetail>();
            // An empty label becomes the text "(null)" here, which gives the panel test something
            // to leave out.
            detail->setLabel(property.label.empty() ? QStringLiteral("(null)") : text(property.label));
            detail->setValue(text(property.value));
            // Shares ownership of the whole record while pointing at one property in it, so the
            // detail keeps the record alive. The property list must not grow or shrink afterwards,
            // or these pointers would dangle.
            detail->setTheDetailObject(std::shared_ptr<const iOSContactProperty>(record, &property));
            fields.push_back(detail);
        }
        contact->setFieldArray(std::move(fields));
        return contact;
    }
    // Sets only what all kinds have in common; street, city, username or dateValue are added by
    // the caller.
    static iOSContactProperty line(iOSContactProperty::Kind kind, const std::string& label, const std::string& value)
    {
        iOSContactProperty property;
        property.kind = kind;
        property.label = label;
        property.value = value;
        return property;
    }

    // The default date is 05/08/13 08:00:00 in UTC. Passing 0 leaves the note without a date.
    static std::shared_ptr<const QBNotes> note(const std::string& title, const std::string& html,
                                               std::int64_t modified = 1368000000)
    {
        auto record = std::make_shared<iOSNote>();
        record->title = title;
        record->content = html;
        record->modificationDate = modified;
        auto note = std::make_shared<QBNotes>();
        note->setTheNoteObject(record);
        note->setNoteName(text(title));
        note->setNoteContent(text(html));
        if (modified)
            note->setModificationDate(QDateTime::fromSecsSinceEpoch(modified, Qt::UTC));
        return note;
    }

    static std::shared_ptr<const QBVoiceMemo> memo(const std::string& label, std::int64_t date, int duration = 5)
    {
        auto record = std::make_shared<iOSVoiceMemo>();
        record->label = label;
        record->date = date;
        record->duration = duration;
        // The name comes from the date alone: a memo dated 3 has the file 3.m4a.
        record->fileName = std::to_string(date) + ".m4a";
        auto memo = std::make_shared<QBVoiceMemo>();
        memo->setTheVoiceMemoObject(record);
        memo->setTheLabel(text(label));
        // Set even for 0, so unlike a note, such a memo carries the epoch's start as its date.
        memo->setTheDate(QDateTime::fromSecsSinceEpoch(date, Qt::UTC));
        memo->setTheDuration(duration);
        // Pads to two digits, so 5 gives 00:00:05.
        memo->setTheDurationText(QStringLiteral("00:00:%1").arg(duration, 2, 10, QLatin1Char('0')));
        memo->setTheFileName(text(record->fileName));
        return memo;
    }
};
