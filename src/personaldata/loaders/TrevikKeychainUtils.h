#pragma once

#include "platform/Keychain.h"

#include <QString>

#include <optional>

// The backup password in the user's keyring: a generic password filed under
// a service and an account (the device serial number). The secret is the
// password's UTF-8 bytes.
class TrevikKeychainUtils {
public:
    static constexpr const char* kErrorDomain = "TrevikKeychainUtilsErrorDomain";

    struct Error {
        QString domain;
        int code = 0;
        QString message;
    };

    // The stored item; none when there is none (error left none) or the
    // search failed (error set when asked).
    static platform::Keychain::ItemReference
    getKeychainItemReferenceForUsername(const QString& account, const QString& service, std::optional<Error>* error);
    // The stored password, whole; none when there is none or it cannot be read.
    static std::optional<QString> getPasswordForUsername(const QString& account, const QString& service,
                                                         std::optional<Error>* error);
    // 0 on success, -1 on failure. An item already stored for the account is
    // always updated, whatever `updateExisting` says.
    static int storeUsername(const QString& account, const QString& password, const QString& service,
                             bool updateExisting, std::optional<Error>* error);
};
