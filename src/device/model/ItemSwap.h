#pragma once

#include <string>

// Puts a new item in the place of an existing one so that the existing one is
// given up only once the new one is in place: it is moved aside first, put
// back when the new one cannot take its place (kept aside where something
// else took that place meanwhile), and removed at the end. Works on any store
// of items that can rename and remove (the device, this computer).
class ItemSwap {
public:
    class ItemStore {
    public:
        virtual ~ItemStore() = default;
        virtual bool exists(const std::string& path) = 0;
        virtual bool isFolder(const std::string& path) = 0;
        virtual bool rename(const std::string& from, const std::string& to) = 0;
        // Moves the item set aside at `aside` back to `destination`, never over
        // an item that took that place meanwhile: then both stay, and false.
        // Where the store renames only with replacing it looks first, and an
        // item that appears between the look and the rename is replaced.
        virtual bool putBack(const std::string& aside, const std::string& destination)
        {
            return !exists(destination) && rename(aside, destination);
        }
        // Removes a file, or a folder with everything in it.
        virtual bool remove(const std::string& path) = 0;
        // Puts what was written of the item at `path` on the disk, so that it
        // survives a crash once it has replaced another (nothing to do where
        // the store keeps no data in memory).
        virtual bool settle(const std::string& /*path*/) { return true; }
        // Why the last call failed.
        virtual std::string errorText() const = 0;
        // A free path beside `destination` (a hidden name in the same folder)
        // for an item to be built under before it replaces `destination`;
        // empty, with errorText() saying why, when none can be made. One that
        // another instance replacing in the same folder never picks.
        virtual std::string stagingPath(const std::string& destination) = 0;
        // The same for `destination` to be set aside at while another item takes its place.
        virtual std::string asidePath(const std::string& destination) = 0;
        // Tidies what replacements cut off earlier left in `folder` (nothing
        // to do where the store tidies its work names as it makes them).
        virtual void tidyFolder(const std::string& /*folder*/) {}
    };

    // Moves `replacement` to `destination`, replacing whatever is there, once
    // the store has tidied the folder. False, with `destination` as it was,
    // when the replacement could not be put there.
    static bool replace(ItemStore& store, const std::string& replacement, const std::string& destination);
};
