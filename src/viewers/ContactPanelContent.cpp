/*
 * Gathers what the panel shows of a contact in one pass: names, photo, lines and note. A line's
 * value is composed here for addresses, messaging accounts and dates, from the typed property
 * behind the detail; other lines take the detail's own text.
 */
#include "ContactPanelContent.h"

#include "RecordDateText.h"

#include "personaldata/RecordFunctions.h"

namespace {
QString text(const std::string& value)
{
    // The length is passed along, so a zero byte inside the value does not cut it short.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Street, then zip on the next line, the city after a blank, the country on a line of its own.
QString addressText(const iOSContactProperty& address)
{
    // Street "1 High St", zip "12345", city "Bonn" and country "Germany" give "1 High St", "12345
    // Bonn" and "Germany" on three lines.
    QString result = text(address.street);
    if (!address.zip.empty())
        result += (address.street.empty() ? QString() : QStringLiteral("\n")) + text(address.zip);
    if (!address.city.empty())
        result += QStringLiteral(" ") + text(address.city);
    if (!address.country.empty())
        result += QStringLiteral("\n") + text(address.country);
    return result;
}

QString lineValue(const QBAddressBookDetail& detail)
{
    // A detail may have no property behind it; its ready-made text is then all there is.
    const iOSContactProperty* property = detail.theDetailObject().get();
    if (!property)
        return detail.value();
    switch (property->kind) {
    case iOSContactProperty::Address: return addressText(*property);
    case iOSContactProperty::InstantMessaging:
        return QStringLiteral("%1 (%2)").arg(text(property->username), text(property->service));
    case iOSContactProperty::Date: {
        // A day, as the device stores it: the same whatever this computer's time zone.
        const std::optional<std::string> day = getFormattedUTCDate(property->dateValue, "%x");
        return day ? text(*day) : QString::fromLatin1(RecordDateText::kUndated);
    }
    default: return detail.value();
    }
}
} // namespace

ContactPanelContent ContactPanelContent::forContact(const QBAddressBookContact& contact)
{
    ContactPanelContent content;
    content.name = contact.displayName();
    if (contact.kind() == iOSContact::kOrganizationKind) {
        QStringList names;
        // Empty parts are left out, so a lone last name gets no blank in front of it.
        for (const QString& name : {contact.firstName(), contact.lastName()})
            if (!name.isEmpty())
                names << name;
        const QString person = names.join(QLatin1Char(' '));
        // With both names empty this assigns an empty text at most, which is what the field holds
        // already.
        if (person != contact.displayName())
            content.personName = person;
    }
    content.photo = contact.contactImage();
    for (const auto& detail : contact.fieldArray()) {
        if (!detail)
            continue;
        // A line without a label shows none.
        const iOSContactProperty* property = detail->theDetailObject().get();
        // Without a property, a missing label shows up as the literal text "(null)", so that is
        // compared instead.
        const bool unlabelled = property ? property->label.empty() : detail->label() == QLatin1String("(null)");
        content.lines.push_back({unlabelled ? QString() : detail->label(), lineValue(*detail)});
    }
    // Label and text are set together; without a note both stay empty.
    if (!contact.note().isEmpty()) {
        content.noteLabel = QStringLiteral("Note :");
        content.note = contact.note();
    }
    return content;
}
