#pragma once

#include "platform/Plist.h"

namespace platform::mobiledevice {

// Options of the installation service's browse: apps of every type, with the
// attributes the app list and its filters read.
PlistPtr applicationLookupOptions();

// The browse answer (an array of app dictionaries) as a dictionary from bundle
// identifier to the app's attributes, in the answer's order. Entries that are
// not dictionaries or have no identifier are left out; null when the answer
// is not an array.
PlistPtr applicationsByIdentifier(plist_t answer);

} // namespace platform::mobiledevice
