#include "ItemSwap.h"

#include "device/PathFunctions.h"

bool ItemSwap::replace(ItemStore& store, const std::string& replacement, const std::string& destination)
{
    store.tidyFolder(parentFolder(destination));
    if (!store.exists(destination))
        return store.rename(replacement, destination);
    if (!store.settle(replacement))
        return false;
    const std::string aside = store.asidePath(destination);
    if (aside.empty() || !store.rename(destination, aside))
        return false;
    if (!store.rename(replacement, destination)) {
        // A successful put-back keeps the error text of the failed rename.
        store.putBack(aside, destination);
        return false;
    }
    // The replacement is in place; an old item that cannot be removed only stays hidden beside it.
    store.remove(aside);
    return true;
}
