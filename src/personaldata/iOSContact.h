#pragma once

#include "iOSContactProperty.h"

#include <cstdint>
#include <string>
#include <vector>

// One address-book person or organisation. Texts are empty when absent.
struct iOSContact {
    static constexpr std::int32_t kOrganizationKind = 1;

    std::int64_t id = 0;
    std::int32_t kind = 0;
    std::string firstName;
    std::string lastName;
    std::string middleName;
    std::string organization;
    std::string department;
    std::string note;
    std::string jobTitle;
    std::string nickname;
    std::string prefix;
    std::string suffix;
    std::string displayName;
    std::string photoFile;                      // local path of the photo written by the reader
    std::string composedName;                   // the name shown; never empty once read
    std::vector<iOSContactProperty> properties; // in the order read
    std::int64_t creationDate = 0;
    std::int64_t modificationDate = 0;
    std::int64_t birthday = 0;

    std::int64_t propertyCount() const { return static_cast<std::int64_t>(properties.size()); }

    // The contact as a vCard 3.0 card, lines ended by "\n".
    std::string writeVCard() const;
};
