#include "SimulatedFaultSettings.h"

#include "SimulatedPartition.h"

#include <fnmatch.h>

#include <algorithm>

namespace platform::mobiledevice {

namespace {
struct Switch {
    const char* key;
    bool SimulatedFaultSettings::*member;
};
constexpr Switch kSwitches[] = {
    {"FailConnect", &SimulatedFaultSettings::failConnect},
    {"PairingNeverValidates", &SimulatedFaultSettings::pairingNeverValidates},
    {"PasscodeLocked", &SimulatedFaultSettings::passcodeLocked},
    {"FailSessionStart", &SimulatedFaultSettings::failSessionStart},
    {"FailAfcOpen", &SimulatedFaultSettings::failAfcOpen},
    {"FailHouseArrest", &SimulatedFaultSettings::failHouseArrest},
    {"FailNotificationProxy", &SimulatedFaultSettings::failNotificationProxy},
    {"FailAppLookup", &SimulatedFaultSettings::failAppLookup},
    {"FailIcons", &SimulatedFaultSettings::failIcons},
};

struct OffsetFaultKey {
    const char* key;
    std::optional<SimulatedFaultSettings::OffsetFault> SimulatedFaultSettings::*member;
};
constexpr OffsetFaultKey kOffsetFaults[] = {
    {"ReadError", &SimulatedFaultSettings::readError},
    {"WriteError", &SimulatedFaultSettings::writeError},
};

struct Limit {
    const char* key;
    std::size_t SimulatedFaultSettings::*member;
};
constexpr Limit kLimits[] = {
    {"MaxReadBytes", &SimulatedFaultSettings::maxReadBytes},
    {"MaxWriteBytes", &SimulatedFaultSettings::maxWriteBytes},
    {"RequestLatencyMs", &SimulatedFaultSettings::requestLatencyMs},
};

constexpr const char* kFailServices = "FailServices";
constexpr const char* kUnplugAfterBytes = "UnplugAfterBytes";
} // namespace

bool SimulatedFaultSettings::failsService(const std::string& name) const
{
    return std::find(failServices.begin(), failServices.end(), name) != failServices.end();
}

bool SimulatedFaultSettings::hits(const std::optional<OffsetFault>& fault, const std::string& path,
                                  std::uint64_t offset, std::size_t length)
{
    return fault && fault->offset >= offset && fault->offset - offset < length &&
           ::fnmatch(SimulatedPartition::normalise(fault->path).c_str(), SimulatedPartition::normalise(path).c_str(),
                     FNM_PATHNAME) == 0;
}

PlistPtr SimulatedFaultSettings::toPlist() const
{
    PlistPtr dict(plist_new_dict());
    for (const Switch& s : kSwitches) {
        if (this->*s.member)
            plist_dict_set_item(dict.get(), s.key, plist_new_bool(1));
    }
    if (!failServices.empty()) {
        plist_t names = plist_new_array();
        for (const std::string& name : failServices)
            plist_array_append_item(names, plist_new_string(name.c_str()));
        plist_dict_set_item(dict.get(), kFailServices, names);
    }
    for (const OffsetFaultKey& f : kOffsetFaults) {
        if (const auto& fault = this->*f.member) {
            plist_t entry = plist_new_dict();
            plist_dict_set_item(entry, "Path", plist_new_string(fault->path.c_str()));
            plist_dict_set_item(entry, "Offset", plist_new_uint(fault->offset));
            plist_dict_set_item(dict.get(), f.key, entry);
        }
    }
    for (const Limit& l : kLimits) {
        if (this->*l.member)
            plist_dict_set_item(dict.get(), l.key, plist_new_uint(this->*l.member));
    }
    if (unplugAfterBytes)
        plist_dict_set_item(dict.get(), kUnplugAfterBytes, plist_new_uint(*unplugAfterBytes));
    return dict;
}

SimulatedFaultSettings SimulatedFaultSettings::fromPlist(plist_t dict)
{
    SimulatedFaultSettings settings;
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return settings;
    for (const Switch& s : kSwitches)
        settings.*s.member = plistBool(dict, s.key).value_or(false);
    plist_t names = plist_dict_get_item(dict, kFailServices);
    if (names && plist_get_node_type(names) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(names); ++i) {
            plist_t name = plist_array_get_item(names, i);
            if (plist_get_node_type(name) == PLIST_STRING)
                settings.failServices.push_back(plistStringValue(name));
        }
    }
    for (const OffsetFaultKey& f : kOffsetFaults) {
        plist_t entry = plist_dict_get_item(dict, f.key);
        const auto path = plistString(entry, "Path");
        const auto offset = plistUInt(entry, "Offset");
        if (path && offset)
            settings.*f.member = OffsetFault{*path, *offset};
    }
    for (const Limit& l : kLimits)
        settings.*l.member = static_cast<std::size_t>(plistUInt(dict, l.key).value_or(0));
    if (const auto bytes = plistUInt(dict, kUnplugAfterBytes))
        settings.unplugAfterBytes = *bytes;
    return settings;
}

SimulatedFaultSettings SimulatedFaultSettings::combine(const SimulatedFaultSettings& primary,
                                                       const SimulatedFaultSettings& secondary)
{
    SimulatedFaultSettings out = primary;
    for (const Switch& s : kSwitches)
        out.*s.member = primary.*s.member || secondary.*s.member;
    for (const std::string& name : secondary.failServices) {
        if (!out.failsService(name))
            out.failServices.push_back(name);
    }
    for (const OffsetFaultKey& f : kOffsetFaults) {
        if (!(out.*f.member))
            out.*f.member = secondary.*f.member;
    }
    for (const Limit& l : kLimits) {
        if (!(out.*l.member))
            out.*l.member = secondary.*l.member;
    }
    if (!out.unplugAfterBytes)
        out.unplugAfterBytes = secondary.unplugAfterBytes;
    return out;
}

} // namespace platform::mobiledevice
