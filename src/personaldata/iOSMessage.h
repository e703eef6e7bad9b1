#pragma once

#include "iOSMessagePiece.h"

#include <cstdint>
#include <string>
#include <vector>

// One text message (SMS, MMS or iMessage). Texts and blobs are empty when absent.
struct iOSMessage {
    std::int64_t index = 0;   // 1-based position at which the reader created it
    std::int64_t rowId = 0;   // row id in the database; 0 in a copy for another recipient
    std::int64_t groupId = 0; // the conversation (group id or chat id)
    bool isReceived = false;
    bool isMMS = false;
    bool isiMessage = false;
    std::string contactName; // the correspondent's address-book name, else the address
    std::string address;
    std::string text;                    // without object-replacement characters
    std::string attachmentInfo;          // blob holding iMessage attachment identifiers
    std::string participants;            // property list of a chat's participants
    std::string recipients;              // property list of an MMS's recipients
    std::vector<iOSMessagePiece> pieces; // MMS parts or iMessage attachments
    std::int64_t date = 0;               // seconds since 1970

    std::int64_t pieceCount() const { return static_cast<std::int64_t>(pieces.size()); }

    // "Received on <date> from <name>" / "Sent on <date> to <name>", or without
    // the name; empty when the date has no text.
    std::string getHeader(bool withContact) const;
    // The body (an MMS's part texts, each followed by a blank line; the text
    // when there are none), after the header and a blank line when asked.
    std::string getText(bool withHeader) const;
    // The same message for one more recipient of a group message: no row id
    // and no blobs; pieces, flags, group and date as they stand.
    iOSMessage copyForRecipient(std::int64_t newIndex) const;
};
