#pragma once

#include <cstdint>
#include <string>

// One MMS part or one iMessage image attachment. Texts are empty when absent.
struct iOSMessagePiece {
    std::int64_t id = 0;         // MMS part row id; an attachment's 1-based position
    std::int32_t partNumber = 0; // MMS part number; an attachment's position
    std::string contentType;     // "text/plain" or "image/jpeg"
    std::string text;            // a text part's text
    // The pictures, as paths relative to the reader's work folder.
    std::string previewFile;
    std::string imageFile;
    std::string fileName; // an attachment's path as stored in the database
};
