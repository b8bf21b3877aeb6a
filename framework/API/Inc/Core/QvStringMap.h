#pragma once
// CCStringMap: an ordered list of key and value texts. It keeps insertion
// order, allows equal keys, and can be combined with another map into all
// key and value concatenations (a cross product), for lists of composed names.

#include "QvStringEx.h"

#include <list>

namespace QvUtilityLib {
class CCStringMapEntry {
public:
    CCStringMapEntry() = default;
    // A null text leaves that part empty.
    CCStringMapEntry(const char* key, const char* value);
    CCStringMapEntry(const CCStringMapEntry& other) = default;
    CCStringMapEntry& operator=(const CCStringMapEntry& other);
    virtual ~CCStringMapEntry() = default;

    // Appends keySeparator (when not null) and other's key to the key, and
    // valueSeparator (when not null) and other's value to the value.
    void AppendEntry(const CCStringMapEntry& other, const char* keySeparator, const char* valueSeparator);

    // Byte-wise comparison of the keys: -1, 0 or 1.
    int Compare(const CCStringMapEntry& other) const;
    bool IsLess(const CCStringMapEntry& other) const { return Compare(other) < 0; }

    // Search predicates: the key (value) equals text byte for byte.
    class CKeyMatch {
    public:
        explicit CKeyMatch(const char* text) : m_pText(text) {}
        bool operator()(const CCStringMapEntry& entry) const { return entry.m_key == m_pText; }

    private:
        const char* m_pText;
    };

    class CValueMatch {
    public:
        explicit CValueMatch(const char* text) : m_pText(text) {}
        bool operator()(const CCStringMapEntry& entry) const { return entry.m_value == m_pText; }

    private:
        const char* m_pText;
    };

    CQvStringEx<64> m_key;
    CQvStringEx<64> m_value;
};

class CCStringMap {
public:
    using Position = std::list<CCStringMapEntry>::iterator;
    using ConstPosition = std::list<CCStringMapEntry>::const_iterator;

    CCStringMap() = default;
    CCStringMap(const CCStringMap& other) = default;
    CCStringMap& operator=(const CCStringMap& other) = default;
    virtual ~CCStringMap() = default;

    // Appends copies of all of other's entries in order; a map appended to
    // itself stays unchanged.
    virtual void Append(const CCStringMap& other);
    virtual void RemoveAll();
    virtual void Clear();

    void Add(const char* key, const char* value);
    void AddEntry(const CCStringMapEntry& entry);
    // Inserts copies of other's entries at the end (of itself: doubles the entries).
    void InsertRange(const CCStringMap& other);
    // Removes [first, last); returns the position behind the removed range.
    Position Erase(Position first, Position last);

    bool ContainsKey(const char* text) const;
    bool ContainsValue(const char* text) const;

    // Replaces the content by the cross product: for each old entry a and,
    // inside, each entry b of other, the entry (a.key + keySeparator + b.key,
    // a.value + valueSeparator + b.value); null separators are left out. An
    // empty other leaves the map empty. Combining a map with itself uses its
    // old entries on both sides. On an exception the map is unchanged.
    void Combine(const CCStringMap& other, const char* keySeparator, const char* valueSeparator);

    // Iteration: first position, step, entry at a position, end test.
    Position GetFirstPosition() { return m_entries.begin(); }
    ConstPosition GetFirstPosition() const { return m_entries.begin(); }
    void Step(Position& position) const { ++position; }
    void Step(ConstPosition& position) const { ++position; }
    CCStringMapEntry& GetAt(Position position) const { return *position; }
    const CCStringMapEntry& GetAt(ConstPosition position) const { return *position; }
    bool IsEnd(ConstPosition position) const { return position == m_entries.end(); }

private:
    std::list<CCStringMapEntry> m_entries;
};
}  // namespace QvUtilityLib
