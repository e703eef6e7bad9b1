#include "Plist.h"

#include "PlistBounds.h"

#include <cstdlib>
#include <limits>

namespace platform {

PlistPtr parsePlist(const char* data, std::size_t size, std::string* problem)
{
    PlistBounds::Verdict verdict = PlistBounds::Verdict::NotAList;
    plist_t root = nullptr;
    if (data && size <= std::numeric_limits<uint32_t>::max()) {
        verdict = PlistBounds::check(std::string_view(data, size));
        if (verdict == PlistBounds::Verdict::Within)
            plist_from_memory(data, static_cast<uint32_t>(size), &root);
    }
    if (!root && problem)
        *problem = PlistBounds::describe(verdict == PlistBounds::Verdict::Within ? PlistBounds::Verdict::NotAList
                                                                                 : verdict);
    return PlistPtr(root);
}

PlistPtr parsePlist(const std::string& bytes, std::string* problem)
{
    return parsePlist(bytes.data(), bytes.size(), problem);
}

std::string plistToBinary(plist_t node)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    if (bytes)
        plist_to_bin_free(bytes);
    return out;
}

std::string plistToXml(plist_t node)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &bytes, &length);
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    if (bytes)
        plist_to_xml_free(bytes);
    return out;
}

std::string plistStringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    return value ? std::string(value, length) : std::string();
}

bool plistHoldsNul(plist_t node)
{
    // The XML form writes strings and keys whole, and data as Base64: a NUL
    // byte in it comes from text.
    const std::string xml = plistToXml(node);
    return xml.find('\0') != std::string::npos;
}

void forEachDictItem(plist_t dict, const std::function<void(const std::string& key, plist_t value)>& visit)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    for (;;) {
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, nullptr, &value);
        if (!value)
            break;
        const plist_t keyNode = plist_dict_item_get_key(value);
        if (!keyNode || plistHoldsNul(keyNode))
            continue;
        char* key = nullptr;
        plist_get_key_val(keyNode, &key);
        const std::string text(key ? key : "");
        std::free(key);
        visit(text, value);
    }
    std::free(it);
}

std::optional<std::string> plistString(plist_t dict, const char* key)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return std::nullopt;
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    return plistStringValue(node);
}

std::optional<bool> plistBool(plist_t dict, const char* key)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return std::nullopt;
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

std::optional<std::uint64_t> plistUInt(plist_t dict, const char* key)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return std::nullopt;
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_UINT)
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return value;
}

std::optional<std::string> plistData(plist_t dict, const char* key)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return std::nullopt;
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_DATA)
        return std::nullopt;
    char* value = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &value, &length);
    std::string out(value ? value : "", value ? length : 0);
    std::free(value);
    return out;
}

} // namespace platform
