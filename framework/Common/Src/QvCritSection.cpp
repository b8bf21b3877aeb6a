#include "QvCritSection.h"

#include "QvSystemError.h"

namespace QvOrvane {

// The bodies below implement the annotated lock operations over an unannotated
// std::recursive_mutex, so they are left out of the analysis.

CCritSection::CCritSection() = default;
CCritSection::~CCritSection() = default;

QV_NO_THREAD_SAFETY_ANALYSIS void CCritSection::Enter()
{
    m_section.lock();
}

QV_NO_THREAD_SAFETY_ANALYSIS void CCritSection::Leave()
{
    m_section.unlock();
}

QV_NO_THREAD_SAFETY_ANALYSIS CCritSectionLocker::CCritSectionLocker(CCritSection* pSection, bool bLock)
    : m_pSection(pSection), m_nEntryCount(0)
{
    if (bLock) {
        Lock();
    }
}

CCritSectionLocker::CCritSectionLocker(CCritSection* pSection) : CCritSectionLocker(pSection, true) {}

QV_NO_THREAD_SAFETY_ANALYSIS CCritSectionLocker::~CCritSectionLocker()
{
    while (m_nEntryCount > 0) {
        try {
            Unlock();
        } catch (...) {
            try {
                ReportError("exception in destructor", __FILE__, __TIMESTAMP__,
                            "QvOrvane::CCritSectionLocker::~CCritSectionLocker", __LINE__, nullptr, nullptr, nullptr,
                            "exception occured during destructor", -1);
            } catch (...) {
            }
        }
    }
    m_pSection = nullptr;
}

QV_NO_THREAD_SAFETY_ANALYSIS void CCritSectionLocker::Lock()
{
    if (m_pSection != nullptr) {
        m_pSection->Enter();
        ++m_nEntryCount;
    }
}

QV_NO_THREAD_SAFETY_ANALYSIS void CCritSectionLocker::Unlock()
{
    if (m_pSection != nullptr && m_nEntryCount > 0) {
        --m_nEntryCount;
        m_pSection->Leave();
    }
}

CCritSectionLockerSupplier::CCritSectionLockerSupplier(CCritSection* pSection, bool /*bLock*/)
    : CCritSectionLocker(pSection, true), m_bReleased(false)
{
}

CCritSectionLockerSupplier::CCritSectionLockerSupplier(CCritSection* pSection)
    : CCritSectionLocker(pSection, true), m_bReleased(false)
{
}

QV_NO_THREAD_SAFETY_ANALYSIS void CCritSectionLockerSupplier::Relock()
{
    Lock();
    m_bReleased = false;
}

void CCritSectionLockerSupplier::RelockIfReleased()
{
    if (m_bReleased) {
        Relock();
    }
}

}  // namespace QvOrvane
