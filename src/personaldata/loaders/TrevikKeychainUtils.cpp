#include "TrevikKeychainUtils.h"

namespace {

void setError(std::optional<TrevikKeychainUtils::Error>* error, const platform::Keychain::Error& failure)
{
    if (error)
        *error = TrevikKeychainUtils::Error{QString::fromLatin1(TrevikKeychainUtils::kErrorDomain), failure.code,
                                            QString::fromStdString(failure.message)};
}

} // namespace

platform::Keychain::ItemReference TrevikKeychainUtils::getKeychainItemReferenceForUsername(const QString& account,
                                                                                           const QString& service,
                                                                                           std::optional<Error>* error)
{
    if (error)
        error->reset();
    std::optional<platform::Keychain::Error> failure;
    auto item = platform::Keychain::findItem(service.toStdString(), account.toStdString(), &failure);
    if (failure)
        setError(error, *failure);
    return item;
}

std::optional<QString> TrevikKeychainUtils::getPasswordForUsername(const QString& account, const QString& service,
                                                                   std::optional<Error>* error)
{
    std::optional<Error> found;
    auto item = getKeychainItemReferenceForUsername(account, service, &found);
    if (found) {
        if (error)
            *error = found;
        return std::nullopt;
    }
    if (!item)
        return std::nullopt;
    std::optional<platform::Keychain::Error> failure;
    const std::optional<std::string> secret = platform::Keychain::readSecret(*item, &failure);
    if (!secret) {
        if (failure)
            setError(error, *failure);
        return std::nullopt;
    }
    return QString::fromStdString(*secret);
}

int TrevikKeychainUtils::storeUsername(const QString& account, const QString& password, const QString& service,
                                       bool /*updateExisting*/, std::optional<Error>* error)
{
    std::optional<Error> found;
    auto item = getKeychainItemReferenceForUsername(account, service, &found);
    if (found) {
        if (error)
            *error = found;
        return -1;
    }
    std::optional<platform::Keychain::Error> failure;
    const std::string secret = password.toStdString();
    const bool stored = item ? platform::Keychain::replaceSecret(*item, secret, &failure)
                             : platform::Keychain::addItem(service.toStdString(), account.toStdString(), secret,
                                                           &failure);
    if (!stored) {
        if (failure)
            setError(error, *failure);
        return -1;
    }
    return 0;
}
