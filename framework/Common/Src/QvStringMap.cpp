/*
 * Keeps key and value string pairs in a list in insertion order, where equal keys may occur more
 * than once and lookups walk the entries from the front. Operations that take another map or entry
 * first build copies, then swap or splice them in. A copy that throws therefore leaves the target
 * as it was, and the source may be the target itself.
 */
#include "QvStringMap.h"

#include <algorithm>
#include <cstdint>

namespace QvUtilityLib {
CCStringMapEntry::CCStringMapEntry(const char* key, const char* value)
    : m_key(key, 0, SIZE_MAX), m_value(value, 0, SIZE_MAX)
{
}

CCStringMapEntry& CCStringMapEntry::operator=(const CCStringMapEntry& other)
{
    if (this != &other) {
        // Both copies are made before either member changes, so a throw while copying the value
        // cannot leave a new key beside an old value.
        CQvStringEx<64> key(other.m_key);
        CQvStringEx<64> value(other.m_value);
        m_key.Swap(key);
        m_value.Swap(value);
    }
    return *this;
}

void CCStringMapEntry::AppendEntry(const CCStringMapEntry& other, const char* keySeparator, const char* valueSeparator)
{
    if (this == &other) {
        const CCStringMapEntry copy(other);
        // The copy is a different object, so this call goes only one level deep.
        AppendEntry(copy, keySeparator, valueSeparator);
        return;
    }
    CQvStringEx<64> key(m_key);
    CQvStringEx<64> value(m_value);
    if (keySeparator != nullptr)
        key.Append(keySeparator);
    key.Append(other.m_key.c_str(), other.m_key.ByteLength(), 0, SIZE_MAX);
    if (valueSeparator != nullptr)
        value.Append(valueSeparator);
    value.Append(other.m_value.c_str(), other.m_value.ByteLength(), 0, SIZE_MAX);
    m_key.Swap(key);
    m_value.Swap(value);
}

int CCStringMapEntry::Compare(const CCStringMapEntry& other) const
{
    // Only the keys decide: entries with equal keys and different values compare as 0.
    const int c = m_key.Compare(other.m_key.c_str(), other.m_key.ByteLength());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void CCStringMap::Append(const CCStringMap& other)
{
    // Appending a map to itself changes nothing, whereas InsertRange with the same map doubles the
    // entries.
    if (this == &other)
        return;
    std::list<CCStringMapEntry> copies(other.m_entries);
    m_entries.splice(m_entries.end(), copies);
}

void CCStringMap::RemoveAll()
{
    m_entries.clear();
}

void CCStringMap::Clear()
{
    RemoveAll();
}

void CCStringMap::Add(const char* key, const char* value)
{
    m_entries.emplace_back(key, value);
}

void CCStringMap::AddEntry(const CCStringMapEntry& entry)
{
    m_entries.push_back(entry);
}

void CCStringMap::InsertRange(const CCStringMap& other)
{
    // Copy first: the source range may be this map's own.
    std::list<CCStringMapEntry> copies(other.m_entries);
    // Splicing relinks the copied nodes without allocating.
    m_entries.splice(m_entries.end(), copies);
}

CCStringMap::Position CCStringMap::Erase(Position first, Position last)
{
    return m_entries.erase(first, last);
}

bool CCStringMap::ContainsKey(const char* text) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), CCStringMapEntry::CKeyMatch(text));
}

bool CCStringMap::ContainsValue(const char* text) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), CCStringMapEntry::CValueMatch(text));
}

void CCStringMap::Combine(const CCStringMap& other, const char* keySeparator, const char* valueSeparator)
{
    // Built aside and swapped in, so that other may be this map and a failure loses nothing.
    std::list<CCStringMapEntry> combined;
    // The result holds each pairing in order: keys a, b with x, y and no separator give ax, ay,
    // bx, by. If either map is empty, the result is empty too.
    for (const CCStringMapEntry& a : m_entries) {
        for (const CCStringMapEntry& b : other.m_entries) {
            combined.push_back(a);
            combined.back().AppendEntry(b, keySeparator, valueSeparator);
        }
    }
    m_entries.swap(combined);
}
}  // namespace QvUtilityLib
