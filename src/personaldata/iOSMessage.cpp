#include "iOSMessage.h"

#include "RecordFunctions.h"

std::string iOSMessage::getHeader(bool withContact) const
{
    const auto date = getFormattedDate(this->date, true);
    if (!date)
        return std::string();
    std::string header = (isReceived ? "Received on " : "Sent on ") + *date;
    if (withContact && !contactName.empty())
        header += (isReceived ? " from " : " to ") + contactName;
    return header;
}

std::string iOSMessage::getText(bool withHeader) const
{
    std::string body;
    if (isMMS) {
        for (const iOSMessagePiece& piece : pieces)
            if (!piece.text.empty())
                body += piece.text + "\n\n";
    }
    // The newest layout marks a message MMS by its service, with the body in
    // its text and no text parts.
    if (body.empty())
        body = text;
    return withHeader ? getHeader(true) + "\n\n" + body : body;
}

iOSMessage iOSMessage::copyForRecipient(std::int64_t newIndex) const
{
    iOSMessage copy;
    copy.index = newIndex;
    copy.groupId = groupId;
    copy.pieces = pieces;
    copy.isReceived = isReceived;
    copy.isMMS = isMMS;
    copy.isiMessage = isiMessage;
    copy.date = date;
    copy.contactName = contactName;
    copy.address = address;
    copy.text = text;
    return copy;
}
