#include "QvCritSection.h"

#include "QvSystemError.h"

namespace QvOrvane {

CCritSection::CCritSection() = default;
CCritSection::~CCritSection() = default;

void CCritSection::Enter()
{
    m_section.lock();
}

void CCritSection::Leave()
{
    m_section.unlock();
}

CCritSectionLocker::CCritSectionLocker(CCritSection* pSection, bool bLock)
    : m_pSection(pSection), m_nEntryCount(0)
{
    if (bLock) {
        Lock();
    }
}

CCritSectionLocker::CCritSectionLocker(CCritSection* pSection) : CCritSectionLocker(pSection, true)
{
}

CCritSectionLocker::~CCritSectionLocker()
{
    while (m_nEntryCount > 0) {
        try {
            Unlock();
        } catch (...) {
            try {
                ReportError("exception in destructor", __FILE__, __TIMESTAMP__,
                            "QvOrvane::CCritSectionLocker::~CCritSectionLocker", __LINE__,
                            nullptr, nullptr, nullptr, "exception occured during destructor", -1);
            } catch (...) {
            }
        }
    }
    m_pSection = nullptr;
}

void CCritSectionLocker::Lock()
{
    if (m_pSection != nullptr) {
        m_pSection->Enter();
        ++m_nEntryCount;
    }
}

void CCritSectionLocker::Unlock()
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

void CCritSectionLockerSupplier::Relock()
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
