#pragma once
// Assistance sets of one GNSS keyed by a time stamp in milliseconds. A lookup of a time
// that is not stored takes the nearest stamp within the tolerance (the earlier one on a tie).
// Log lines go to the store's own streams; a null stream suppresses them.

#include <QVZURODirizoz/AssistanceDataSet.hpp>

#include <iosfwd>
#include <map>

namespace QVZURODirizoz {

class AssistanceDataStore {
public:
    explicit AssistanceDataStore(std::ostream* normalLog = nullptr, std::ostream* debugLog = nullptr);

    // Replaces a set of the same time stamp.
    void addDataSet(const unsigned int& tow, const AssistanceDataSet& set);
    // Removes all sets; the tolerance and the streams stay.
    void clear() { m_sets.clear(); }
    unsigned int size() const { return static_cast<unsigned int>(m_sets.size()); }
    // The smallest time stamp; 0 for an empty store.
    unsigned int startTOW() const;

    unsigned int getMaxTimeOffset() const { return m_maxTimeOffset; }
    void setMaxTimeOffset(unsigned int offset) { m_maxTimeOffset = offset; }

    // At least one set is valid.
    bool isValid() const;

    // On a hit the found time stamp is written back into tow; a miss leaves tow unchanged.
    bool isSetAvailable(unsigned int& tow) const;
    bool areValuesAvailable(unsigned int& tow, const SatID& satId) const;
    // Throw std::runtime_error when no set lies within the tolerance.
    AssistanceDataSet getSet(unsigned int& tow) const;
    AssistanceDataValues getValues(unsigned int& tow, const SatID& satId) const;

    friend std::ostream& operator<<(std::ostream& os, const AssistanceDataStore& store);

private:
    using SetMap = std::map<unsigned int, AssistanceDataSet>;

    SetMap::const_iterator find(unsigned int tow) const;
    SetMap::const_iterator findWithinOffset(unsigned int tow) const;

    SetMap m_sets;
    unsigned int m_maxTimeOffset;
    std::ostream* m_normalLog;
    std::ostream* m_debugLog;
};

std::ostream& operator<<(std::ostream& os, const AssistanceDataStore& store);

}  // namespace QVZURODirizoz
