#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

// Generic passwords in the user's keyring (the Secret Service), filed by a
// service and an account. The secret never leaves memory in plain text. Every
// call may block on the service: call it from a worker, or accept the wait.
class Keychain {
public:
    struct Error {
        int code = 0;
        std::string message;
    };
    // A stored item, found by service and account.
    class Item;
    struct ItemRelease {
        void operator()(Item* item) const;
    };
    using ItemReference = std::unique_ptr<Item, ItemRelease>;

    // Whether a Secret Service can be reached; why not in `reason`.
    static bool isAvailable(std::string* reason = nullptr);

    // The item, or none when there is none (no error) or the search failed (error set).
    static ItemReference findItem(const std::string& service, const std::string& account, std::optional<Error>* error);
    // The item's secret; none when it cannot be read (error set).
    static std::optional<std::string> readSecret(Item& item, std::optional<Error>* error);
    // Replaces the item's secret; false on failure (error set).
    static bool replaceSecret(Item& item, const std::string& secret, std::optional<Error>* error);
    // A new item in the default collection.
    static bool addItem(const std::string& service, const std::string& account, const std::string& secret,
                        std::optional<Error>* error);
};

} // namespace platform
