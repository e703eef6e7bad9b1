#pragma once

namespace platform {
class UserDefaults;
}

namespace SRVD {

// Removes every key of the defaults.
void removeAllObjects(platform::UserDefaults& defaults);

} // namespace SRVD
