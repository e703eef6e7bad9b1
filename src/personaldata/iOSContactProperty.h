#pragma once

#include <cstdint>
#include <string>

// One labelled line of a contact. Texts are empty when absent.
struct iOSContactProperty {
    enum Kind : std::int32_t { Other = 0, Phone = 1, Email = 2, Address = 3, Date = 4, InstantMessaging = 5, URL = 6 };

    std::int64_t uid = 0;
    std::int32_t kind = Other;
    std::string label; // without the "_$!<" ">!$_" markers
    std::string value; // empty for dates
    // addresses
    std::string street;
    std::string city;
    std::string zip;
    std::string country;
    std::string countryCode;
    std::string state;
    // instant messaging
    std::string service;
    std::string username;
    std::int64_t dateValue = 0; // dates
};
