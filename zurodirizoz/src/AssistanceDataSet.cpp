#include <QVZURODirizoz/AssistanceDataSet.hpp>

#include <ostream>
#include <sstream>
#include <stdexcept>

namespace QVZURODirizoz {

void AssistanceDataSet::addData(const SatID& satId, AssistanceDataValues values)
{
    m_data[satId] = values;
}

AssistanceDataValues AssistanceDataSet::getData(const SatID& satId) const
{
    const auto it = m_data.find(satId);
    if (it == m_data.end()) {
        std::ostringstream text;
        text << "Cannot find a data set for satellite ID " << satId;
        throw std::runtime_error(text.str());
    }
    return it->second;
}

bool AssistanceDataSet::isDataAvailable(const SatID& satId) const
{
    const auto it = m_data.find(satId);
    return it != m_data.end() && it->second.isValid();
}

bool AssistanceDataSet::isValid() const
{
    for (const auto& entry : m_data)
        if (entry.second.isValid())
            return true;
    return false;
}

std::ostream& operator<<(std::ostream& os, const AssistanceDataSet& set)
{
    if (set.m_data.empty())
        return os << "'empty AssistanceDataSet'" << std::endl;
    os << "Assistance Data Set:" << std::endl;
    for (const auto& entry : set.m_data)
        os << "Satellite #" << entry.first << ": " << entry.second << std::endl;
    return os;
}

}  // namespace QVZURODirizoz
