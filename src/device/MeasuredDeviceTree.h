#pragma once

#include "platform/mobiledevice/AfcConnection.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What measuring device items saw: each entry's kind and size and each
// folder's listing, kept for the copy that follows so that it need not ask the
// device again. Listings are kept only while they fit a memory budget; what was
// not kept (or not answered) the copy asks for itself.
class MeasuredDeviceTree {
public:
    enum class Kind : std::uint8_t { Unknown, Folder, File, Other };

    struct Item {
        std::string name;
        std::uint64_t size = 0;
        Kind kind = Kind::Unknown; // Unknown: not kept, or the device gave no information
        bool listed = false;       // a folder whose entries (without "." and "..") are kept
        std::vector<Item> children;

        static Item fromInfo(std::string name, const platform::mobiledevice::AfcInfo& info);
    };

    static constexpr std::size_t kDefaultBudgetBytes = std::size_t(32) << 20;
    // Asks the device about the entries of one folder listing at once (on
    // further connections), each answer in its place; none where the device
    // gave none. False when it does not, and the walk asks one after another.
    using AskInfos = std::function<bool(const std::vector<std::string>& paths,
                                        std::vector<std::optional<platform::mobiledevice::AfcInfo>>& infos)>;

    explicit MeasuredDeviceTree(std::size_t budgetBytes = kDefaultBudgetBytes, AskInfos askInfos = {});

    // A file's size, or the sum over a folder's tree; what it saw is kept as the next root.
    std::uint64_t measure(platform::mobiledevice::AfcConnection& afc, const std::string& path);
    // The i-th measured path; null when there is none.
    const Item* root(std::size_t index) const;
    // The files kept of at most `size` bytes, in every measured path.
    std::size_t filesUpTo(std::uint64_t size) const;
    // The files of the i-th measured path's tree (the path itself when a file); 0 when there is none.
    std::uint64_t filesIn(std::size_t index) const;

    // The same sum, keeping nothing.
    static std::uint64_t sizeOf(platform::mobiledevice::AfcConnection& afc, const std::string& path);

private:
    // Counts the files it meets in `files`. `known`: what the device answered about `path` already.
    std::uint64_t walk(platform::mobiledevice::AfcConnection& afc, const std::string& path, Item* keep,
                       std::uint64_t& files, const std::optional<platform::mobiledevice::AfcInfo>* known = nullptr);

    std::size_t m_budgetBytes;
    AskInfos m_askInfos;
    std::vector<Item> m_roots;
    std::vector<std::uint64_t> m_rootFiles;
};
