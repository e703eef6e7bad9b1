#pragma once

#include "platform/mobiledevice/DeviceTypes.h"

#include <cstdint>
#include <string>

// Fields of a file-service answer ("st_ifmt", "st_size", free bytes, ...).

// The item's kind ("S_IFDIR", "S_IFREG", ...), empty when not given.
const std::string& afcInfoKind(const platform::mobiledevice::AfcInfo& info);
// A number field; 0 when missing or not a number.
std::uint64_t afcInfoNumber(const platform::mobiledevice::AfcInfo& info, const char* key);
