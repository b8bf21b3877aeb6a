#pragma once
// Assistance values of all satellites of one moment, from the highest satellite number down.

#include <QVZURODirizoz/AssistanceDataValues.hpp>
#include <QVZURODirizoz/SatID.hpp>

#include <iosfwd>
#include <map>

namespace QVZURODirizoz {

class AssistanceDataSet {
public:
    // Replaces the values stored for the satellite.
    void addData(const SatID& satId, AssistanceDataValues values);
    // Throws std::runtime_error when the satellite has no entry.
    AssistanceDataValues getData(const SatID& satId) const;
    // The satellite has an entry and its values are valid.
    bool isDataAvailable(const SatID& satId) const;
    // At least one entry is valid.
    bool isValid() const;

    friend std::ostream& operator<<(std::ostream& os, const AssistanceDataSet& set);

private:
    std::map<SatID, AssistanceDataValues> m_data;
};

std::ostream& operator<<(std::ostream& os, const AssistanceDataSet& set);

}  // namespace QVZURODirizoz
