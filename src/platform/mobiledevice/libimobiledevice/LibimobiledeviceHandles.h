#pragma once

#include <libimobiledevice/afc.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/notification_proxy.h>
#include <libimobiledevice/property_list_service.h>
#include <libimobiledevice/sbservices.h>

#include <memory>

namespace platform::mobiledevice {

// Frees a library handle with the library's own function.
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* handle) const
    {
        if (handle)
            Free(handle);
    }
};

// The device handle is shared: every client opened on it (file service, app
// container, notification relay) keeps it alive until that client is closed.
using DeviceHandle = std::shared_ptr<idevice_private>;

using LockdownClientPtr = std::unique_ptr<lockdownd_client_private, FreeWith<lockdownd_client_free>>;
using ServiceDescriptorPtr = std::unique_ptr<lockdownd_service_descriptor, FreeWith<lockdownd_service_descriptor_free>>;
using AfcClientPtr = std::unique_ptr<afc_client_private, FreeWith<afc_client_free>>;
using HouseArrestClientPtr = std::unique_ptr<house_arrest_client_private, FreeWith<house_arrest_client_free>>;
using InstallationProxyClientPtr = std::unique_ptr<instproxy_client_private, FreeWith<instproxy_client_free>>;
using PropertyListServiceClientPtr =
    std::unique_ptr<property_list_service_client_private, FreeWith<property_list_service_client_free>>;
using NotificationProxyClientPtr = std::unique_ptr<np_client_private, FreeWith<np_client_free>>;
// A NULL-terminated list of texts returned by the file service.
using AfcListPtr = std::unique_ptr<char*, FreeWith<afc_dictionary_free>>;

} // namespace platform::mobiledevice
