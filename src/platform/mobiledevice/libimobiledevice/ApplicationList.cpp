#include "ApplicationList.h"

namespace platform::mobiledevice {

PlistPtr applicationLookupOptions()
{
    static constexpr const char* attributes[] = {
        "CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName",         "CFBundleVersion",
        "ApplicationType",    "Container",           "UIFileSharingEnabled",
    };
    plist_t returned = plist_new_array();
    for (const char* attribute : attributes)
        plist_array_append_item(returned, plist_new_string(attribute));

    plist_t options = plist_new_dict();
    plist_dict_set_item(options, "ApplicationType", plist_new_string("Any"));
    plist_dict_set_item(options, "ReturnAttributes", returned);
    return PlistPtr(options);
}

PlistPtr applicationsByIdentifier(plist_t answer)
{
    if (!answer || plist_get_node_type(answer) != PLIST_ARRAY)
        return nullptr;
    PlistPtr apps(plist_new_dict());
    const uint32_t count = plist_array_get_size(answer);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t app = plist_array_get_item(answer, i);
        // An app whose texts hold a NUL byte is not one the device means to show.
        if (plist_get_node_type(app) != PLIST_DICT || plistHoldsNul(app))
            continue;
        const auto identifier = plistString(app, "CFBundleIdentifier");
        if (!identifier || identifier->empty())
            continue;
        plist_dict_set_item(apps.get(), identifier->c_str(), plist_copy(app));
    }
    return apps;
}

} // namespace platform::mobiledevice
