#include "Keychain.h"

#include <libsecret/secret.h>

namespace platform {

namespace {

const SecretSchema* schema()
{
    // Items are matched by their attributes alone, as generic passwords are.
    static const SecretSchema theSchema = {"org.quenbar.GenericPassword",
                                           SECRET_SCHEMA_DONT_MATCH_NAME,
                                           {
                                               {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                               {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           },
                                           0,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};
    return &theSchema;
}

// Takes the GError, filling `error` when asked; false when there was one.
bool take(GError* gerror, std::optional<Keychain::Error>* error)
{
    if (!gerror)
        return true;
    if (error)
        *error = Keychain::Error{gerror->code, gerror->message ? gerror->message : ""};
    g_error_free(gerror);
    return false;
}

GHashTable* attributes(const std::string& service, const std::string& account)
{
    return secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr);
}

} // namespace

class Keychain::Item {
public:
    explicit Item(SecretItem* item) : m_item(item) {}
    ~Item() { g_object_unref(m_item); }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    SecretItem* get() const { return m_item; }

private:
    SecretItem* m_item;
};

void Keychain::ItemRelease::operator()(Item* item) const
{
    delete item;
}

bool Keychain::isAvailable(std::string* reason)
{
    GError* gerror = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &gerror);
    if (!take(gerror, nullptr) || !service) {
        if (reason)
            *reason = "No keyring service is running.";
        return false;
    }
    g_object_unref(service);
    return true;
}

Keychain::ItemReference Keychain::findItem(const std::string& service, const std::string& account,
                                           std::optional<Error>* error)
{
    GHashTable* match = attributes(service, account);
    GError* gerror = nullptr;
    GList* items = secret_service_search_sync(
        nullptr, schema(), match, static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &gerror);
    g_hash_table_unref(match);
    if (!take(gerror, error))
        return nullptr;
    ItemReference found;
    if (items)
        found.reset(new Item(SECRET_ITEM(g_object_ref(items->data))));
    g_list_free_full(items, g_object_unref);
    return found;
}

std::optional<std::string> Keychain::readSecret(Item& item, std::optional<Error>* error)
{
    SecretValue* value = secret_item_get_secret(item.get());
    if (!value) {
        GError* gerror = nullptr;
        secret_item_load_secret_sync(item.get(), nullptr, &gerror);
        if (!take(gerror, error))
            return std::nullopt;
        value = secret_item_get_secret(item.get());
    }
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return secret;
}

bool Keychain::replaceSecret(Item& item, const std::string& secret, std::optional<Error>* error)
{
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* gerror = nullptr;
    secret_item_set_secret_sync(item.get(), value, nullptr, &gerror);
    secret_value_unref(value);
    return take(gerror, error);
}

bool Keychain::addItem(const std::string& service, const std::string& account, const std::string& secret,
                       std::optional<Error>* error)
{
    GError* gerror = nullptr;
    const std::string label = service + " (" + account + ")";
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &gerror,
                                      "service", service.c_str(), "account", account.c_str(), nullptr);
    secret_value_unref(value);
    return take(gerror, error);
}

} // namespace platform
