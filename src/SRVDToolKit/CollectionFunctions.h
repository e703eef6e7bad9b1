#pragma once

#include <QList>
#include <QMap>

#include <cstdint>
#include <cstdlib>

namespace SRVD {

// The elements for which `block` answers exactly true, in their order. The
// block's answer is an integer, as a predicate written in C may give: any
// other non-zero answer leaves the element out.
template <class T, class Block>
QList<T> filteredArrayUsingBlock(const QList<T>& array, Block block)
{
    QList<T> result;
    result.reserve(array.size());
    for (const T& element : array) {
        if (static_cast<std::int64_t>(block(element)) == 1)
            result.append(element);
    }
    return result;
}

// The same elements in random order: each is inserted at a random place of
// the list built so far.
template <class T>
QList<T> randomArray(const QList<T>& array)
{
    QList<T> result;
    result.reserve(array.size());
    for (const T& element : array)
        result.insert(arc4random_uniform(static_cast<std::uint32_t>(result.size()) + 1), element);
    return result;
}

// The entries whose value makes `block` answer exactly true.
template <class K, class V, class Block>
QMap<K, V> filteredDictionaryUsingBlock(const QMap<K, V>& dictionary, Block block)
{
    QMap<K, V> result;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (static_cast<std::int64_t>(block(it.value())) == 1)
            result.insert(it.key(), it.value());
    }
    return result;
}

template <class K, class V>
bool hasKey(const QMap<K, V>& dictionary, const K& key)
{
    return dictionary.contains(key);
}

} // namespace SRVD
