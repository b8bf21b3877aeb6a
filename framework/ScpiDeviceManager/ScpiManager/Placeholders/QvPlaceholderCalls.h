#pragma once
// The call log of a stand-in manager part: the names of the operations called,
// in order. Stand-ins for parts still to come use it until those arrive.
// Threading: safe from any thread.

#include <mutex>
#include <string>
#include <vector>

namespace QvOrvane {

class CPlaceholderCalls {
public:
    void Record(const char* pName)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Calls.emplace_back(pName);
    }
    std::vector<std::string> GetCalls()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Calls;
    }
    size_t Count(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        size_t n = 0;
        for (const auto& call : m_Calls) {
            n += call == name ? 1 : 0;
        }
        return n;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Calls.clear();
    }

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Calls;
};

}  // namespace QvOrvane
