#include "DefaultsFunctions.h"

#include "platform/UserDefaults.h"

namespace SRVD {

void removeAllObjects(platform::UserDefaults& defaults)
{
    const QVariantMap values = defaults.dictionaryRepresentation();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        defaults.removeObjectForKey(it.key());
}

} // namespace SRVD
