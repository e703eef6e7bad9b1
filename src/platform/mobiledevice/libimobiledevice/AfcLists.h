#pragma once

#include "platform/mobiledevice/DeviceTypes.h"

#include <string>
#include <vector>

namespace platform::mobiledevice {

// The file service answers with NULL-terminated lists of texts.

// Key, value, key, value, ...: a key left without a value is dropped.
AfcInfo afcInfoFromList(const char* const* list);
// Names in the order given.
std::vector<std::string> namesFromList(const char* const* list);

} // namespace platform::mobiledevice
