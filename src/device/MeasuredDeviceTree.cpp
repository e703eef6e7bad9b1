#include "MeasuredDeviceTree.h"

#include "AfcInfoFields.h"
#include "PathFunctions.h"

#include <functional>

using platform::mobiledevice::AfcConnection;
using platform::mobiledevice::AfcInfo;

MeasuredDeviceTree::Item MeasuredDeviceTree::Item::fromInfo(std::string name, const AfcInfo& info)
{
    const std::string& kind = afcInfoKind(info);
    Item item;
    item.name = std::move(name);
    item.kind = kind == "S_IFDIR" ? Kind::Folder : kind == "S_IFREG" ? Kind::File : Kind::Other;
    item.size = afcInfoNumber(info, "st_size");
    return item;
}

MeasuredDeviceTree::MeasuredDeviceTree(std::size_t budgetBytes, AskInfos askInfos)
    : m_budgetBytes(budgetBytes), m_askInfos(std::move(askInfos))
{
}

std::uint64_t MeasuredDeviceTree::measure(AfcConnection& afc, const std::string& path)
{
    m_roots.emplace_back();
    m_rootFiles.push_back(0);
    return walk(afc, path, &m_roots.back(), m_rootFiles.back());
}

const MeasuredDeviceTree::Item* MeasuredDeviceTree::root(std::size_t index) const
{
    return index < m_roots.size() ? &m_roots[index] : nullptr;
}

std::size_t MeasuredDeviceTree::filesUpTo(std::uint64_t size) const
{
    std::size_t count = 0;
    const std::function<void(const Item&)> visit = [&](const Item& item) {
        count += item.kind == Kind::File && item.size <= size ? 1 : 0;
        for (const Item& child : item.children)
            visit(child);
    };
    for (const Item& root : m_roots)
        visit(root);
    return count;
}

std::uint64_t MeasuredDeviceTree::filesIn(std::size_t index) const
{
    return index < m_rootFiles.size() ? m_rootFiles[index] : 0;
}

std::uint64_t MeasuredDeviceTree::sizeOf(AfcConnection& afc, const std::string& path)
{
    std::uint64_t files = 0;
    return MeasuredDeviceTree(0).walk(afc, path, nullptr, files);
}

// Names the device lists that could not be one path component are left out of the sum.
std::uint64_t MeasuredDeviceTree::walk(AfcConnection& afc, const std::string& path, Item* keep, std::uint64_t& files,
                                       const std::optional<AfcInfo>* known)
{
    AfcInfo info;
    if (known ? !*known : !afc.fileInfo(path, info))
        return 0;
    if (known)
        info = **known;
    Item seen = Item::fromInfo(std::string(), info);
    if (keep) {
        keep->kind = seen.kind;
        keep->size = seen.size;
    }
    if (seen.kind == Kind::File)
        ++files;
    if (seen.kind != Kind::Folder)
        return seen.size;
    std::vector<std::string> names;
    // A folder that cannot be listed now is not kept as empty: the copy asks
    // again and says why it cannot.
    const bool listed = afc.readDirectory(path, names);
    std::size_t cost = 0;
    for (const std::string& name : names)
        cost += sizeof(Item) + name.size();
    const bool keepListing = keep && listed && cost <= m_budgetBytes;
    if (keepListing) {
        m_budgetBytes -= cost;
        keep->listed = true;
        // Reserved up front: a child's address must hold while its own tree is walked.
        keep->children.reserve(names.size());
    }
    // The entries' own answers, asked for all at once where that is offered.
    std::vector<std::string> children(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!isDotEntry(names[i]) && isSafeEntryName(names[i]))
            children[i] = childPath(path, names[i]);
    std::vector<std::optional<AfcInfo>> infos;
    const bool asked = m_askInfos && m_askInfos(children, infos) && infos.size() == children.size();
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (isDotEntry(names[i]))
            continue;
        Item* kept = nullptr;
        if (keepListing) {
            keep->children.emplace_back();
            kept = &keep->children.back();
            kept->name = names[i];
        }
        if (!children[i].empty())
            total += walk(afc, children[i], kept, files, asked ? &infos[i] : nullptr);
    }
    return total;
}
