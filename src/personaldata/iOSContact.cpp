#include "iOSContact.h"

#include "RecordFunctions.h"

#include "SRVDToolKit/Base64.h"
#include "SRVDToolKit/CStringFunctions.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace {

// Line breaks become the two characters backslash and n, so that a value stays
// on its line.
std::string escapeLineBreaks(std::string value)
{
    replaceAllInString(value, "\r\n", "\\n");
    replaceAllInString(value, "\r", "\\n");
    replaceAllInString(value, "\n", "\\n");
    return value;
}

// A vCard 3.0 text value: backslash, ";" and "," escaped as well, so that a
// name with a comma is not split into two values.
std::string escapeText(std::string value)
{
    replaceAllInString(value, "\\", "\\\\");
    replaceAllInString(value, ";", "\\;");
    replaceAllInString(value, ",", "\\,");
    return escapeLineBreaks(std::move(value));
}

std::string upperCase(std::string text)
{
    SRVD::convertStringToUppercase(text.data());
    return text;
}

// The TYPE parameter from a line's label. A custom label may hold characters
// that end a parameter; such a value is quoted, as a parameter value may be.
std::string typeParameter(const std::string& label)
{
    if (label == "Mobile" || label == "iPhone")
        return "CELL";
    std::string type;
    bool needsQuotes = false;
    for (const char c : upperCase(label)) {
        if (c == '"' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F)
            continue;
        needsQuotes = needsQuotes || c == ':' || c == ';' || c == ',';
        type += c;
    }
    return needsQuotes ? "\"" + type + "\"" : type;
}

// A property name may only hold letters, digits and dashes.
std::string propertyName(const std::string& service)
{
    std::string name;
    for (const char c : upperCase(service))
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
            name += c;
    return name;
}

std::string joinPresent(std::initializer_list<const std::string*> parts, const char* separator)
{
    std::string joined;
    for (const std::string* part : parts) {
        if (part->empty())
            continue;
        if (!joined.empty())
            joined += separator;
        joined += *part;
    }
    return joined;
}

void addLine(std::string& card, const std::string& line)
{
    card += line;
    card += '\n';
}

void addProperty(std::string& card, const iOSContactProperty& property)
{
    const std::string type = typeParameter(property.label);
    switch (property.kind) {
    case iOSContactProperty::Phone:
        if (!property.value.empty())
            addLine(card, "TEL;TYPE=" + type + ";VOICE:" + escapeLineBreaks(property.value));
        break;
    case iOSContactProperty::Email:
        if (!property.value.empty())
            addLine(card, "EMAIL;TYPE=" + type + ";INTERNET:" + escapeText(property.value));
        break;
    case iOSContactProperty::Address: {
        const std::string street = escapeText(property.street), city = escapeText(property.city);
        const std::string state = escapeText(property.state), zip = escapeText(property.zip);
        const std::string country = escapeText(property.country);
        addLine(card, "ADR;TYPE=" + type + ";CHARSET=utf-8:;;" + street + ";" + city + ";" + state + ";" + zip + ";" +
                          country);
        // The printed address: its lines, each of the parts it has, without blank lines or stray blanks.
        const std::string town = joinPresent({&city, &state, &zip}, " ");
        addLine(card, "LABEL;TYPE=" + type + ";CHARSET=utf-8:" + joinPresent({&street, &town, &country}, "\\n"));
        break;
    }
    case iOSContactProperty::InstantMessaging:
        if (!property.service.empty() && !property.username.empty())
            addLine(card,
                    "X-" + propertyName(property.service) + ";TYPE=" + type + ":" + escapeText(property.username));
        break;
    case iOSContactProperty::URL:
        if (!property.value.empty())
            addLine(card, "URL;TYPE=" + type + ":" + escapeLineBreaks(property.value));
        break;
    default: break;
    }
}

} // namespace

std::string iOSContact::writeVCard() const
{
    std::string card;
    addLine(card, "BEGIN:VCARD");
    addLine(card, "VERSION:3.0");
    addLine(card, "N;CHARSET=utf-8:" + escapeText(lastName) + ";" + escapeText(firstName) + ";" +
                      escapeText(middleName) + ";" + escapeText(prefix) + ";" + escapeText(suffix));
    // A card of an organisation without a person's name is known by the organisation.
    std::string formattedName = joinPresent({&prefix, &firstName, &middleName, &lastName, &suffix}, " ");
    if (formattedName.empty())
        formattedName = organization;
    addLine(card, "FN;CHARSET=utf-8:" + escapeText(formattedName));
    if (!nickname.empty())
        addLine(card, "NICKNAME;CHARSET=utf-8:" + escapeText(nickname));
    if (!organization.empty() || !department.empty())
        addLine(card, "ORG;CHARSET=utf-8:" + escapeText(organization) + ";" + escapeText(department));
    if (!jobTitle.empty())
        addLine(card, "TITLE;CHARSET=utf-8:" + escapeText(jobTitle));
    for (const iOSContactProperty& property : properties)
        addProperty(card, property);
    if (!note.empty())
        addLine(card, "NOTE;CHARSET=utf-8:" + escapeText(note));
    if (const auto day = getFormattedUTCDate(birthday, "%Y-%m-%d"))
        addLine(card, "BDAY;CHARSET=utf-8:" + *day);
    if (!photoFile.empty()) {
        const auto photo = readFileContents(photoFile);
        if (photo && photo->size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 4 * 3 - 3)) {
            const auto length = static_cast<std::int32_t>(photo->size());
            std::string encoded(static_cast<std::size_t>(SRVD::base64EncodedLength(length)), '\0');
            const std::int32_t written = SRVD::base64Encode(
                encoded.data(), reinterpret_cast<const unsigned char*>(photo->data()), length);
            encoded.resize(static_cast<std::size_t>(written - 1));
            addLine(card, "PHOTO;TYPE=JPEG;BASE64:" + encoded);
        }
    }
    addLine(card, "END:VCARD");
    return card;
}
