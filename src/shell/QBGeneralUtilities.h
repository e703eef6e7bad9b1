#pragma once

#include <QString>

// Small questions about this computer that several parts of the program ask.
class QBGeneralUtilities {
public:
    static QBGeneralUtilities& sharedInstance();

    // The free bytes of the file system that holds `path`; 0 when the path is
    // empty or the file system cannot be asked.
    float checkForAvailableSpace(const QString& path) const;
};
